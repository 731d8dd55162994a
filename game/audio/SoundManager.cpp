#include "game/audio/SoundManager.h"

#include "engine/reflect/Reflect.h"
#include "game/pooling/ObjectPoolModule.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(SoundManager);

std::string_view SoundManager::SoundName(Sounds key) {
    switch (key) {
    case Sounds::_Custom:
        return "_Custom";
    case Sounds::_NoChange:
        return "_NoChange";
    case Sounds::foot:
        return "foot";
    case Sounds::jump:
        return "jump";
    case Sounds::impact:
        return "impact";
    }
    return "?";
}

// Stand-in until sound playback arrives: it binds the ticketed sound objects so lookups answer, keeps the
// switches, and plays nothing.
void SoundManager::Initialize() {
    soundPlayerTemplate = defaultSoundPlayer;
    for (auto& ticket : soundObjectTickets)
        if (!sounds.count(ticket.key)) sounds[ticket.key] = ticket.soundObject;
}

std::shared_ptr<SoundObject> SoundManager::GetSoundObject(Sounds soundKey) {
    auto it = sounds.find(soundKey);
    return it != sounds.end() ? it->second : _emptySoundObject;
}

void SoundManager::PlaySound(Sounds, int) {}
void SoundManager::PlayFromCustomPool(Sounds, int) {}
engine::GameObject* SoundManager::PlayLooped(Sounds, int) {
    return nullptr;
}
void SoundManager::PlayForDuration(Sounds, float, float, float, int, SoundPlayer::variationMode) {}
void SoundManager::ToggleMuteMusic() {
    isMusicOn = !isMusicOn;
}
void SoundManager::ToggleMuteSFX() {
    isSfxOn = !isSfxOn;
}

void SoundManager::OnDestroy() {
    if (ObjectPoolModule* registry = ObjectPoolModule::I()) registry->DestroyAllPools();
}

} // namespace stampede
