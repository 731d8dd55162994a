// The template and scene loader on arbitrary text: prototypes are built, copied into a running scene
// (Awake and OnEnable run on the read values) and destroyed. Instances resolve against the real content.
#include <cstddef>
#include <cstdint>

#include "engine/content/Templates.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/reflect/Reflect.h"

using namespace stampede::engine;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::SetStderr(false);
    ContentPaths::SetRoot(STAMPEDE_CONTENT_DIR);
    // Kept for the whole run: libFuzzer ends the process with exit().
    new Engine(EngineConfig{.headless = true});
    SetActiveScene(new Scene("Fuzz"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Json j = Json::parse(data, data + size, nullptr, false);
    if (j.is_discarded()) return 0;
    LoadContext ctx("fuzz.json");
    if (j.is_object() && j.contains("objects")) {
        if (GameObject* container = Templates::BuildScenePrototype(j, "Fuzz", ctx)) {
            Templates::ActivateScenePrototype(container, *ActiveScene());
            DestroyImmediate(container);
        }
    } else if (GameObject* proto = Templates::BuildPrototype(j, ctx)) {
        if (GameObject* copy = Instantiate(proto)) DestroyImmediate(copy);
        DestroyImmediate(proto);
    }
    // Whatever the scene copy left behind goes now, so inputs do not pile up.
    while (!ActiveScene()->roots().empty())
        DestroyImmediate(ActiveScene()->roots().back().get());
    FlushDestroyed();
    return 0;
}
