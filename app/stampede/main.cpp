// The game executable: parses flags, opens the save folder, loads the scene list and runs the frame loop.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/content/SceneManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/math/Random.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/platform/SaveDir.h"
#include "engine/reflect/Reflect.h"

using namespace stampede::engine;

namespace {
struct Options {
    bool headless = false;
    std::string scene;
    long frames = -1;
    long seed = -1;
    std::string saveDir;
};

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: stampede [--headless] [--scene NAME] [--frames N] [--seed N] [--save-dir DIR]\n"
                 "  --headless      run without a window (simulated clock, no rendering)\n"
                 "  --scene NAME    start in this scene instead of the first of the scene list\n"
                 "  --frames N      stop after N frames and exit with status 0\n"
                 "  --seed N        seed the shared random generator\n"
                 "  --save-dir DIR  where progress and logs are kept\n");
}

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
        } else if (a == "--frames" || a == "--seed") {
            const char* v = value(a.c_str());
            long n = 0;
            if (!v || !ParseNumber(v, n)) {
                std::fprintf(stderr, "stampede: %s needs a whole number\n", a.c_str());
                return 2;
            }
            (a == "--frames" ? o.frames : o.seed) = n;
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
    PlayerPrefs::Open(saveDir);
    Log::SetFile(saveDir + "/stampede.log");
    if (opt.seed >= 0) Random::InitState(uint32_t(opt.seed));
    Layers::LoadFromFile(ContentPaths::Root() + "/layers.json");

    EngineConfig cfg;
    cfg.headless = opt.headless;
    cfg.simulatedClock = opt.headless;
    Engine engine(cfg);
    SceneManager scenes;
    if (!scenes.LoadSceneList(ContentPaths::Root() + "/scenes/list.json")) return 1;
    std::string first = opt.scene.empty() ? (scenes.sceneNames().empty() ? "" : scenes.sceneNames()[0]) : opt.scene;
    if (!scenes.LoadSceneNow(first)) {
        Log::Error("Cannot start: the scene \"" + first + "\" did not load");
        return 1;
    }
    long frame = 0;
    while (!engine.quitRequested() && (opt.frames < 0 || frame < opt.frames)) {
        engine.Step();
        ++frame;
        if (opt.frames < 0 && opt.headless && frame > 36000) break; // a headless run never spins forever
    }
    return 0;
}
