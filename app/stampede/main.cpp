// The game executable: parses flags, opens the save folder, loads the scene list and runs the frame loop.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/content/SceneManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Random.h"
#include "engine/platform/Notifications.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/platform/SaveDir.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Window.h"
#include "engine/ui/UISystem.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/bot/AutoplayBot.h"
#include "game/bot/ShotDirector.h"
#include "game/levels/LevelManager.h"

using namespace stampede::engine;

namespace {
struct Options {
    bool headless = false;
    std::string scene;
    long frames = -1;
    long seed = -1;
    std::string saveDir;
    std::string screenshot;
    bool autoplay = false;
    bool notifications = false;
    long levels = -1;
    std::string level;
    long levelIndex = -1;
    std::string shots;
};

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: stampede [--headless] [--scene NAME] [--frames N] [--seed N] [--save-dir DIR]\n"
                 "                [--screenshot FILE]\n"
                 "  --headless      run without a window (simulated clock, no rendering)\n"
                 "  --scene NAME    start in this scene instead of the first of the scene list\n"
                 "  --frames N      stop after N frames and exit with status 0\n"
                 "  --seed N        seed the shared random generator\n"
                 "  --save-dir DIR  where progress and logs are kept\n"
                 "  --screenshot FILE  render --frames N frames (default 30), write the last as PNG, exit\n"
                 "  --autoplay      a bot plays: it presses the buttons and steers the crowd\n"
                 "  --notifications print the local notifications scheduled on this device, then exit\n"
                 "  --levels N      with --autoplay: play N levels, print one line per level, exit\n"
                 "  --level NAME    play this level template (Levels/NAME or Bonus/NAME) every time\n"
                 "  --level-index N start at level matrix entry N (level count N, its template and theme)\n"
                 "  --shots PREFIX  the bot plays one level; PREFIX-start/-middle/-fight/-win.png are written\n");
}

// Prototypes live in a static scene; free them while the object table is still alive.
struct ContentShutdown {
    ~ContentShutdown() { Resources::Unload(); }
};

bool ParseNumber(const char* s, long& out) {
    char* end = nullptr;
    out = std::strtol(s, &end, 10);
    return end && *end == 0 && out >= 0;
}

int Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* flag) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "stampede: %s needs a value\n", flag);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (a == "--scene") {
            const char* v = value("--scene");
            if (!v) return 2;
            o.scene = v;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--notifications") {
            o.notifications = true;
        } else if (a == "--level") {
            const char* v = value("--level");
            if (!v) return 2;
            o.level = v;
        } else if (a == "--shots") {
            const char* v = value("--shots");
            if (!v) return 2;
            o.shots = v;
            o.autoplay = true;
        } else if (a == "--level-index") {
            const char* v = value("--level-index");
            if (!v || !ParseNumber(v, o.levelIndex)) {
                std::fprintf(stderr, "stampede: --level-index needs a whole number\n");
                return 2;
            }
        } else if (a == "--levels") {
            const char* v = value("--levels");
            if (!v || !ParseNumber(v, o.levels) || o.levels == 0) {
                std::fprintf(stderr, "stampede: --levels needs a positive whole number\n");
                return 2;
            }
        } else if (a == "--frames" || a == "--seed") {
            const char* v = value(a.c_str());
            long n = 0;
            if (!v || !ParseNumber(v, n)) {
                std::fprintf(stderr, "stampede: %s needs a whole number\n", a.c_str());
                return 2;
            }
            (a == "--frames" ? o.frames : o.seed) = n;
        } else if (a == "--screenshot") {
            const char* v = value("--screenshot");
            if (!v) return 2;
            o.screenshot = v;
        } else if (a == "--save-dir") {
            const char* v = value("--save-dir");
            if (!v) return 2;
            o.saveDir = v;
        } else {
            std::fprintf(stderr, "stampede: unknown flag '%s'\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    return -1;
}
} // namespace

