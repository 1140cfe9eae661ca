// "colour by distance" on a real context: a surface whose points lie at no
// distance and at the scale's top shows the ramp's two ends, and the legend's
// colours are the ones drawn.
#include "app/DistanceColouring.hpp"
#include "shaders/Transformations.hpp"
#include "support/GlTest.hpp"
#include "support/Pictures.hpp"

#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorvel {
namespace {

class DistanceColouringTest : public test::GlTest {};

TEST_F(DistanceColouringTest, NoDistanceIsBlueAndTheScalesTopIsRed) {
    test::OffscreenTarget target(64, 32);
    glViewport(0, 0, 64, 32);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    // Identity camera: two squares facing the eye, the left at no distance,
    // the right at the scale's top (and beyond it, which stays red).
    Transformations camera{};
    camera.view = glm::mat4(1.0f);
    camera.projection = glm::mat4(1.0f);
    Buffer block(GL_UNIFORM_BUFFER, static_cast<int32_t>(sizeof(Transformations)), nullptr, GL_DYNAMIC_STORAGE_BIT);
    block.subDataUpdate(camera, transformationsBinding);
    const auto square = [](float x0, float x1, std::vector<glm::vec3>& into) {
        for (const glm::vec2 p : {glm::vec2(x0, -1), glm::vec2(x1, -1), glm::vec2(x1, 1), glm::vec2(x0, -1),
                                  glm::vec2(x1, 1), glm::vec2(x0, 1)})
            into.emplace_back(p.x, p.y, -0.5f);
    };
    std::vector<glm::vec3> positions;
    square(-1.0f, 0.0f, positions);
    square(0.0f, 1.0f, positions);
    std::vector<float> distances(6, 0.0f);
    distances.insert(distances.end(), {0.02f, 0.02f, 0.03f, 0.02f, 0.03f, 0.02f});

    DistanceColouring colouring;
    EXPECT_TRUE(colouring.empty());
    colouring.upload(positions, distances, 0.02f);
    EXPECT_FALSE(colouring.empty());
    EXPECT_EQ(colouring.scale(), 0.02f);
    colouring.draw();

    const test::Picture picture = test::readPixels(0, 0, 64, 32);
    // The ramp's colour times one light level (the head light's, somewhere
    // between its ambient 0.35 and 1).
    const auto near = [](const unsigned char* pixel, glm::vec3 colour) {
        const int strongest = colour.r > colour.b ? 0 : 2;
        const float light = pixel[strongest] / 255.0f / colour[strongest];
        if (light < 0.34f || light > 1.01f) return false;
        for (int i = 0; i < 3; ++i)
            if (std::abs(pixel[i] / 255.0f - light * colour[i]) > 0.02f) return false;
        return true;
    };
    EXPECT_TRUE(near(picture.at(16, 16), distanceRampColour(0.0f))) << "no distance: blue";
    EXPECT_TRUE(near(picture.at(48, 16), distanceRampColour(1.0f))) << "the scale's top and beyond: red";
    EXPECT_GT(distanceRampColour(0.0f).b, 0.8f);
    EXPECT_GT(distanceRampColour(1.0f).r, 0.8f);

    // A mismatched upload is refused; an empty one draws nothing.
    EXPECT_THROW(colouring.upload(positions, {0.0f}, 1.0f), std::invalid_argument);
    colouring.upload({}, {}, 1.0f);
    EXPECT_TRUE(colouring.empty());
}

} // namespace
} // namespace quorvel
