// The game executable: parses flags, opens the save folder, loads the scene list and runs the frame loop.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioMixCore.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/WavFile.h"
#include "engine/content/Resources.h"
#include "engine/content/SceneManager.h"
#include "engine/core/AllocationCounter.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Random.h"
#include "engine/platform/Notifications.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/platform/SaveDir.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/DebugLines.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "engine/ui/Font.h"
#include "engine/ui/UISystem.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/bot/AutoplayBot.h"
#include "game/bot/ShotDirector.h"
#include "game/crowd/StartCrowd.h"
#include "game/crowd/ViewSkeleton.h"
#include "game/levels/LevelManager.h"

using namespace stampede::engine;

namespace {
// The command line after parsing. In the numeric fields -1 means "not given"; ParseNumber refuses
// negative input, so a user cannot produce it and 0 stays usable, as in --seed 0. An empty string
// means "not given" in the same way.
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
    long crowd = -1;
    long allocFrom = -1, allocTo = -1;
    std::string audioOut;
    bool noSave = false;
    bool debugSkeleton = false;
    long levelIndex = -1;
    std::string shots;
    double renderScale = 1.0;
    bool startReport = false;
    bool allocFrames = false;
};

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: stampede [flags]\n"
                 "  --headless      run without a window (simulated clock, no rendering)\n"
                 "  --scene NAME    start in this scene instead of the first of the scene list\n"
                 "  --frames N      stop after N frames and exit with status 0\n"
                 "  --seed N        seed the shared random generator\n"
                 "  --save-dir DIR  where progress and logs are kept (default: $XDG_DATA_HOME/stampede)\n"
                 "  --no-save       play without saving: progress is kept in memory only\n"
                 "  --screenshot FILE  render --frames N frames (default 30), write the last as PNG, exit\n"
                 "  --autoplay      a bot plays: it presses the buttons and steers the crowd\n"
                 "  --notifications print the local notifications scheduled on this device, then exit\n"
                 "  --levels N      with --autoplay: play N levels, print one line per level, exit\n"
                 "  --level NAME    play this level template (Levels/NAME or Bonus/NAME) every time\n"
                 "  --crowd N       start every level with a crowd of N runners\n"
                 "  --alloc-report A:B  print the heap allocations and wall time per frame over frames A to B\n"
                 "  --alloc-frames  with --alloc-report: also print one line per frame of the span\n"
                 "  --start-report  print how long start-up took, from main to the first picture on screen\n"
                 "  --audio-out FILE  write everything the mixer played during the run to a WAV file\n"
                 "  --debug-skeleton  draw every character's skeleton over the picture\n"
                 "  --render-scale S  draw the 3-D scene at S (0.25 to 1) of the screen's resolution, UI sharp\n"
                 "  --level-index N start at level matrix entry N (level count N, its template and theme)\n"
                 "  --shots PREFIX  the bot plays one level; PREFIX-start/-middle/-fight/-win.png are written\n"
                 "  --help, -h      print this list and exit\n");
}

// A save folder is usable when it is a folder or can be made one (a read-only one still opens unsaved).
bool UsableFolder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The verdict rests on this test and not on the error from creating: an existing folder
    // passes, while a path taken by a plain file does not.
    return std::filesystem::is_directory(dir, ec);
}

// Milliseconds from main to each step of start-up, for --start-report.
struct StartClock {
    // Set when the object is constructed, which is why main declares its clock before anything
    // else.
    std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
    std::string marks;
    void Mark(const char* what) { Mark(what, std::chrono::steady_clock::now()); }
    // Takes a time point so that a moment already past can be recorded too, such as when the
    // picture was presented. Marks are joined into one line, for example "window 80.0, renderer
    // 95.5".
    void Mark(const char* what, std::chrono::steady_clock::time_point at) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f", marks.empty() ? "" : ", ", what,
                      std::chrono::duration<double, std::milli>(at - begin).count());
        marks += part;
    }
};

