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
#include "game/levels/ThemeAuthoring.h"
#include "engine/content/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/crowd/AgentBodyScaleTester.h"
#include "game/crowd/ParkourAgent.h"

using namespace stampede;
using namespace stampede::engine;

namespace {
using Args = std::vector<std::string>;

// "--name value" among the command's arguments; fallback when absent.
std::string Option(const Args& args, const std::string& name, const std::string& fallback = "") {
    // A name in last place has no word after it and counts as absent, so the caller gets the
    // fallback.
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
    // An absent --seed and an empty one look the same here, and both lead to the unseeded branch.
    std::string seedText = Option(args, "--seed");
    uint32_t seed = 0;
    if (!seedText.empty()) {
        char* end = nullptr;
        seed = uint32_t(std::strtoul(seedText.c_str(), &end, 10));
        // strtoul stops at the first character it cannot use, so "12x" leaves end on the x and is
        // refused before anything is generated.
        if (!end || *end) {
            std::fprintf(stderr, "stampede-author: --seed needs a whole number\n");
            return 2;
        }
        Random::InitState(seed);
    } else {
        // The generator's own choice is kept in seed so that the summary line can print it.
        seed = Random::InitStateUnseeded();
    }
    std::string matrix = Option(args, "--matrix", LevelMatrixAuthoring::kMatrixTemplate);
    // The second argument is the permission to write. With --dry-run the generation still runs and
    // the counts are still reported.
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
    // Describe has no separate error result here, so an empty description is taken to mean that
    // there is no matrix.
    if (text.empty()) {
        Log::Error("No level matrix in \"" + matrix + "\"");
        return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

// Level and bonus template names of the game scene's LevelManager.
int LevelNames(const Args& args) {
    // The authoring call's result is passed on as the command's exit status; --write is what turns
    // the listing into a change of the scene.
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

// A theme variant's derivation: read content/themes/NAME.json, apply the edit given by the options,
// derive, write the variant back and print the colours the game will read.
int RunThemeOperation(const char* operation, const Args& args) {
    const std::string name = Option(args, "--theme");
    if (name.empty()) {
        std::fprintf(stderr, "stampede-author: %s needs --theme NAME (a file of content/themes/)\n", operation);
        return 2;
    }
    ThemeAuthoring::Edit edit;
    // An absent option succeeds and leaves out unset, so the edit can tell "not given" from a
    // given colour. Only text that does not parse returns false.
    auto color = [&](const char* flag, std::optional<engine::Color>& out) {
        const std::string text = Option(args, flag);
        if (text.empty()) return true;
        out = ThemeAuthoring::ParseColor(text);
        if (!out) std::fprintf(stderr, "stampede-author: %s needs #RRGGBB or r,g,b\n", flag);
        return bool(out);
    };
    // Follows the same contract as color. strtof must use the whole text: "35" passes, while "35%"
    // leaves the sign unread and is refused.
    auto percent = [&](const char* flag, std::optional<float>& out) {
        const std::string text = Option(args, flag);
        if (text.empty()) return true;
        char* end = nullptr;
        out = std::strtof(text.c_str(), &end);
        if (!end || *end) std::fprintf(stderr, "stampede-author: %s needs a number (per cent)\n", flag);
        return end && !*end;
    };
    // The chain stops at the first option that fails, so one message is printed per attempt.
    if (!color("--zero", edit.zeroColor) || !color("--one", edit.oneColor) ||
        !percent("--fog-percent", edit.fogPercentage) || !percent("--height-fog-percent", edit.heightFogPercentage))
        return 2;
    if (std::string(operation) == "ColorWithPalette") {
        std::optional<engine::Color> c;
        const auto group = ThemeAuthoring::ParseGroup(Option(args, "--group"));
        // color() returns true for an absent --color, so c itself is tested as well: this
        // operation needs both the group and the colour.
        if (!group || !color("--color", c) || !c) {
            std::fprintf(stderr, "stampede-author: ColorWithPalette needs --group NAME and --color C\n");
            return 2;
        }
        edit.stage = ColorWithPalette{*group, *c};
    }
    ThemeScriptable theme;
    std::string error;
    // Apply runs only when Load succeeded, and both report through the same string, so a single
    // message covers either failure.
    if (!ThemeAuthoring::Load(name, theme, &error) || !ThemeAuthoring::Apply(operation, edit, theme, &error)) {
        Log::Error(error);
        return 1;
    }
    if (!ThemeAuthoring::Save(name, theme)) return 1;
    std::printf("%s: %s\n%s", ThemeAuthoring::FileOf(name).c_str(), operation, ThemeAuthoring::Describe(theme).c_str());
    return 0;
}
// The command table stores plain function pointers that take nothing but the arguments, so each
// operation name is bound by a small function of its own.
int OnGradientColorsChanged(const Args& a) { return RunThemeOperation("OnGradientColorsChanged", a); }
int OnFogPercentageChanged(const Args& a) { return RunThemeOperation("OnFogPercentageChanged", a); }
int OnHeightFogPercentageChanged(const Args& a) { return RunThemeOperation("OnHeightFogPercentageChanged", a); }
int AddGradientVariables(const Args& a) { return RunThemeOperation("AddGradientVariables", a); }
int AddFromList(const Args& a) { return RunThemeOperation("AddFromList", a); }
int SetFogColor(const Args& a) { return RunThemeOperation("SetFogColor", a); }
// Has a name of its own because ColorWithPalette is already the type that RunThemeOperation builds
// for the staged colour.
int StageColor(const Args& a) { return RunThemeOperation("ColorWithPalette", a); }

// Loads and prints without Apply or Save, so the variant's file is not changed.
int ThemeShow(const Args& args) {
    ThemeScriptable theme;
    std::string error;
    if (!ThemeAuthoring::Load(Option(args, "--theme"), theme, &error)) {
        Log::Error(error);
        return 1;
    }
    std::fputs(ThemeAuthoring::Describe(theme).c_str(), stdout);
    return 0;
}

int PaletteEditor(const Args& args) {
    ColorPaletteEditor editor;
    // CreatePalette takes its input from the editor object, so the name and the test colour are
    // filled in before the call. White stands in when no colour is given.
    editor.createdPaletteName = Option(args, "--name");
    const auto c = ThemeAuthoring::ParseColor(Option(args, "--color", "#FFFFFF"));
    if (!c) {
        std::fprintf(stderr, "stampede-author: --color needs #RRGGBB or r,g,b\n");
        return 2;
    }
    editor.paletteTestColor = *c;
    std::string error;
    if (!ThemeAuthoring::CreatePalette(editor, &error)) {
        Log::Error("ColorPaletteEditor: " + error);
        return 1;
    }
    std::printf("%s: new variant\n", ThemeAuthoring::FileOf(editor.createdPaletteName).c_str());
    return 0;
}

// Loads a debug scene with AgentBodyScaleTester components (BodyScale by default), applies the
// scene's limb groups at the given growth to each tester's character and prints the limb scales.
int BodyScaleTest(const Args& args) {
    char* end = nullptr;
    const std::string text = Option(args, "--lerp");
    const float lerp = std::strtof(text.c_str(), &end);
    // The empty test catches a missing --lerp: strtof would return 0 for it and leave end on the
    // terminator, as if a zero had been given.
    if (text.empty() || !end || *end) {
        std::fprintf(stderr, "stampede-author: AgentBodyScaleTester needs --lerp V (0..1)\n");
        return 2;
    }
    // Declared before the scene manager and therefore destroyed after it, on the early returns
    // too.
    PhysicsWorld physics;
    SceneManager scenes;
    if (!scenes.LoadSceneList(ContentPaths::Root() + "/scenes/list.json")) return 1;
    const std::string sceneName = Option(args, "--scene", "BodyScale");
    if (!scenes.LoadSceneNow(sceneName)) return 1;
    std::vector<AgentBodyScaleTester*> testers;
    FindObjectsOfType<AgentBodyScaleTester>(testers);
    if (testers.empty()) {
        Log::Error("No AgentBodyScaleTester in the scene \"" + sceneName + "\"");
        return 1;
    }
    for (AgentBodyScaleTester* t : testers) {
        // SetScale takes no argument and gets the growth through lerpVal, so the value must be set
        // first.
        t->lerpVal = lerp;
        t->SetScale();
        ParkourAgent* agent = t->currentAgent.get();
        // A tester without a character is passed over and does not change the exit status.
        if (!agent) continue;
        std::printf("%s at %.2f:", agent->gameObject()->name.c_str(), lerp);
        // Empty limb entries are left out, and the x component alone is printed for a limb's
        // scale.
        for (const auto& limb : agent->limbTransforms)
            if (limb) std::printf(" %s %.3f", limb->gameObject()->name.c_str(), limb->localScale().x);
        std::printf("\n");
    }
    // The tester, agent and limb pointers above belong to the loaded scene, so nothing may use
    // them after this call.
    scenes.UnloadAll();
    return 0;
}

// One subcommand: name is compared exactly with the first argument, usage is printed as it stands,
// and run gets the arguments after the name. What run returns becomes the tool's exit status.
struct Command {
    const char* name;
    const char* usage;
    int (*run)(const Args&);
};

// main takes the first row whose name matches, so names must be unique. The help text lists the
// rows in this order.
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
    {"OnGradientColorsChanged",
     "OnGradientColorsChanged --theme NAME [--zero C] [--one C]  set the sky gradient, derive sky and fogs",
     OnGradientColorsChanged},
    {"OnFogPercentageChanged",
     "OnFogPercentageChanged --theme NAME [--fog-percent P]      fogColor from the gradient at P %",
     OnFogPercentageChanged},
    {"OnHeightFogPercentageChanged",
     "OnHeightFogPercentageChanged --theme NAME [--height-fog-percent P]  GroundHeightFog from the gradient",
     OnHeightFogPercentageChanged},
    {"AddGradientVariables",
     "AddGradientVariables --theme NAME                         SkyBoxLow/High from the gradient's ends",
     AddGradientVariables},
    {"ColorWithPalette",
     "ColorWithPalette --theme NAME --group G --color C         stage a group colour for AddFromList",
     StageColor},
    {"AddFromList",
     "AddFromList --theme NAME                                  move the staged colours into the variant",
     AddFromList},
    {"SetFogColor", "SetFogColor --theme NAME                                  (does nothing, as it always has)",
     SetFogColor},
    {"ColorPaletteEditor",
     "ColorPaletteEditor --name NAME --color C                  a new variant from a test colour",
     PaletteEditor},
    {"AgentBodyScaleTester",
     "AgentBodyScaleTester --lerp V [--scene NAME]               limb scales of the tuning's limb groups at V",
     BodyScaleTest},
    {"theme-show", "theme-show --theme NAME                                   print a variant's colours", ThemeShow},
};

// The caller picks the stream: standard output for help that was asked for, standard error when
// the list follows a mistake.
void Usage(FILE* out) {
    std::fprintf(out, "usage: stampede-author [--content DIR] <command> [args]\n");
    for (const auto& c : kCommands)
        std::fprintf(out, "  %s\n", c.usage);
}
} // namespace

int main(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    // --content is recognised only ahead of the command. It is erased together with its value so
    // that the command name moves to args[0] for the code below.
    if (args.size() >= 2 && args[0] == "--content") {
        ContentPaths::SetRoot(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        // Running without arguments counts as a mistake and gives status 2, while asking for help
        // gives 0.
        Usage(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    for (const auto& c : kCommands) {
        // The engine is set up only after a row has matched, so help and an unknown command start
        // nothing.
        if (args[0] != c.name) continue;
        // Relies on the root that --content may have set above, so the two must stay in this
        // order.
        Layers::LoadFromFile(ContentPaths::Root() + "/layers.json");
        // Authoring runs on the same engine as the game, headless, in a scene of its own.
        Engine engine(EngineConfig{.headless = true});
        // Declared after the engine, so it is destroyed before it.
        Scene scene("Authoring");
        // The status is held in a local because the cleanup below has to run before returning,
        // whether the command succeeded or failed.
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
