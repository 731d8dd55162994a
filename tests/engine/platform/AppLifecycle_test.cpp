/*
 * Checks that pause and resume calls reach the registered listeners in the order of registration,
 * and that the list may change between calls or during one. The list belongs to the process and
 * not to an object, so the fixture empties it before and after each test.
 */
#include "engine/platform/AppLifecycle.h"

#include <gtest/gtest.h>

#include <vector>

namespace stampede::engine {
namespace {

class AppLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { AppLifecycle::ClearListeners(); }
    void TearDown() override { AppLifecycle::ClearListeners(); }
};

TEST_F(AppLifecycleTest, EveryListenerHearsEveryPauseInOrder) {
    std::vector<std::string> heard;
    AppLifecycle::AddPauseListener([&](bool p) { heard.push_back(p ? "a:pause" : "a:resume"); });
    int b = AppLifecycle::AddPauseListener([&](bool p) { heard.push_back(p ? "b:pause" : "b:resume"); });
    AppLifecycle::OnApplicationPause(true);
    EXPECT_TRUE(AppLifecycle::IsPaused());
    // A repeated pause is not filtered out: both listeners hear it again, which makes four entries
    // before b is removed.
    AppLifecycle::OnApplicationPause(true); // minimised, then quit
    AppLifecycle::RemovePauseListener(b);
    AppLifecycle::OnApplicationPause(false);
    EXPECT_FALSE(AppLifecycle::IsPaused());
    EXPECT_EQ(heard, (std::vector<std::string>{"a:pause", "b:pause", "a:pause", "b:pause", "a:resume"}));
}

TEST_F(AppLifecycleTest, ListenersMayChangeTheListWhileBeingCalled) {
    int calls = 0, lateCalls = 0;
    // Declared ahead of the lambda, which reads it by reference: the id exists only once
    // AddPauseListener has returned.
    int self = 0;
    self = AppLifecycle::AddPauseListener([&](bool) {
        ++calls;
        AppLifecycle::RemovePauseListener(self);
        AppLifecycle::AddPauseListener([&](bool) { ++lateCalls; });
    });
    AppLifecycle::OnApplicationPause(true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lateCalls, 0); // added during the call: hears the next one
    AppLifecycle::OnApplicationPause(false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lateCalls, 1);
}

} // namespace
} // namespace stampede::engine
