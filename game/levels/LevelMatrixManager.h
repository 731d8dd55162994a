#pragma once
// The description the matrix is generated from: per level slot, which generator entries go where.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "game/levels/LevelMatrixEntries.h"

namespace stampede {

// One generated level slot: up to seven ordinary elements and the boss element.
struct LevelElementHolder {
    std::shared_ptr<ILevelGeneratorEntry> element0, element1, element2, element3, element4, element5,
        element6, elementBoss;
    // The non-empty elements in order 0..6, boss; rebuilt before each generation.
    std::vector<std::shared_ptr<ILevelGeneratorEntry>> entries;

    void ClearIndices();
    void RebuildEntries();
    std::shared_ptr<ILevelGeneratorEntry>& ElementAt(int i); // 0..6, 7 = boss

    engine::Color GetColor0() { return ColorOf(element0); }
    engine::Color GetColor1() { return ColorOf(element1); }
    engine::Color GetColor2() { return ColorOf(element2); }
    engine::Color GetColor3() { return ColorOf(element3); }
    engine::Color GetColor4() { return ColorOf(element4); }
    engine::Color GetColor5() { return ColorOf(element5); }
    engine::Color GetColor6() { return ColorOf(element6); }
    engine::Color GetColorBoss() { return ColorOf(elementBoss); }

    template <class V> void Reflect(V& v) {
        v("element0", element0);
        v("element1", element1);
        v("element2", element2);
        v("element3", element3);
        v("element4", element4);
        v("element5", element5);
        v("element6", element6);
        v("elementBoss", elementBoss);
    }

private:
    static engine::Color ColorOf(const std::shared_ptr<ILevelGeneratorEntry>& e) {
        return e ? e->GetColor() : engine::Color::grey;
    }
};

class LevelMatrixManager : public engine::Component {
public:
    static LevelMatrixManager* Instance();

    std::vector<LevelElementHolder> holders;

    template <class V> void Reflect(V& v) { v("holders", holders); }

    // One list of containers per non-empty holder and repeat, in order.
    std::vector<std::vector<LevelTemplateContainer>> GetTemplatesList(int repeatTime);
    void SetLevelElementHolders();

private:
    static inline engine::Ref<LevelMatrixManager> _instance;
};

} // namespace stampede
