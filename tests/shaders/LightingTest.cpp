// The fragment stage lights one fragment, rendered through the plain program
// into a 1x1 sRGB framebuffer, and the read-back pixel is compared with the
// lighting formula evaluated on the CPU.

#include "gpu/Buffer.hpp"
#include "gpu/ShaderProgram.hpp"
#include "gpu/Texture.hpp"
#include "shaders/ShaderSources.hpp"
#include "shaders/Transformations.hpp"

#include "OnePixelTarget.hpp"
#include "StageCapture.hpp"
#include "support/GlTest.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace quorvel {
namespace {

using test::GlTest;
using test::PatchVertex;

double srgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double linearToSrgb(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }

const glm::dvec3 lightPosition{1.0, 2.0, 1.0};
const glm::dvec3 lightColour{0.5, 0.3, 0.1};

// The point light with its attenuation, the specular term and the ambient
// floor, in linear colour.
glm::dvec3 expectedLinear(glm::dvec3 P, glm::dvec3 normal, glm::dvec3 eye, glm::dvec3 objectColour) {
    const glm::dvec3 N = glm::normalize(normal);
    const glm::dvec3 V = glm::normalize(eye - P);
    const glm::dvec3 L = glm::normalize(lightPosition - P);
    const glm::dvec3 R = 2.0 * glm::dot(N, L) * N - L;
    const glm::dvec3 diffuse = objectColour * lightColour * std::max(glm::dot(N, L), 0.0);
    const glm::dvec3 specular = lightColour * std::pow(std::max(glm::dot(V, R), 0.0), 32.0) * 0.5;
    const double d = glm::length(lightPosition - P);
    const double attenuation = 1.0 / (1.0 + 0.1 * d + 0.1 * d * d);
    return attenuation * (diffuse + specular) + 0.1 * objectColour;
}

std::array<int, 3> toSrgbBytes(glm::dvec3 linear) {
    std::array<int, 3> bytes{};
    for (int i = 0; i < 3; ++i)
        bytes[static_cast<std::size_t>(i)] =
            static_cast<int>(std::lround(255.0 * linearToSrgb(std::clamp(linear[i], 0.0, 1.0))));
    return bytes;
}

class LightingTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure()) return;
        target.emplace();
        ASSERT_TRUE(target->complete());
        ASSERT_EQ(target->encoding(), GL_SRGB);
        program.emplace();
        program->addVertexShader(vertexShaderPlain).addFragmentShader(fragmentShaderPhong).link();
    }
    void TearDown() override { target.reset(); }

    // Renders one fragment at model-space point P with the given normal, seen
    // from `eye`, textured with a 1x1 sRGB texture of the given colour.
    std::array<GLubyte, 4> shade(glm::vec3 P, glm::vec3 normal, glm::vec3 eye, std::array<GLubyte, 4> texel) {
        Texture diffuse(GL_TEXTURE_2D, GL_SRGB8_ALPHA8, 1, 1, 1, 1);
        diffuse.subImage(GL_RGBA, GL_UNSIGNED_BYTE, texel.data(), 0, 0, 0);
        diffuse.bind(0);
        glBindSampler(0, 0);

        // A small triangle around P in its xy plane, projected so that the one
        // pixel's centre falls exactly on P. Every vertex has the same normal
        // and texture coordinate.
        constexpr float size = 1e-3f;
        const std::array<PatchVertex, 3> vertices{
            PatchVertex{P + glm::vec3(-size, -size, 0.0f), normal, glm::vec2(0.5f)},
            PatchVertex{P + glm::vec3(3.0f * size, -size, 0.0f), normal, glm::vec2(0.5f)},
            PatchVertex{P + glm::vec3(-size, 3.0f * size, 0.0f), normal, glm::vec2(0.5f)},
        };
        Transformations transformations;
        transformations.view = glm::translate(glm::mat4(1.0f), -P);
        transformations.projection = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / size, 1.0f / size, 1.0f));
        transformations.position = eye;
        Buffer uniforms(GL_UNIFORM_BUFFER, sizeof(Transformations), nullptr, GL_DYNAMIC_STORAGE_BIT);
        uniforms.subDataUpdate(transformations, transformationsBinding);

        const test::PatchInput input(vertices.data(), vertices.size());

        return target->render([&] {
            program->use();
            glDrawArrays(GL_TRIANGLES, 0, 3);
        });
    }

    std::optional<ShaderProgram> program; // made in SetUp, once the shared context exists
    std::optional<test::OnePixelTarget> target;
};

