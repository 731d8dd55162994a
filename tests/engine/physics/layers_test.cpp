/*
 * Checks how loading the layer table fails, for a path that does not exist and for a folder in the
 * file's place, judging by captured log lines as well as return values.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"

using namespace stampede::engine;

namespace {
bool HasErrorWith(const LogCapture& log, const std::string& part) {
    for (auto& l : log.lines())
        if (l.level == LogLevel::Error && l.text.find(part) != std::string::npos) return true;
    return false;
}

// Without the layer table every frame asked for the same unknown masks and logged two lines each time.
TEST(LayerTableTest, AMissingTableIsReportedOnceNotEveryFrame) {
    LogCapture log;
    EXPECT_FALSE(Layers::LoadFromFile("/nonexistent/layers.json"));
    // 200 lookups, 100 per name, may log just one line per name; an unknown name adds no bits, so
    // the mask is 0.
    for (int frame = 0; frame < 100; ++frame) {
        EXPECT_EQ(LayerMask::GetMask("NoSuchLayerA"), 0);
        EXPECT_EQ(LayerMask::GetMask("NoSuchLayerB"), 0);
    }
    EXPECT_EQ(log.Count("LayerMask.GetMask: unknown layer \"NoSuchLayerA\""), 1);
    EXPECT_EQ(log.Count("LayerMask.GetMask: unknown layer \"NoSuchLayerB\""), 1);
}

TEST(LayerTableTest, AFolderInPlaceOfTheTableIsNamedAsSuch) {
    auto dir = std::filesystem::temp_directory_path() / ("stampede-layers-" + std::to_string(::getpid()));
    // Makes layers.json itself a directory; the process id in its parent's name keeps concurrent
    // test processes apart.
    std::filesystem::create_directories(dir / "layers.json");
    LogCapture log;
    EXPECT_FALSE(Layers::LoadFromFile((dir / "layers.json").string()));
    EXPECT_FALSE(Physics::LoadLayerCollisionMatrix((dir / "layers.json").string()));
    EXPECT_TRUE(HasErrorWith(log, "layers.json: is a folder, not the layer table"));
    // Still reached when a check above fails, since EXPECT_ macros record the failure and carry
    // on.
    std::filesystem::remove_all(dir);
}
} // namespace
