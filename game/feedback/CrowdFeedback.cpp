/*
 * Turns crowd events into pops, a count label and shadows. The handlers hooked up in Start only
 * add to joined_, died_ and deathSum_; Update spends those totals once a frame through Show, so a
 * frame yields at most one plus pop and one minus pop however many runners changed. Update then
 * ages the live pops and has Place project them and the count panel from world to screen. The
 * texts are made once and reused, and when no canvas was found they stay null and the text work is
 * skipped. AttachShadows runs from the same Update but acts only when a finished level differs
 * from the last one handled.
 */
#include "game/feedback/CrowdFeedback.h"

#include <charconv>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/BlobShadow.h"
#include "engine/render/Camera.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "game/core/GameManager.h"
#include "game/crowd/AgentHandler.h"
#include "game/crowd/ParkourAgent.h"
#include "game/finish/MinigameBoss.h"
#include "game/levels/LevelManager.h"
#include "game/levels/LevelScript.h"
#include "game/particles/ParticleManager.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(CrowdFeedback);

using engine::Time;

namespace {
// Builds a text anchored to the canvas's lower left corner, which lets Place set its position
// straight from screen coordinates. It starts inactive so nothing shows until Show or Update has a
// place for it.
engine::Text* MakeText(engine::Transform* parent, const char* name, float size) {
    engine::GameObject* go = parent->gameObject()->scene()->CreateGameObject(name, parent);
    go->layer = engine::Layers::NameToLayer("UI");
    auto* rt = go->AddComponent<engine::RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0.5f, 0.5f});
    rt->SetSizeDelta({420, 140});
    auto* text = go->AddComponent<engine::Text>();
    text->fontSize = size;
    text->fontStyle = engine::FontStyle::Bold;
    text->alignment = engine::TextAnchor::MiddleCenter;
    text->horizontalOverflow = engine::HorizontalWrapMode::Overflow;
    text->raycastTarget = false;
    go->SetActive(false);
    return text;
}
// Every T under the level, inactive ones included.
template <class T> void InLevel(const LevelScript& level, std::vector<T*>& out) {
    // The registry is keyed by exact type, which is what makes the static_cast below valid. It can
    // be null, and then out is left as it was. Results are appended, so the caller clears out
    // first if it wants only this level's.
    const auto* all = engine::ComponentRegistry::Of(typeid(T));
    if (!all) return;
    const engine::Transform* root = level.transform();
    const engine::Scene* scene = level.gameObject()->scene();
    for (engine::Component* c : *all)
        if (c->gameObject()->scene() == scene && c->transform()->IsChildOf(root)) out.push_back(static_cast<T*>(c));
}
} // namespace

// Makes the texts, subscribes to the crowd and installs the ground probe. hooked_ keeps a second
// call from subscribing again, which would count each runner twice.
void CrowdFeedback::Start() {
    MakeTexts();
    if (AgentHandler* crowd = AgentHandler::I(); crowd && !hooked_) {
        hooked_ = true;
        // The handlers can outlive this component, so they hold a Ref and do nothing once it no
        // longer resolves.
        engine::Ref<CrowdFeedback> self(this);
        crowd->onAgentAdded += [self](ParkourAgent*) {
            if (CrowdFeedback* f = self.get()) ++f->joined_;
        };
        crowd->onAgentKilled += [self](ParkourAgent* a) {
            if (CrowdFeedback* f = self.get(); f && a) {
                ++f->died_;
                // Positions are summed here because the runner may be gone by the next Update;
                // dividing by died_ there gives the mean place. Deaths at z 10 and z 14 put the
                // pop at z 12.
                f->deathSum_ += a->transform()->position();
            }
        };
    }
    if (ParticleManager* particles = ParticleManager::I()) particles->Initialize();
    // Shadows lie on the course under a runner in the air instead of following its feet up.
    if (blobShadows && !engine::BlobShadow::groundProbe)
        engine::BlobShadow::groundProbe = [](const glm::vec3& from, float maxDistance, glm::vec3& point,
                                             glm::vec3& normal) {
            // The probe captures nothing, so it depends on no instance and looks the crowd up on
            // each call. It uses the crowd's ground mask and skips triggers, so gates and other
            // trigger volumes don't catch shadows. False tells the caller that no ground lies
            // within maxDistance.
            engine::RaycastHit hit;
            const AgentHandler* crowd = AgentHandler::I();
            const int mask = crowd ? int(crowd->groundMask) : engine::Physics::DefaultRaycastLayers;
            if (!engine::Physics::Raycast(from, glm::vec3(0, -1, 0), hit, maxDistance, mask,
                                          engine::QueryTriggerInteraction::Ignore))
                return false;
            point = hit.point;
            normal = hit.normal;
            return true;
        };
}

