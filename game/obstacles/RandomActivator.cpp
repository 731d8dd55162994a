/*
 * Draws one index at start and shows only that object of the list.
 */
#include "game/obstacles/RandomActivator.h"

#include "engine/math/Random.h"
#include "engine/reflect/Reflect.h"

namespace stampede {

STAMPEDE_REGISTER_COMPONENT(RandomActivator);

void RandomActivator::Start() {
    if (randomizedChildObjects.empty()) return;
    const int k = engine::Random::Range(0, int(randomizedChildObjects.size()));
    // Empty slots are skipped; if the draw lands on one, every listed object is hidden.
    for (size_t i = 0; i < randomizedChildObjects.size(); ++i)
        if (engine::GameObject* go = randomizedChildObjects[i].get()) go->SetActive(int(i) == k);
}

} // namespace stampede
