// The authoring tool: content operations a designer runs by hand, one subcommand each.
//   stampede-author <command> [args...]
// To add a command, write a function `int Name(const Args&)` and add a row to kCommands.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/math/Random.h"
#include "engine/reflect/Reflect.h"
#include "game/levels/LevelMatrixAuthoring.h"
#include "game/levels/LevelNameAuthoring.h"
#include "PlayLevels.h"

using namespace stampede;
using namespace stampede::engine;

namespace {
using Args = std::vector<std::string>;

// "--name value" among the command's arguments; fallback when absent.
std::string Option(const Args& args, const std::string& name, const std::string& fallback = "") {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return fallback;
}
bool Flag(const Args& args, const std::string& name) {
    for (const auto& a : args)
        if (a == name) return true;
    return false;
}

// Regenerates the level matrix from the units, modules and patterns under content/matrix/ and writes it
// (and the modules' new weights) back.
int MatrixGenerate(const Args& args) {
    std::string seedText = Option(args, "--seed");
    uint32_t seed = 0;
    if (!seedText.empty()) {
        char* end = nullptr;
        seed = uint32_t(std::strtoul(seedText.c_str(), &end, 10));
        if (!end || *end) {
            std::fprintf(stderr, "stampede-author: --seed needs a whole number\n");
            return 2;
        }
        Random::InitState(seed);
    } else {
        seed = Random::InitStateUnseeded();
    }
    std::string matrix = Option(args, "--matrix", LevelMatrixAuthoring::kMatrixTemplate);
    auto r = LevelMatrixAuthoring::Generate(matrix, !Flag(args, "--dry-run"));
    if (!r.ok) {
        Log::Error("Matrix generation failed: " + r.error);
        return 1;
    }
    std::printf("%s: %d levels (seed %u), %d module weights updated%s\n", matrix.c_str(), r.levels, seed,
                r.modulesWritten, Flag(args, "--dry-run") ? " (dry run, nothing written)" : "");
    return 0;
}

int MatrixShow(const Args& args) {
    std::string matrix = Option(args, "--matrix", LevelMatrixAuthoring::kMatrixTemplate);
    std::string text = LevelMatrixAuthoring::Describe(matrix);
    if (text.empty()) {
        Log::Error("No level matrix in \"" + matrix + "\"");
        return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

// Level and bonus template names of the game scene's LevelManager.
int LevelNames(const Args& args) {
    return LevelNameAuthoring::ListLevels(ContentPaths::Root(), Flag(args, "--write"));
}
int LevelCheck(const Args&) {
    return LevelNameAuthoring::CheckLevels(ContentPaths::Root());
}
int BonusNames(const Args& args) {
    return LevelNameAuthoring::ListBonus(ContentPaths::Root(), Flag(args, "--write"));
}
int BonusCheck(const Args&) {
    return LevelNameAuthoring::CheckBonus(ContentPaths::Root());
}

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const Args&);
};

const Command kCommands[] = {
    {"matrix-generate",
     "matrix-generate [--seed N] [--matrix NAME] [--dry-run]   regenerate the level matrix", MatrixGenerate},
    {"matrix-show", "matrix-show [--matrix NAME]                               list the matrix entries",
     MatrixShow},
    {"level-names",
     "level-names [--write]                                     list Levels/ (--write: into the scene)",
     LevelNames},
    {"level-check",
     "level-check                                               report scene level names without a template",
     LevelCheck},
    {"bonus-names",
     "bonus-names [--write]                                     list Bonus/ (--write: into the scene)",
     BonusNames},
    {"bonus-check",
     "bonus-check                                               report scene bonus names without a template",
     BonusCheck},
    {"validate",
     "validate [--seeds K] [--json] [--only I,J] [--jobs N] [--max-seconds S]\n"
     "                                                            the bot plays every level K times; fails on\n"
     "                                                            unwinnable or too long levels, unused mechanics",
     author::Validate},
    {"shots", "shots DIR [--only I,J] [--seed N] [--jobs N]            start/middle/fight/win pictures per level",
     author::Shots},
};

void Usage(FILE* out) {
    std::fprintf(out, "usage: stampede-author [--content DIR] <command> [args]\n");
    for (const auto& c : kCommands)
        std::fprintf(out, "  %s\n", c.usage);
}
} // namespace

int main(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--content") {
        ContentPaths::SetRoot(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        Usage(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    for (const auto& c : kCommands) {
        if (args[0] != c.name) continue;
        Layers::LoadFromFile(ContentPaths::Root() + "/layers.json");
        // Authoring runs on the same engine as the game, headless, in a scene of its own.
        Engine engine(EngineConfig{.headless = true});
        Scene scene("Authoring");
        int status = c.run(Args(args.begin() + 1, args.end()));
        // Prototypes and assets go before the engine's static tables do.
        AssetCache::Clear();
        Resources::Unload();
        return status;
    }
    std::fprintf(stderr, "stampede-author: unknown command '%s'\n", args[0].c_str());
    Usage(stderr);
    return 2;
}