// The probe is static and would outlast this component. Start installs one only when the slot is
// empty, so clearing it lets the next instance put in its own.
void CrowdFeedback::OnDestroy() {
    engine::BlobShadow::groundProbe = nullptr;
}

// count_ is assigned last and doubles as the "already made" mark, so a call that found no canvas
// can be repeated without leaving duplicates.
void CrowdFeedback::MakeTexts() {
    if (count_) return;
    engine::Canvas* canvas = engine::FindObjectOfType<engine::Canvas>();
    if (!canvas) return;
    engine::Transform* parent = canvas->transform();
    for (Pop& p : pops_)
        p.text.Reset(MakeText(parent, "Pop", 84));
    // The count sits on a dark rounded panel so it reads over a bright road or the finish line.
    engine::GameObject* panel = parent->gameObject()->scene()->CreateGameObject("CrowdLabel", parent);
    panel->layer = engine::Layers::NameToLayer("UI");
    auto* rt = panel->AddComponent<engine::RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0.5f, 0.5f});
    rt->SetSizeDelta({130, 84});
    auto* back = panel->AddComponent<engine::Image>();
    back->sprite = engine::Sprite::Shape("roundedrect", engine::Json::object());
    back->type = engine::ImageType::Sliced;
    back->color = engine::Color(0.06f, 0.08f, 0.16f, 0.6f);
    back->raycastTarget = false;
    engine::Text* label = MakeText(panel->transform(), "Count", 60);
    // Anchors from 0 to 1 with a zero size delta stretch the label over the whole panel, replacing
    // the fixed size MakeText gave it. The label itself stays active, and from here on only the
    // panel is switched on and off.
    auto* lrt = label->GetComponent<engine::RectTransform>();
    lrt->SetAnchorMin({0, 0});
    lrt->SetAnchorMax({1, 1});
    lrt->SetSizeDelta({0, 0});
    lrt->SetAnchoredPosition({0, 0});
    label->gameObject()->SetActive(true);
    panel->SetActive(false);
    count_.Reset(label);
}

// Moves a UI element to the screen point of a world position and returns whether it can be shown.
// Callers pass the result straight to SetActive, so an element without a camera or behind it is
// hidden, not left at a stale spot.
bool CrowdFeedback::Place(engine::Transform* ui, const glm::vec3& world, float riseCanvas) const {
    const engine::Camera* cam = engine::Camera::main();
    if (!cam || !ui) return false;
    const glm::vec3 s = cam->WorldToScreenPoint(world);
    if (s.z <= 0) return false; // behind the camera
    const engine::Canvas* canvas = engine::FindObjectOfType<engine::Canvas>();
    const float scale = canvas ? canvas->scaleFactor() : 1.0f;
    // The rise is in canvas units and the position in screen pixels, hence the scale: 160 units at
    // a scale factor of 0.5 lift the text 80 pixels.
    ui->SetPosition(glm::vec3(s.x, s.y + riseCanvas * scale, 0.0f));
    return true;
}

