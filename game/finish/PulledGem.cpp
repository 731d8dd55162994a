#include "game/finish/PulledGem.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "game/finish/GemParticleForceField.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(PulledGem);

void PulledGem::OnEnable() {
    engine::Transform* parent = transform()->parent();
    if (!parent || !parent->gameObject()->GetComponentInParent<engine::Canvas>()) return;
    const engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    const glm::vec3 screen = transform()->position();
    if (screen.z <= 0.0f) return; // behind the camera: nothing sensible to recover
    transform()->SetPosition(cam->ScreenToWorldPoint(screen));
}

bool PulledGem::OnMessage(std::string_view method) {
    if (method != "OnParticleTrigger") return false;
    OnParticleTrigger();
    return true;
}

void PulledGem::OnParticleTrigger() {
    engine::ParticleSystem* ps = psAffectedByForce.get();
    if (!ps) return;
    const int n = ps->GetTriggerParticles(engine::ParticleSystemTriggerEventType::Inside, insideP);
    if (n <= 0) return;
    GemParticleForceField* field = GemParticleForceField::I();
    for (int i = 0; i < n; ++i) {
        insideP[size_t(i)].remainingLifetime = -1.0f;
        if (field) field->ParticleInside();
    }
    ps->SetTriggerParticles(engine::ParticleSystemTriggerEventType::Inside, insideP);
}

} // namespace stampede