// The first screens' fonts bake, and their atlases get their mip chains, on threads of their own while
// the window and its GL context come up; the asset cache has them before a scene asks.
struct FontBakes {
    // Pairs a cache path with the future of its font. A worker thread hands its font over through
    // the future alone; the asset cache is touched by Finish, on the thread that calls it.
    std::vector<std::pair<std::string, std::future<std::shared_ptr<Font>>>> pending;
    void Start() {
        // The lambda copies the pointer, not the text. That is enough because it points to a
        // string literal, which outlives the thread.
        for (const char* name : {"DejaVuSans", "DejaVuSans-Bold"})
            pending.emplace_back(std::string("fonts/") + name, std::async(std::launch::async, [name] {
                                     std::shared_ptr<Font> f = Font::Load(name);
                                     if (f && f->atlas()) f->atlas()->PrepareUpload();
                                     return f;
                                 }));
    }
    // get() blocks until that bake is done, so all of them have ended when this returns. A font
    // that did not load is not stored. In a headless run nothing was started and the loop has
    // nothing to do.
    void Finish() {
        for (auto& [path, bake] : pending)
            if (std::shared_ptr<Font> f = bake.get()) AssetCache::Store(typeid(Font), path, f);
        pending.clear();
    }
};

// Prototypes live in a static scene; free them while the object table is still alive.
struct ContentShutdown {
    // Being a destructor, this also covers the early returns of main after the object is declared.
    // It is declared after the engine and so runs while the engine still exists.
    ~ContentShutdown() { Resources::Unload(); }
};

// Allocations over a span of frames, and the frame with the most.
struct AllocationTally {
    uint64_t total = 0, render = 0, driver = 0, worst = 0;
    long frames = 0, framesWithAny = 0;
    double seconds = 0;
    // Takes one frame's figures. Frames with 0, 4 and 2 allocations give a total of 6, a worst of
    // 4, 2 frames with any and 3 frames in all, so Print shows 2.00 per frame.
    void Add(const FrameAllocations& f, uint64_t driverAllocations, double frameSeconds) {
        seconds += frameSeconds;
        driver += driverAllocations;
        total += f.frame;
        render += f.render;
        worst = std::max(worst, f.frame);
        framesWithAny += f.frame > 0 ? 1 : 0;
        ++frames;
    }
    void Print(long from, long to) const {
        if (!AllocationCounter::Available()) {
            std::printf("allocations: not counted (a sanitizer owns the allocator)\n");
            return;
        }
        // At least 1, so a span in which no frame was added does not divide by zero.
        const double n = double(std::max(frames, 1L));
        std::printf("allocations frames %ld-%ld: %.2f per frame (%llu in %ld frames, most %llu in one frame), "
                    "rendering %.2f per frame (GL driver %.2f); %.2f ms of wall time per frame\n",
                    from, to, double(total) / n, (unsigned long long)total, framesWithAny,
                    (unsigned long long)worst, double(render) / n, double(driver) / n, seconds * 1000.0 / n);
        // Flushed at once, so a reader on a pipe sees the report while the game is still running.
        std::fflush(stdout);
    }
};

// out is written before the checks, so its value counts only when this returns true. Trailing text
// and negative numbers are refused.
bool ParseNumber(const char* s, long& out) {
    char* end = nullptr;
    out = std::strtol(s, &end, 10);
    return end && *end == 0 && out >= 0;
}