// Starts a pop or grows the recent one of the same sign. Each sign remembers its own slot, so
// joins never add to a death pop started alongside them.
void CrowdFeedback::Show(const glm::vec3& world, char sign, int n, const engine::Color& color,
                         bool followCrowd) {
    // Runners joining or dying one after another make one growing pop, not a stack of "+1"s.
    int& current = sign == '-' ? minusPop_ : plusPop_;
    Pop* p = current >= 0 ? &pops_[size_t(current)] : nullptr;
    // Age goes back to 0 on each merge, so the window runs from the last addition: joins every 0.3
    // s keep feeding one pop while mergeWindow is 0.35.
    if (p && p->live && p->age < mergeWindow) {
        // The mean is weighted by runners. A pop of 3 at x 0 that takes 1 more at x 4 moves to x
        // 1. It must be worked out before count changes on the next line.
        p->world = (p->world * float(p->count) + world * float(n)) / float(p->count + n);
        p->count += n;
    } else {
        current = int(nextPop_);
        p = &pops_[nextPop_];
        // The slots form a ring: with 8 of them, slot 7 is followed by slot 0, and a ninth pop
        // takes over the oldest slot even if it is still showing.
        nextPop_ = (nextPop_ + 1) % pops_.size();
        p->world = world;
        p->count = n;
    }
    last_ = int(p - pops_.data());
    engine::Text* text = p->text.get();
    if (!text) return;
    // Room enough for the sign and the 11 characters of the longest int. to_chars writes no
    // terminator, so the length is carried along.
    char buf[16];
    buf[0] = sign; // the font has plain ASCII
    const size_t len = size_t(std::to_chars(buf + 1, buf + sizeof buf, p->count).ptr - buf);
    text->SetText(std::string(buf, len)); // short: stays in the string's own buffer
    text->color = color;
    p->followCrowd = followCrowd;
    p->age = 0;
    p->live = true;
    // A pop that can't be placed now is still live, and Update tries again each frame, so it
    // appears if its point comes into view.
    text->gameObject()->SetActive(Place(text->transform(), p->world, 0));
}

void CrowdFeedback::Update() {
    const AgentHandler* crowd = AgentHandler::I();
    const engine::Transform* centre = crowd ? crowd->centerTransform.get() : nullptr;
    // Without a crowd or its centre this falls back to popHeight above the world origin.
    const glm::vec3 above = (centre ? centre->position() : glm::vec3(0.0f)) + glm::vec3(0, popHeight, 0);

    if (showPops) {
        if (joined_ > 0 && GameManager::CanPlay) {
            Show(above, '+', joined_, engine::Color(0.15f, 0.85f, 0.3f, 1.0f), true);
            if (popParticles)
                ParticleManager::PlayOnce(ParticleManager::ParticleType::test, above, glm::quat(1, 0, 0, 0));
        }
        if (died_ > 0 && GameManager::CanPlay)
            Show(deathSum_ / float(died_) + glm::vec3(0, 1.2f, 0), '-', died_,
                 engine::Color(0.85f, 0.08f, 0.12f, 1.0f), false);
    }
    // Cleared even when nothing was shown, so joins and deaths from outside play, or with pops
    // switched off, don't burst out later as one big number.
    joined_ = died_ = 0;
    deathSum_ = glm::vec3(0.0f);

    for (Pop& p : pops_) {
        if (!p.live) continue;
        engine::Text* text = p.text.get();
        p.age += Time::deltaTime;
        if (!text || p.age >= popDuration) {
            p.live = false;
            if (text) text->gameObject()->SetActive(false);
            continue;
        }
        if (p.followCrowd) p.world = above;
        const float k = p.age / popDuration;
        // Opaque for the first 60% of its life, then a linear fade: at k 0.8 alpha is 1 - 0.2 /
        // 0.4 = 0.5. Show writes the whole colour again, which restores alpha when the slot is
        // reused.
        text->color.a = k < 0.6f ? 1.0f : 1.0f - (k - 0.6f) / 0.4f;
        text->gameObject()->SetActive(Place(text->transform(), p.world, popRise * k));
    }

    if (engine::Text* label = count_.get()) {
        const int n = crowd ? int(crowd->agents.size()) : 0;
        // A giant is one body: its count is the HUD's business, not a label on its chest.
        const bool show =
            showCrowdCount && GameManager::CanPlay && n > 0 && !(crowd && crowd->isGiantOverriding);
        // The text is rebuilt only when the number changes. shownCount_ starts at -1, which no
        // count equals, so the first one is written.
        if (show && n != shownCount_) {
            char buf[12];
            const size_t len = size_t(std::to_chars(buf, buf + sizeof buf, n).ptr - buf);
            label->SetText(std::string(buf, len));
            shownCount_ = n;
        }
        engine::Transform* panel = label->transform()->parent();
        // Place runs only when the label should show. The panel is what moves, and the label goes
        // along as its child.
        panel->gameObject()->SetActive(show && Place(panel, above - glm::vec3(0, 0.3f, 0), 0));
    }

    if (blobShadows) {
        // Comes first so that a giant just given its shadow gets the grown radius in the same
        // frame.
        AttachShadows();
        // The giant's shadow grows with it.
        if (crowd && crowd->overridenCenterAgent)
            if (auto* shadow = crowd->overridenCenterAgent->gameObject()->GetComponent<engine::BlobShadow>())
                shadow->radius = shadowRadius * crowd->overridenCenterAgent->GetGrowRatio();
    }
}