TEST_F(LightingTest, ARenderedFragmentMatchesTheLightingFormula) {
    const glm::vec3 towardsLightFromOrigin = glm::normalize(glm::vec3(lightPosition));
    struct Case {
        const char* name;
        glm::vec3 P;
        glm::vec3 normal;
        glm::vec3 eye;
        std::array<GLubyte, 4> texel;
        // A value worked out by hand, where the case has one.
        std::optional<glm::dvec3> landmark = std::nullopt;
    };
    const Case cases[] = {
        {"facing the light", {0.2f, 0.1f, -0.3f}, {0.8f, 2.0f, 1.2f}, {-3.0f, 0.5f, 2.0f}, {200, 180, 160, 255}},
        {"short normal shades like its direction",
         {0.2f, 0.1f, -0.3f},
         {0.16f, 0.4f, 0.24f},
         {-3.0f, 0.5f, 2.0f},
         {200, 180, 160, 255}},
        // With N = -L the reflection points at the light; an eye behind P sees
        // nothing of it, so only the ambient floor is left.
        {"facing away: ambient floor",
         {0.0f, 0.0f, 0.0f},
         -towardsLightFromOrigin,
         -3.0f * towardsLightFromOrigin,
         {200, 180, 160, 255}},
        // The specular term is not suppressed for a surface facing away.
        {"facing away, eye on the reflection",
         {0.0f, 0.0f, 0.0f},
         -towardsLightFromOrigin,
         2.5f * towardsLightFromOrigin,
         {200, 180, 160, 255}},
        {"specular highlight", {1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 3.0f, 1.0f}, {128, 64, 32, 255}},
        {"near the highlight", {1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.3f, 3.0f, 1.0f}, {128, 64, 32, 255}},
        // Attenuation 1/12; white, N = L = R = V: (1/12) x 1.5 x light colour + 0.1.
        {"ten units below the light",
         {1.0f, -8.0f, 1.0f},
         {0.0f, 1.0f, 0.0f},
         {1.0f, -5.0f, 1.0f},
         {255, 255, 255, 255},
         glm::dvec3(0.1625, 0.1375, 0.1125)},
        {"white texture, facing away",
         {0.0f, 0.0f, 0.0f},
         -towardsLightFromOrigin,
         -3.0f * towardsLightFromOrigin,
         {255, 255, 255, 0},
         glm::dvec3(0.1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::dvec3 objectColour{srgbToLinear(c.texel[0] / 255.0), srgbToLinear(c.texel[1] / 255.0),
                                      srgbToLinear(c.texel[2] / 255.0)};
        const glm::dvec3 linear =
            expectedLinear(glm::dvec3(c.P), glm::dvec3(c.normal), glm::dvec3(c.eye), objectColour);
        if (c.landmark) {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(linear[i], (*c.landmark)[i], 1e-6) << "reference, channel " << i;
        }
        const std::array<int, 3> expected = toSrgbBytes(linear);
        const std::array<GLubyte, 4> pixel = shade(c.P, c.normal, c.eye, c.texel);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pixel[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], 1)
                << "channel " << i << " (linear " << linear[i] << ")";
        EXPECT_EQ(pixel[3], 255) << "alpha is always 1, whatever the texture's";
    }
}

} // namespace
} // namespace quorvel