// Returns -1 when the game should go on, and otherwise the exit status: 0 after --help, 2 for a
// command line it cannot use. Flags are handled from left to right, so the last of a repeated flag
// wins.
int Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Captures i by reference and moves it on, so the loop does not read the value as a flag
        // of its own. Returns null, after a message, when the flag was the last word.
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
            // Review shots need the bot to reach their moments, so this flag switches it on
            // without a separate --autoplay.
            o.autoplay = true;
        } else if (a == "--level-index") {
            const char* v = value("--level-index");
            if (!v || !ParseNumber(v, o.levelIndex)) {
                std::fprintf(stderr, "stampede: --level-index needs a whole number\n");
                return 2;
            }
        } else if (a == "--levels") {
            const char* v = value("--levels");
            // Zero is refused because the code below uses levels > 0 to tell whether a number of
            // levels was asked for.
            if (!v || !ParseNumber(v, o.levels) || o.levels == 0) {
                std::fprintf(stderr, "stampede: --levels needs a positive whole number\n");
                return 2;
            }
        } else if (a == "--crowd") {
            const char* v = value("--crowd");
            if (!v || !ParseNumber(v, o.crowd) || o.crowd == 0) {
                std::fprintf(stderr, "stampede: --crowd needs a positive whole number\n");
                return 2;
            }
        } else if (a == "--alloc-report") {
            const char* v = value("--alloc-report");
            const char* colon = v ? std::strchr(v, ':') : nullptr;
            // "100:200" is split at the colon into 100 and 200. The first part is copied because
            // ParseNumber needs it to end there. With no value or no colon the test stops before
            // the pointer is used.
            if (!colon || !ParseNumber(std::string(v, colon).c_str(), o.allocFrom) ||
                !ParseNumber(colon + 1, o.allocTo) || o.allocTo <= o.allocFrom) {
                std::fprintf(stderr, "stampede: --alloc-report needs two frame numbers A:B with A < B\n");
                return 2;
            }
        } else if (a == "--frames" || a == "--seed") {
            const char* v = value(a.c_str());
            // One parse serves both flags: the conditional in the assignment below yields the
            // field itself, so n is stored in the one the flag names.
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
        } else if (a == "--audio-out") {
            const char* v = value("--audio-out");
            if (!v) return 2;
            o.audioOut = v;
        } else if (a == "--render-scale") {
            const char* v = value("--render-scale");
            char* end = nullptr;
            o.renderScale = v ? std::strtod(v, &end) : 0.0;
            // A missing value is tested first, since end is still null then. The range is written
            // as a negated "inside" so that "nan", which strtod accepts, is refused too:
            // comparisons with it are false.
            if (!v || *end != 0 || !(o.renderScale >= 0.25 && o.renderScale <= 1.0)) {
                std::fprintf(stderr, "stampede: --render-scale needs a number from 0.25 to 1\n");
                return 2;
            }
        } else if (a == "--start-report") {
            o.startReport = true;
        } else if (a == "--alloc-frames") {
            o.allocFrames = true;
        } else if (a == "--debug-skeleton") {
            o.debugSkeleton = true;
        } else if (a == "--no-save") {
            o.noSave = true;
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
    StartClock startClock;
    Options opt;
    // A result of 0 or more is a finished exit status; only -1 carries on into the game.
    if (int rc = Parse(argc, argv, opt); rc >= 0) return rc;

    std::string saveDir = SaveDir::Resolve(opt.saveDir);
    // Answered before the lock is taken, so a game already running on the same folder does not
    // stand in the way.
    if (opt.notifications) {
        std::fputs(Notifications(saveDir).PendingText().c_str(), stdout);
        return 0;
    }
    // One game per save folder: a second one would contend with the first for the store.
    SaveDirLock saveLock;
    // saveLock is declared outside this block so that it lives until main returns rather than
    // ending with the block.
    if (!opt.noSave) {
        std::string lockWhy;
        bool lockBusy = false;
        if (!saveLock.Acquire(saveDir, lockWhy, lockBusy)) {
            // Only a lock that is busy stops the start, with a status of its own. Any other
            // failure to lock gives a warning and play goes on.
            if (lockBusy) {
                std::fprintf(stderr, "stampede: %s; close it first\n", lockWhy.c_str());
                return 3;
            }
            std::fprintf(stderr, "stampede: %s; playing on without the lock\n", lockWhy.c_str());
        }
    }
    // This refusal applies to a folder named by the user. With the default folder, trouble shows
    // up below when the store is opened, and the run merely goes unsaved.
    if (!opt.noSave && !opt.saveDir.empty() && !UsableFolder(saveDir)) {
        std::fprintf(stderr,
                     "stampede: cannot keep progress in \"%s\" (not a folder that can be created or used).\n"
                     "  Pick another --save-dir, or add --no-save to play without saving.\n",
                     saveDir.c_str());
        return 1;
    }
    if (!opt.noSave) {
        // The log first, so what the store says on opening reaches the file.
        Log::SetFile(saveDir + "/stampede.log");
        // A store that cannot be written (full disk, read-only folder) is left untouched; the run plays on.
        if (!PlayerPrefs::Open(saveDir))
            std::fprintf(stderr, "stampede: cannot keep progress in \"%s\"; this run is not saved\n", saveDir.c_str());
    }
    // Seeded before the engine and the first scene exist, so numbers drawn while loading follow
    // the seed as well.
    if (opt.seed >= 0) Random::InitState(uint32_t(opt.seed));
    Layers::LoadFromFile(ContentPaths::Root() + "/layers.json");
    Physics::LoadLayerCollisionMatrix(ContentPaths::Root() + "/layers.json");

    // The renderer exists only when the run is not headless. The screenshot code further down uses
    // it without a null test and relies on this check.
    if ((!opt.screenshot.empty() || !opt.shots.empty()) && opt.headless) {
        std::fprintf(stderr, "stampede: --screenshot needs rendering; leave out --headless\n");
        return 2;
    }
    const bool reviewShots = !opt.shots.empty();
    const bool shooting = !opt.screenshot.empty() || reviewShots;
    // The last frame is the one pictured, so a screenshot needs an end; without --frames it is the
    // 30th.
    if (!opt.screenshot.empty() && opt.frames < 0) opt.frames = 30;

    FontBakes fontBakes;
    // Started before the window is made, so that the bakes overlap with that slow step.
    if (!opt.headless) fontBakes.Start();
    EngineConfig cfg;
    cfg.headless = opt.headless;
    // Screenshots step a simulated clock too, so the same frames give the same picture.
    cfg.simulatedClock = opt.headless || shooting;
    Engine engine(cfg);
    InputSystem input;
    UISystem ui;
    PhysicsWorld physics;
    // The renderer holds a raw pointer to the window and is declared after it, so it is destroyed
    // first. Both go before the engine, which was declared earlier.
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
        startClock.Mark("window");
        renderer = std::make_unique<RenderSystem>(window.get());
        if (!renderer->ok()) return 1;
        startClock.Mark("renderer");
        renderer->renderScale = float(opt.renderScale);
        DebugLines::enabled = opt.debugSkeleton;
        stampede::ViewSkeleton::drawSkeletons = opt.debugSkeleton;
    }
    // What the mixer plays is kept from the first frame on and written out when the run ends.
    std::vector<float> captured;
    if (!opt.audioOut.empty())
        if (AudioSystem* audio = AudioSystem::Get()) {
            // Space for two minutes of two-channel sound, so that appending samples does not
            // reallocate during that time. Longer runs let the vector grow.
            captured.reserve(size_t(AudioSystem::kOutputRate) * 2 * 120);
            // From here on the audio system holds this vector's address, until SetCapture(nullptr)
            // after the loop.
            audio->SetCapture(&captured);
        }
    ContentShutdown contentShutdown;
    // Checked before any scene loads. prepareGameScene relies on it: a name not found under
    // Levels/ must then be in Bonus/.
    if (!opt.level.empty() && !Resources::Exists("Levels/" + opt.level) && !Resources::Exists("Bonus/" + opt.level)) {
        std::fprintf(stderr, "stampede: no level template \"%s\" in %s/Levels/ or %s/Bonus/\n", opt.level.c_str(),
                     ContentPaths::Root().c_str(), ContentPaths::Root().c_str());
        for (const char* folder : {"Levels", "Bonus"}) {
            std::fprintf(stderr, "  %s:", folder);
            for (const std::string& n : Resources::List(folder)) std::fprintf(stderr, " %s", n.c_str());
            std::fprintf(stderr, "\n");
        }
        return 2;
    }
    // The last point before a scene can load and look for its fonts, so the bakes are waited for
    // here.
    fontBakes.Finish();
    SceneManager scenes;
    if (!scenes.LoadSceneList(ContentPaths::Root() + "/scenes/list.json")) return 1;
    std::string first = opt.scene.empty() ? (scenes.sceneNames().empty() ? "" : scenes.sceneNames()[0]) : opt.scene;
    if (!scenes.LoadSceneNow(first)) {
        Log::Error("Cannot start: the scene \"" + first + "\" did not load");
        return 1;
    }
    startClock.Mark("first scene");
    if (opt.levels > 0 && !opt.autoplay) {
        std::fprintf(stderr, "stampede: --levels needs --autoplay\n");
        return 2;
    }
    // The logo scene hands over to the game scene some frames in: the level and the bot go into the game
    // scene when it becomes active, before its first Start.
    stampede::AutoplayBot* bot = nullptr;
    // Review shots: only the frames to picture are rendered, so a level costs little more than headless.
    std::string pendingShot;
    stampede::ShotDirector* director = nullptr;
    int shotsWritten = 0;
    // By id: the game scene is often made in the memory the logo scene just gave back.
    uint64_t prepared = 0;
    // Runs after the first scene load and again after every step, but acts once per scene. bot and
    // director point into the scene prepared last.
    auto prepareGameScene = [&] {
        Scene* s = scenes.activeScene();
        if (!s || s->id() == prepared) return;
        // Stored before the search for a LevelManager, so a scene without one, such as the logo
        // scene, is looked at once and then left alone.
        prepared = s->id();
        auto* levels = stampede::LevelManager::Instance();
        if (!levels) return;
        if (opt.levelIndex >= 0) levels->StartFromLevelCount(int(opt.levelIndex));
        if (!opt.level.empty()) {
            // Every level is built from this one template.
            GameObject* tmpl = Resources::Exists("Levels/" + opt.level) ? Resources::Load("Levels/" + opt.level)
                                                                        : Resources::Load("Bonus/" + opt.level);
            levels->_useSampleLevel = true;
            levels->_sampleLevel.Reset(tmpl);
        }
        // --crowd 1 is accepted but adds no object.
        if (opt.crowd > 1) s->CreateGameObject("StartCrowd")->AddComponent<stampede::StartCrowd>()->size = int(opt.crowd);
        if (opt.autoplay) bot = s->CreateGameObject("AutoplayBot")->AddComponent<stampede::AutoplayBot>();
        if (reviewShots && bot) {
            director = bot->gameObject()->AddComponent<stampede::ShotDirector>();
            // The director calls this while the engine is stepping, so it only notes the moment.
            // The main loop does the rendering on its next pass.
            director->onShot = [&pendingShot](const std::string& moment) { pendingShot = moment; };
            // Takes the renderer out of the engine's steps; the loop puts it back for single
            // frames.
            engine.RemoveSystem(renderer.get());
        }
    };
    // With --scene the first scene can already be the game scene, so it is prepared before the
    // first step.
    prepareGameScene();
    // A headless run never spins forever: ten minutes, or two minutes of game time per level asked for.
    const long frameCap = opt.levels > 0 ? opt.levels * 7200 : 36000;
    // How many of the bot's results have been printed; it goes on counting across frames, so no
    // line is printed twice.
    size_t reported = 0;
    long frame = 0;
    // Runs down only once the last level asked for has been reported. The test fails for 30 down
    // to 1 and succeeds at 0, so the loop ends 30 frames after the one that reported the level.
    int settleFrames = 30;
    AllocationTally tally;
    while (!engine.quitRequested() && (opt.frames < 0 || frame < opt.frames)) {
        // frame counts finished steps, so frame + 1 is the number of the step about to run: with
        // 30 frames the request is made when frame is 29.
        if (!opt.screenshot.empty() && frame + 1 == opt.frames) renderer->RequestScreenshot(opt.screenshot);
        // A moment noted during one step is pictured in the next. The flag is kept in a local
        // because pendingShot is emptied before the step runs.
        const bool shotFrame = director && !pendingShot.empty();
        if (shotFrame) {
            // The renderer must be back in the engine and have its request before Step, and it is
            // taken out again straight after.
            engine.AddSystem(renderer.get());
            renderer->RequestScreenshot(opt.shots + "-" + pendingShot + ".png");
            // Emptied before the step, so a new moment announced during that step is kept for the
            // next pass.
            pendingShot.clear();
        }
        const auto frameStart = std::chrono::steady_clock::now();
        engine.Step();
        ++frame;
        if (frame == 1 && opt.startReport) {
            // The picture was shown some time before this line runs, so the renderer's own time is
            // recorded instead of the current one. A headless run has no such mark.
            if (renderer) startClock.Mark("first picture shown", renderer->lastPresented());
            startClock.Mark("first frame done");
            std::printf("start (ms after main): %s\n", startClock.marks.c_str());
            std::fflush(stdout);
        }
        if (shotFrame) {
            engine.RemoveSystem(renderer.get());
            shotsWritten += renderer->lastScreenshotWritten();
            // Both tests are needed: the director may be done while its last moment is still
            // waiting to be pictured.
            if (director->done() && pendingShot.empty()) break;
        }
        // Review runs are not headless, so the frame cap at the end of the loop does not apply to
        // them and they need this limit.
        if (director && frame > 7200) break; // two minutes of game time: the level did not end
        // The span leaves out A and includes B: 100:200 covers frames 101 to 200, a hundred in
        // all. Without the flag allocTo is -1 and no frame qualifies.
        if (frame > opt.allocFrom && frame <= opt.allocTo) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count();
            const FrameAllocations f = engine.lastFrameAllocations();
            const RenderStats* rs = renderer ? &renderer->stats() : nullptr;
            tally.Add(f, rs ? rs->driverAllocations : 0, seconds);
            if (opt.allocFrames)
                std::printf("frame %ld: allocations %llu, rendering %llu, GL driver %llu, programs linked %d, "
                            "%.2f ms\n",
                            frame, (unsigned long long)f.frame, (unsigned long long)f.render,
                            (unsigned long long)(rs ? rs->driverAllocations : 0), rs ? rs->programsLinked : 0,
                            seconds * 1000.0);
        }
        // The report is printed during the run, when frame B is done. A run that ends before B
        // prints none.
        if (frame == opt.allocTo) tally.Print(opt.allocFrom, opt.allocTo);
        // A step may have made another scene active, and this has to catch it before the next step
        // begins.
        prepareGameScene();
        if (bot) {
            // Several results may have come in since the last pass, and all of them are printed.
            // The stampede-author commands pick these lines out of the standard output.
            for (; reported < bot->results().size(); ++reported) {
                const auto& r = bot->results()[reported];
                std::printf("%s\n", stampede::AutoplayBot::FormatResult(r).c_str());
                std::fflush(stdout);
            }
            // The win books its coins after a short delay: play on half a second (less than the bot waits before it taps on) before leaving so the last
            // level's reward is stored.
            if (opt.levels > 0 && long(reported) >= opt.levels && settleFrames-- <= 0) break;
        }
        // Applies only to headless runs without --frames. At 60 frames a second, --levels 3 allows
        // 21600 frames, and without --levels the limit is 36000.
        if (opt.frames < 0 && opt.headless && frame > frameCap) break;
    }
    // Leaving the game is going to the background: notifications are rescheduled now.
    input.SetPaused(true);
    if (!opt.audioOut.empty()) {
        AudioSystem* audio = AudioSystem::Current();
        // Capture is switched off before the samples are read, so the mixer cannot append to the
        // vector during the conversion.
        if (audio) audio->SetCapture(nullptr);
        std::vector<int16_t> pcm(captured.size());
        AudioMixCore::ToInt16(captured.data(), pcm.data(), int(pcm.size()));
        const std::vector<uint8_t> bytes =
            WavFile::Encode(pcm, 2, audio ? audio->outputRate() : AudioSystem::kOutputRate);
        std::ofstream out(opt.audioOut, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A failed open leaves the stream in an error state that the write does not clear, so this
        // one test covers both opening and writing.
        if (!out) {
            std::fprintf(stderr, "stampede: cannot write the audio file \"%s\"\n", opt.audioOut.c_str());
            return 1;
        }
    }
    // Reached when the loop ended by the frame cap, by --frames or by a quit before enough results
    // came in. The validate command words status 1 as a level that did not end.
    if (opt.levels > 0 && long(reported) < opt.levels) {
        std::fprintf(stderr, "stampede: only %zu of %ld levels finished\n", reported, opt.levels);
        return 1;
    }
    if (director) {
        // Four is the number of moments the shots command looks for: start, middle, fight and win.
        if (shotsWritten < 4) {
            std::fprintf(stderr, "stampede: %d of 4 review shots written for \"%s\"\n", shotsWritten, opt.shots.c_str());
            return 1;
        }
        return 0;
    }
    // The renderer cannot be null here, because --screenshot together with --headless was refused
    // at the start.
    if (!opt.screenshot.empty() && !renderer->lastScreenshotWritten()) {
        std::fprintf(stderr, "stampede: the screenshot \"%s\" was not written\n", opt.screenshot.c_str());
        return 1;
    }
    return 0;
}