void CrowdFeedback::AttachShadows() {
    // Once per built level, behind the fade: every runner and the boss get a shadow.
    LevelScript* level = LevelManager::_currentLevel.get();
    // Waits until the level reports itself done, since runners and bosses created after this pass
    // would be missed.
    if (!level || !level->_levelIsDone || shadowedLevel_.get() == level) return;
    shadowedLevel_.Reset(level);
    auto shade = [this](engine::GameObject* go, float radius) {
        // A runner can be found both under the level and in the crowd's list, so this check keeps
        // it from getting two shadows.
        if (go->GetComponent<engine::BlobShadow>()) return;
        auto* shadow = go->AddComponent<engine::BlobShadow>();
        shadow->radius = radius;
        // A runner taken into the giant hides its shadow with its body.
        if (auto* agent = go->GetComponent<ParkourAgent>()) agent->closableBehaviours.emplace_back(shadow);
        ++shadowsAdded_;
    };
    // From the registries of runners and bosses, not walks over the whole level (thousands of objects).
    scratch_.clear();
    // InLevel also returns inactive runners, so those still waiting in the level have a shadow
    // before they join. The crowd's own list adds members that aren't parented under the level.
    InLevel(*level, scratch_);
    if (const AgentHandler* crowd = AgentHandler::I())
        scratch_.insert(scratch_.end(), crowd->agents.begin(), crowd->agents.end());
    for (ParkourAgent* a : scratch_)
        shade(a->gameObject(), shadowRadius);
    std::vector<MinigameBoss*> bosses;
    InLevel(*level, bosses);
    for (MinigameBoss* b : bosses)
        shade(b->gameObject(), bossShadowRadius);
}

// Counts pops still running their time, including those Place keeps hidden.
int CrowdFeedback::livePops() const {
    int n = 0;
    for (const Pop& p : pops_)
        n += p.live;
    return n;
}

} // namespace stampede

namespace stampede {

// Returns a view into the Text's own string, so use it before that text changes or is destroyed.
std::string_view CrowdFeedback::lastPop() const {
    if (last_ < 0) return {};
    const Pop& p = pops_[size_t(last_)];
    const engine::Text* text = p.text.get();
    return text ? std::string_view(text->text) : std::string_view();
}

} // namespace stampede
