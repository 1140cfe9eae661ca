// "Colour by level": the ramp the panel's legend reads on the CPU, and the
// fragment stage's tint read back from one rendered pixel of a tessellated
// patch at known levels, with the switch on and off.

#include "gpu/Buffer.hpp"
#include "gpu/ShaderProgram.hpp"
#include "gpu/Texture.hpp"
#include "shaders/LevelColours.hpp"
#include "shaders/ShaderSources.hpp"
#include "shaders/TessellationStages.hpp"
#include "shaders/Transformations.hpp"

#include "OnePixelTarget.hpp"
#include "StageCapture.hpp"
#include "support/GlTest.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace quorvel {
namespace {

using test::GlTest;
using test::PatchVertex;

double srgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double relativeLuminance(glm::vec3 srgb) {
    return 0.2126 * srgbToLinear(srgb.r) + 0.7152 * srgbToLinear(srgb.g) + 0.0722 * srgbToLinear(srgb.b);
}

TEST(LevelColours, TheRampRunsFromViridisVioletToYellowGettingLighterAllTheWay) {
    const glm::vec3 violet = glm::vec3(68, 1, 84) / 255.0f;
    const glm::vec3 yellow = glm::vec3(253, 231, 37) / 255.0f;
    struct Case {
        float level;
        glm::vec3 expected;
    };
    const Case ends[] = {{1.0f, violet}, {0.0f, violet}, {-3.0f, violet}, {64.0f, yellow}, {500.0f, yellow},
                         {8.0f, glm::vec3(33, 145, 140) / 255.0f}}; // level 8 is the middle stop
    for (const Case& c : ends)
        EXPECT_LE(glm::distance(levelColourSrgb(c.level), c.expected), 1e-6f) << "level " << c.level;

    double previous = -1.0;
    for (float level = 1.0f; level <= 64.0f; level += 0.5f) {
        const double luminance = relativeLuminance(levelColourSrgb(level));
        EXPECT_GT(luminance, previous) << "level " << level;
        previous = luminance;
    }
}

class LevelColourTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure()) return;
        target.emplace();
        ASSERT_TRUE(target->complete());
        uniforms.emplace();
        diffuse.emplace(GL_TEXTURE_2D, GL_SRGB8_ALPHA8, 1, 1, 1, 1);
        const std::array<GLubyte, 4> texel{200, 180, 160, 255};
        diffuse->subImage(GL_RGBA, GL_UNSIGNED_BYTE, texel.data(), 0, 0, 0);
    }
    void TearDown() override { target.reset(); }

    // One pixel of a flat triangle in the plane z = 0 with normal +z, seen
    // head-on; the pixel's centre falls on (1, 2, 0), straight below the
    // light, so the tint's shading factor is exactly 1. `patchLevel` 0 draws
    // the triangle through the plain program.
    std::array<GLubyte, 4> pixel(ShaderProgram& program, int patchLevel) {
        const glm::vec3 P(1.0f, 2.0f, 0.0f);
        const std::array<PatchVertex, 3> vertices{
            PatchVertex{P + glm::vec3(-0.9f, -0.8f, 0.0f), {0, 0, 1}, glm::vec2(0.5f)},
            PatchVertex{P + glm::vec3(1.7f, -0.6f, 0.0f), {0, 0, 1}, glm::vec2(0.5f)},
            PatchVertex{P + glm::vec3(-0.5f, 1.9f, 0.0f), {0, 0, 1}, glm::vec2(0.5f)},
        };
        Transformations transformations;
        transformations.view = glm::translate(glm::mat4(1.0f), -P);
        transformations.position = P + glm::vec3(0.0f, 0.0f, 3.0f);
        TessSettings settings;
        settings.tessLevelOuter() = patchLevel;
        settings.tessLevelInner() = patchLevel;
        uniforms->upload(transformations, settings);
        diffuse->bind(0);
        glBindSampler(0, 0);
        const test::PatchInput input(vertices.data(), vertices.size());

        return target->render([&] {
            program.use();
            if (patchLevel > 0) {
                glPatchParameteri(GL_PATCH_VERTICES, 3);
                glDrawArrays(GL_PATCHES, 0, 3);
            } else {
                glDrawArrays(GL_TRIANGLES, 0, 3);
            }
        });
    }

    static ShaderProgram trianglesProgram(Surface surface) {
        const TessellationStages stages = tessellationStages(surface, PatchType::Triangles);
        ShaderProgram program;
        program.addVertexShader(stages.vertex)
            .addTessellationShaders(stages.control, stages.evaluation)
            .addFragmentShader(stages.fragment)
            .link();
        return program;
    }

    std::optional<test::OnePixelTarget> target;
    std::optional<test::UniformInput> uniforms;
    std::optional<Texture> diffuse; // a 1x1 sRGB texture
};

int difference(const std::array<GLubyte, 4>& a, const std::array<GLubyte, 4>& b) {
    int sum = 0;
    for (std::size_t i = 0; i < 3; ++i) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return sum;
}

TEST_F(LevelColourTest, SwitchedOnAFragmentShowsItsPatchsLevelOnTheRamp) {
    for (Surface surface : {Surface::Phong, Surface::PN}) {
        SCOPED_TRACE(surface == Surface::PN ? "PN" : "Phong");
        ShaderProgram program = trianglesProgram(surface);
        setColourByLevel(program.getId(), true);
        for (int level : {1, 5, 64}) {
            SCOPED_TRACE("level " + std::to_string(level));
            const glm::vec3 expected = levelColourSrgb(static_cast<float>(level));
            const std::array<GLubyte, 4> shown = pixel(program, level);
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(shown[i], std::round(255.0 * expected[static_cast<glm::length_t>(i)]), 1) << "channel " << i;
        }
        EXPECT_GT(difference(pixel(program, 1), pixel(program, 64)), 200) << "levels 1 and 64 look alike";
    }
}

// Off, the default, nothing of the level shows: every level and the plain
// program give the same lit pixel, also after the switch was on and off again.
TEST_F(LevelColourTest, SwitchedOffThePictureIsTheLitOneWhateverTheLevel) {
    ShaderProgram plain;
    plain.addVertexShader(vertexShaderPlain).addFragmentShader(fragmentShaderPhong).link();
    const std::array<GLubyte, 4> lit = pixel(plain, 0);
    EXPECT_GT(lit[0], 20);

    ShaderProgram program = trianglesProgram(Surface::Phong);
    GLint on = -1;
    glGetUniformiv(program.getId(), glGetUniformLocation(program.getId(), "colourByLevel"), &on);
    EXPECT_EQ(on, 0) << "off by default";
    for (int level : {1, 64}) EXPECT_EQ(pixel(program, level), lit) << "level " << level;
    setColourByLevel(program.getId(), true);
    EXPECT_NE(pixel(program, 1), lit);
    setColourByLevel(program.getId(), false);
    EXPECT_EQ(pixel(program, 1), lit);
}

} // namespace
} // namespace quorvel
