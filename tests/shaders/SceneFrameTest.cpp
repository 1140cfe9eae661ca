// The scene frame taken from a model's bounds: the identity for every demo
// model, a power-of-two unit near the largest half-extent and a centre on a
// multiple of it for any other box, and the identity's unit for boxes with no
// size to measure.
#include "shaders/SceneFrame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel {
namespace {

TEST(SceneFrame, TakesAUnitAndACentreFromTheBounds) {
    const float inf = std::numeric_limits<float>::infinity();
    const float lowest = std::numeric_limits<float>::lowest();
    const float highest = std::numeric_limits<float>::max();
    struct Case {
        const char* name;
        glm::vec3 min, max;
        glm::vec3 centre;
        float unit;
    };
    const Case cases[] = {
        // The shipped models, as their files bound them.
        {"torus", {-1.0f, -0.3f, -1.0f}, {1.0f, 0.3f, 1.0f}, {0, 0, 0}, 1.0f},
        {"rounded cube", {-0.8f, -0.8f, -0.8f}, {0.8f, 0.8f, 0.8f}, {0, 0, 0}, 1.0f},
        {"icosphere", {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, {0, 0, 0}, 1.0f},
        {"capsule", {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, {0, 0, 0}, 1.0f},
        {"pawn", {-0.55f, -1.0f, -0.55f}, {0.55f, 0.98f, 0.55f}, {0, 0, 0}, 1.0f},
        // The pawn times 100, moved to (500, 200, -300): half-extent 100 -> 128.
        {"pawn x100 off the origin", {445.0f, 100.0f, -355.0f}, {555.0f, 298.0f, -245.0f}, {512, 256, -256}, 128.0f},
        // Times 0.01 at (3, 1, 2): half-extent 0.01 -> 1/128.
        {"pawn x0.01 off the origin",
         {2.9945f, 0.99f, 1.9945f},
         {3.0055f, 1.0098f, 2.0055f},
         {384.0f / 128, 128.0f / 128, 256.0f / 128},
         1.0f / 128},
        // Flat along y: the largest half-extent decides.
        {"a flat box", {-3.0f, 5.0f, -2.0f}, {3.0f, 5.0f, 2.0f}, {0, 4, 0}, 4.0f},
        // Rounded on a log scale: 0.7 lies nearer 0.5 than 1, 1.45 nearer 2.
        {"half-extent 0.7, centred just left of 0", {-0.8f, 0, 0}, {0.6f, 0, 0}, {0, 0, 0}, 0.5f},
        {"half-extent 1.45", {-1.45f, 0, 0}, {1.45f, 0, 0}, {0, 0, 0}, 2.0f},
        {"a single point", {2.6f, -1.2f, 0.4f}, {2.6f, -1.2f, 0.4f}, {3, -1, 0}, 1.0f},
        // What an import that found no face leaves: min above max.
        {"no positions", {highest, highest, highest}, {lowest, lowest, lowest}, {0, 0, 0}, 1.0f},
        {"not finite", {-inf, 0, 0}, {1, 1, 1}, {0, 0, 0}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SceneFrame frame = sceneFrameOf(c.min, c.max);
        EXPECT_EQ(frame.unit, c.unit);
        EXPECT_EQ(frame.centre, c.centre);
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(std::signbit(frame.centre[i])&& frame.centre[i] == 0.0f) << "-0, axis " << i;
    }
}

TEST(SceneFrame, ScalingByAPowerOfTwoAndMovingByWholeUnitsCarriesTheFrameAlong) {
    const glm::vec3 min{-0.9f, -0.4f, -0.6f};
    const glm::vec3 max{0.7f, 0.8f, 0.5f};
    const SceneFrame base = sceneFrameOf(min, max);
    for (const float scale : {1.0f / 128, 1.0f / 2, 4.0f, 1024.0f}) {
        const glm::vec3 offset = glm::vec3(40.0f, -24.0f, 56.0f) * scale;
        const SceneFrame moved = sceneFrameOf(min * scale + offset, max * scale + offset);
        EXPECT_EQ(moved.unit, base.unit * scale) << scale;
        EXPECT_EQ(moved.centre, base.centre * scale + offset) << scale;
        EXPECT_EQ(moved.toWorld(glm::vec3(1, 2, 1)), base.toWorld(glm::vec3(1, 2, 1)) * scale + offset) << scale;
    }
}

} // namespace
} // namespace quorvel
