// The scene's end-of-frame work on a real window: it stops drawing after half
// a second without activity, an event draws again at once, and the cameras
// move by a normal frame time after the pause, never by its length.
#include "SceneFolderTest.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SceneIdleTest : public test::SceneFolderTest {};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(SceneIdleTest, StopsDrawingWhenQuietWakesOnAKeyAndMovesByOneFrameAfterThePause) {
    Scene scene(window());
    scene.beforeFirstFrame();
    Camera& camera = scene.getLeftCamera();
    ASSERT_TRUE(camera.controlled);
    const WindowEvents none;
    // The distance W covers in one frame of 1/60 s.
    const float oneFrame = camera.speed * 1e9f / 60.0f;

    // Half a second of drawn frames at up to 60 per second, then waiting.
    auto start = std::chrono::steady_clock::now();
    int drawn = 0;
    while (scene.endOfFrame(none) == FrameDecision::Draw && drawn < 200) ++drawn;
    const double quiet = secondsSince(start);
    EXPECT_GE(quiet, 0.49);
    EXPECT_LE(drawn, 33) << "more than 60 frames per second";
    EXPECT_LT(quiet, 5.0);

    // Passes without events keep waiting and move nothing.
    const glm::vec3 parked = camera.position;
    EXPECT_EQ(scene.endOfFrame(none), FrameDecision::Wait);
    EXPECT_EQ(camera.position, parked);

    // A long pause, then W: it draws at once and moves by a frame, not by the pause.
    std::this_thread::sleep_for(600ms);
    window().handleKey(GLFW_KEY_W, 25, GLFW_PRESS, 0);
    const WindowEvents key = window().pollEvents();
    ASSERT_TRUE(key.input);
    EXPECT_EQ(scene.endOfFrame(key), FrameDecision::Draw);
    // The pause lasted over 36 frames; a normal frame moves by one.
    const float firstStep = glm::length(camera.position - parked);
    EXPECT_GT(firstStep, 0.0f) << "the key must move the camera at once";
    EXPECT_LT(firstStep, 10.0f * oneFrame) << "the camera saw the pause";

    // The next drawn frame too: its time counts from the wake-up.
    const glm::vec3 afterFirst = camera.position;
    EXPECT_EQ(scene.endOfFrame(none), FrameDecision::Draw);
    const float secondStep = glm::length(camera.position - afterFirst);
    EXPECT_GE(secondStep, 0.99f * oneFrame);
    EXPECT_LT(secondStep, 10.0f * oneFrame) << "the camera saw the pause";

    // Holding the key keeps drawing long after the last event.
    start = std::chrono::steady_clock::now();
    while (secondsSince(start) < 0.8) ASSERT_EQ(scene.endOfFrame(none), FrameDecision::Draw);

    // Released: half a second later it waits again.
    window().handleKey(GLFW_KEY_W, 25, GLFW_RELEASE, 0);
    EXPECT_EQ(scene.endOfFrame(window().pollEvents()), FrameDecision::Draw);
    start = std::chrono::steady_clock::now();
    while (scene.endOfFrame(none) == FrameDecision::Draw && secondsSince(start) < 5.0) {
    }
    EXPECT_GE(secondsSince(start), 0.45);
    EXPECT_LT(secondsSince(start), 5.0);

    // Idling switched off: every pass draws, however long it stays quiet.
    scene.idleAllowed = false;
    start = std::chrono::steady_clock::now();
    while (secondsSince(start) < 0.8) ASSERT_EQ(scene.endOfFrame(none), FrameDecision::Draw);
}

} // namespace
} // namespace quorvel