int main(int argc, char** argv) {
    Options opt;
    if (int rc = Parse(argc, argv, opt); rc >= 0) return rc;

    std::string saveDir = SaveDir::Resolve(opt.saveDir);
    if (opt.notifications) {
        std::fputs(Notifications(saveDir).PendingText().c_str(), stdout);
        return 0;
    }
    PlayerPrefs::Open(saveDir);
    Log::SetFile(saveDir + "/stampede.log");
    if (opt.seed >= 0) Random::InitState(uint32_t(opt.seed));
    Layers::LoadFromFile(ContentPaths::Root() + "/layers.json");
    Physics::LoadLayerCollisionMatrix(ContentPaths::Root() + "/layers.json");

    if ((!opt.screenshot.empty() || !opt.shots.empty()) && opt.headless) {
        std::fprintf(stderr, "stampede: --screenshot needs rendering; leave out --headless\n");
        return 2;
    }
    const bool reviewShots = !opt.shots.empty();
    const bool shooting = !opt.screenshot.empty() || reviewShots;
    if (!opt.screenshot.empty() && opt.frames < 0) opt.frames = 30;

    EngineConfig cfg;
    cfg.headless = opt.headless;
    // Screenshots step a simulated clock too, so the same frames give the same picture.
    cfg.simulatedClock = opt.headless || shooting;
    Engine engine(cfg);
    InputSystem input;
    UISystem ui;
    PhysicsWorld physics;
    std::unique_ptr<Window> window;
    std::unique_ptr<RenderSystem> renderer;
    if (!opt.headless) {
        WindowConfig wc;
        // Without a display a screenshot still renders through Mesa's software renderer (EGL, no X).
        wc.allowOffscreen = shooting;
        std::string why;
        window = Window::Create(wc, &why);
        if (!window) {
            std::fprintf(stderr,
                         "stampede: no window (%s).\n"
                         "  Run with --headless, or under a display server (for example: xvfb-run -a stampede).\n",
                         why.c_str());
            return 1;
        }
        renderer = std::make_unique<RenderSystem>(window.get());
        if (!renderer->ok()) return 1;
    }
    ContentShutdown contentShutdown;
    SceneManager scenes;
    if (!scenes.LoadSceneList(ContentPaths::Root() + "/scenes/list.json")) return 1;
    std::string first = opt.scene.empty() ? (scenes.sceneNames().empty() ? "" : scenes.sceneNames()[0]) : opt.scene;
    if (!scenes.LoadSceneNow(first)) {
        Log::Error("Cannot start: the scene \"" + first + "\" did not load");
        return 1;
    }
    if (opt.levelIndex >= 0) {
        auto* levels = stampede::LevelManager::Instance();
        if (!levels) {
            std::fprintf(stderr, "stampede: --level-index needs a scene with a level manager\n");
            return 1;
        }
        levels->StartFromLevelCount(int(opt.levelIndex));
    }
    if (!opt.level.empty()) {
        // Every level is built from this one template.
        GameObject* tmpl = Resources::Exists("Levels/" + opt.level) ? Resources::Load("Levels/" + opt.level)
                                                                    : Resources::Load("Bonus/" + opt.level);
        auto* levels = stampede::LevelManager::Instance();
        if (!tmpl || !levels) {
            std::fprintf(stderr, "stampede: no level template \"%s\"\n", opt.level.c_str());
            return 1;
        }
        levels->_useSampleLevel = true;
        levels->_sampleLevel.Reset(tmpl);
    }
    stampede::AutoplayBot* bot = nullptr;
    if (opt.autoplay && scenes.activeScene())
        bot = scenes.activeScene()->CreateGameObject("AutoplayBot")->AddComponent<stampede::AutoplayBot>();
    // Review shots: only the frames to picture are rendered, so a level costs little more than headless.
    std::string pendingShot;
    stampede::ShotDirector* director = nullptr;
    int shotsWritten = 0;
    if (reviewShots && bot) {
        director = bot->gameObject()->AddComponent<stampede::ShotDirector>();
        director->onShot = [&pendingShot](const std::string& moment) { pendingShot = moment; };
        engine.RemoveSystem(renderer.get());
    }
    if (opt.levels > 0 && !bot) {
        std::fprintf(stderr, "stampede: --levels needs --autoplay\n");
        return 2;
    }
    // A headless run never spins forever: ten minutes, or two minutes of game time per level asked for.
    const long frameCap = opt.levels > 0 ? opt.levels * 7200 : 36000;
    size_t reported = 0;
    long frame = 0;
    while (!engine.quitRequested() && (opt.frames < 0 || frame < opt.frames)) {
        if (!opt.screenshot.empty() && frame + 1 == opt.frames) renderer->RequestScreenshot(opt.screenshot);
        const bool shotFrame = director && !pendingShot.empty();
        if (shotFrame) {
            engine.AddSystem(renderer.get());
            renderer->RequestScreenshot(opt.shots + "-" + pendingShot + ".png");
            pendingShot.clear();
        }
        engine.Step();
        ++frame;
        if (shotFrame) {
            engine.RemoveSystem(renderer.get());
            shotsWritten += renderer->lastScreenshotWritten();
            if (director->done() && pendingShot.empty()) break;
        }
        if (director && frame > 7200) break; // two minutes of game time: the level did not end
        if (bot) {
            for (; reported < bot->results().size(); ++reported) {
                const auto& r = bot->results()[reported];
                std::printf("%s\n", stampede::AutoplayBot::FormatResult(r).c_str());
                std::fflush(stdout);
            }
            if (opt.levels > 0 && long(reported) >= opt.levels) break;
        }
        if (opt.frames < 0 && opt.headless && frame > frameCap) break;
    }
    // Leaving the game is going to the background: notifications are rescheduled now.
    input.SetPaused(true);
    if (opt.levels > 0 && long(reported) < opt.levels) {
        std::fprintf(stderr, "stampede: only %zu of %ld levels finished\n", reported, opt.levels);
        return 1;
    }
    if (director) {
        if (shotsWritten < 4) {
            std::fprintf(stderr, "stampede: %d of 4 review shots written for \"%s\"\n", shotsWritten, opt.shots.c_str());
            return 1;
        }
        return 0;
    }
    if (shooting && !renderer->lastScreenshotWritten()) {
        std::fprintf(stderr, "stampede: the screenshot \"%s\" was not written\n", opt.screenshot.c_str());
        return 1;
    }
    return 0;
}
