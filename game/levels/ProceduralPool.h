#pragma once
// The two fixed road pieces of every level: the start piece and the piece before the boss piece.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace stampede {

class ProceduralPool : public engine::Component {
public:
    static ProceduralPool* Instance();

    // Named as authored; they hide Component::Start, which this class does not use.
    engine::Ref<engine::GameObject> Start;
    engine::Ref<engine::GameObject> End;

    template <class V> void Reflect(V& v) {
        v("Start", Start);
        v("End", End);
    }

    engine::GameObject* GetStart() const { return Start.get(); }
    engine::GameObject* GetLevelEnd() const { return End.get(); }

private:
    static inline engine::Ref<ProceduralPool> _instance;
};

} // namespace stampede
