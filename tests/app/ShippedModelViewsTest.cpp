// The two views drawing the shipped models on a real context: with "cull
// hidden patches" on, every pose gives the same pixels as with it off; with
// the guard, a level-64 setting is drawn capped from its first frame and
// without it at its full count; every program emits the closed models' faces
// with the winding the plain drawing gives them, so that back-face culling
// removes only hidden triangles.
#include "app/LevelGuard.hpp"
#include "app/Shell.hpp"
#include "app/ViewRecords.hpp"
#include "app/ViewRenderer.hpp"
#include "app/ViewerState.hpp"
#include "shaders/TessellationStages.hpp"
#include "gpu/GlName.hpp"
#include "support/GlTest.hpp"
#include "support/Pictures.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::FailurePictures;
using test::GlTest;
using test::Picture;

constexpr int32_t frameWidth = 480;
constexpr int32_t frameHeight = 360;

// Pixels of the model: those not cleared to the sky, whose blue is full.
std::size_t modelPixels(const Picture& picture) {
    const std::vector<uint8_t>& rgba = picture.pixels;
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) count += rgba[i + 2] != 255 ? 1 : 0;
    return count;
}

// Pixels of `picture` that differ from `reference`, counted apart on the
// outline of the model (a model pixel of `reference` next to a sky pixel) and
// inside it.
struct Differences {
    std::size_t inside = 0;
    std::size_t onOutline = 0;
};
Differences differingPixels(const Picture& pictureRead, const Picture& referenceRead) {
    const std::vector<uint8_t>& picture = pictureRead.pixels;
    const std::vector<uint8_t>& reference = referenceRead.pixels;
    const auto sky = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= frameWidth || y >= frameHeight) return false;
        return reference[static_cast<std::size_t>((y * frameWidth + x) * 4 + 2)] == 255;
    };
    Differences differences;
    for (int32_t y = 0; y < frameHeight; ++y) {
        for (int32_t x = 0; x < frameWidth; ++x) {
            const auto at = static_cast<std::size_t>((y * frameWidth + x) * 4);
            if (std::equal(&picture[at], &picture[at + 4], &reference[at])) continue;
            bool outline = false;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) outline = outline || sky(x + dx, y + dy);
            ++(outline ? differences.onOutline : differences.inside);
        }
    }
    return differences;
}

std::size_t differingBytes(const Picture& pictureA, const Picture& pictureB) {
    const std::vector<uint8_t>& a = pictureA.pixels;
    const std::vector<uint8_t>& b = pictureB.pixels;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i] ? 1 : 0;
    return count;
}


class ShippedModelViewsTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        gl.emplace();
        const fs::path models = fs::path(MARROWLIGHT_SOURCE_DIR) / "models";
        for (const char* name : {"01_torus", "02_rounded_cube", "03_icosphere", "04_capsule", "05_pawn"}) {
            for (const auto& file : fs::directory_iterator(models / "triangulated" / name))
                if (file.path().extension() == ".obj") triangles.emplace_back(file.path(), true);
            if (!fs::exists(models / "quads" / name)) continue;
            for (const auto& file : fs::directory_iterator(models / "quads" / name))
                if (file.path().extension() == ".obj") quads.emplace_back(file.path(), false);
        }
    }
    void TearDown() override {
        if (!gl) return;
        triangles.clear();
        quads.clear();
        leftCamera.reset();
        rightCamera.reset();
        gl.reset();
    }

    // Cameras framing the selected triangle model from the viewer's start pose,
    // then turned by `yaw` and moved by `offset`.
    void placeCameras(float yaw, glm::vec3 offset) {
        const Model& model = triangles[static_cast<std::size_t>(state.selectedModel)].getModel();
        const float aspect = static_cast<float>(gl->leftViewport.width) / static_cast<float>(gl->leftViewport.height);
        leftCamera.emplace(aspect, model.boundsMin, model.boundsMax, timer, true);
        rightCamera.emplace(aspect, model.boundsMin, model.boundsMax, timer, false);
        for (Camera* camera : {&*leftCamera, &*rightCamera}) {
            applyStartPose(*camera);
            camera->position += offset;
            camera->turn(yaw, 0.0f);
            camera->update();
        }
        rightCamera->position += glm::vec3(0.0f, 1.0f, 1.0f);
        rightCamera->turn(0.3f, -0.1f);
        rightCamera->update();
    }

    // Cameras framing the selected triangle model, the left one from the start
    // pose's direction, the right one from 50 degrees above it.
    void frameCameras() {
        const Model& model = triangles[static_cast<std::size_t>(state.selectedModel)].getModel();
        const float aspect = static_cast<float>(gl->leftViewport.width) / static_cast<float>(gl->leftViewport.height);
        leftCamera.emplace(aspect, model.boundsMin, model.boundsMax, timer, true);
        rightCamera.emplace(aspect, model.boundsMin, model.boundsMax, timer, false);
        Camera& right = *rightCamera;
        const glm::mat4 raise = glm::rotate(glm::mat4(1.0f), glm::radians(50.0f), right.rightVector());
        right.position = right.target + glm::vec3(raise * glm::vec4(right.position - right.target, 0.0f));
        right.front = glm::normalize(right.target - right.position);
        leftCamera->update();
        rightCamera->update();
    }

    // Draws both views into the framebuffer and returns the primitives generated.
    GLuint64 draw(LevelGuard* guard = nullptr, const PipelineState& pipelineState = PipelineState{}) {
        useSkyClearColour();
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ModelEntry* shown = shownModel(settings, state.selectedModel, triangles, quads);
        gl->renderer.setPipelineState(pipelineState);
        gl->renderer.drawViews(ViewFrame{*leftCamera, *rightCamera, gl->leftViewport, gl->rightViewport, settings,
                                         shown != nullptr ? &shown->getModel() : nullptr, SceneFrame{}, guard});
        // The views count their own primitives.
        QueryRing& queries = gl->renderer.queries();
        queries.finish();
        return queries.latest(TessSettings::left).primitivesGenerated +
               queries.latest(TessSettings::right).primitivesGenerated;
    }

    struct GlObjects {
        Viewport leftViewport{frameWidth, frameHeight, 0.0f, 0.0f, 0.5f, 1.0f};
        Viewport rightViewport{frameWidth, frameHeight, 0.5f, 0.0f, 1.0f, 1.0f};
        ViewRenderer renderer;
        test::OffscreenTarget target{frameWidth, frameHeight, GL_RGBA8, true};
    };

    std::optional<GlObjects> gl;
    ModelList triangles, quads;
    TessSettings settings;
    ViewerState state;
    FrameTimer timer;
    std::optional<Camera> leftCamera;
    std::optional<Camera> rightCamera;
};

TEST_F(ShippedModelViewsTest, CullingHiddenPatchesChangesNoPixel) {
    ASSERT_TRUE(gl->target.complete());
    ASSERT_EQ(triangles.size(), 5u);
    struct Pose {
        const char* name;
        float yaw;
        glm::vec3 offset;
    };
    const Pose poses[] = {
        {"start pose", 0.0f, glm::vec3(0.0f)},
        {"turned so the model sits near the edge", 0.02f, glm::vec3(0.0f)},
        {"close up", 0.0f, glm::vec3(-2.0f, 0.3f, 2.2f)},
        {"from the other side, higher", 3.14f, glm::vec3(-7.0f, 0.8f, 0.0f)},
    };
    struct Setting {
        const char* name;
        int32_t patchType;
        int32_t level;
        float alpha;
        bool wireframeRight;
    };
    const Setting variants[] = {
        {"triangles, defaults", 0, 1, 0.45f, true},
        {"triangles, level 5, full Phong", 0, 5, 0.0f, false},
        {"quads, level 4", 1, 4, 0.45f, true},
    };
    GLuint64 allUnculled = 0;
    GLuint64 allCulled = 0;
    for (std::size_t model = 0; model < triangles.size(); ++model) {
        state.selectedModel = static_cast<int32_t>(model);
        for (const Setting& variant : variants) {
            for (const Pose& pose : poses) {
                settings = TessSettings{};
                settings.patchType() = static_cast<PatchType>(variant.patchType);
                ModelEntry* drawn = shownModel(settings, state.selectedModel, triangles, quads);
                SCOPED_TRACE(drawn->getName() + ", " + variant.name + ", " + pose.name);
                settings.tessLevelOuter() = settings.tessLevelInner() = variant.level;
                settings.alpha() = variant.alpha;
                settings.view(TessSettings::right).wireframe = variant.wireframeRight;
                placeCameras(pose.yaw, pose.offset);

                const GLuint64 unculledCount = draw();
                const Picture unculled = gl->target.pixels();
                settings.cullHiddenPatches() = true;
                const GLuint64 culledCount = draw();
                const Picture culled = gl->target.pixels();
                FailurePictures pictures(drawn->getName() + "-" + variant.name + "-" + pose.name);
                pictures.add("culled", culled, unculled);
                EXPECT_LE(culledCount, unculledCount);
                allUnculled += unculledCount;
                allCulled += culledCount;
                EXPECT_GT(modelPixels(culled), 0u) << "the model is in the picture";
                EXPECT_EQ(differingBytes(culled, unculled), 0u);
            }
        }
    }
    // The comparison means something only where patches were discarded.
    EXPECT_LT(allCulled, allUnculled * 7 / 10) << allCulled << " of " << allUnculled;
}

// The models store their faces counter-clockwise seen from outside, and the
// plain drawing keeps that winding; a tessellation program that emitted the
// other winding would lose every visible triangle to back-face culling (and
// show the inside of the far side instead).
TEST_F(ShippedModelViewsTest, BackFaceCullingChangesNoPixelOfAClosedModelThroughAnyProgram) {
    ASSERT_TRUE(gl->target.complete());
    ASSERT_EQ(triangles.size(), 5u);
    struct Case {
        int32_t model; // position in the lists: the torus is first in both, the icosphere third
        const char* program;
        bool tessellation;
        int32_t patchType;
        Surface surface;
    };
    const Case cases[] = {
        {2, "plain", false, 0, Surface::Phong},
        {2, "Phong triangles", true, 0, Surface::Phong},
        {2, "PN triangles", true, 0, Surface::PN},
        {0, "plain", false, 0, Surface::Phong},
        {0, "Phong triangles", true, 0, Surface::Phong},
        {0, "PN triangles", true, 0, Surface::PN},
        {0, "Phong quads", true, 1, Surface::Phong},
        {0, "PN quads", true, 1, Surface::PN},
    };
    PipelineState backFacesCulled;
    backFacesCulled.cullFace = true;
    backFacesCulled.cullFaceMode = GL_BACK;
    backFacesCulled.frontFace = GL_CCW;
    for (const Case& c : cases) {
        state.selectedModel = c.model;
        settings = TessSettings{};
        settings.tessellationShader() = c.tessellation;
        settings.patchType() = static_cast<PatchType>(c.patchType);
        settings.tessLevelOuter() = settings.tessLevelInner() = 4;
        settings.alpha() = 0.0f;
        for (const std::size_t view : {TessSettings::left, TessSettings::right}) settings.view(view).surface = c.surface;
        ModelEntry* drawn = shownModel(settings, state.selectedModel, triangles, quads);
        SCOPED_TRACE(drawn->getName() + ", " + c.program);
        frameCameras();

        // Culled first, so that the context is left without culling for the
        // tests that follow.
        draw(nullptr, backFacesCulled);
        const Picture culled = gl->target.pixels();
        draw();
        const Picture unculled = gl->target.pixels();
        FailurePictures pictures(drawn->getName() + "-" + c.program);
        pictures.add("culled", culled, unculled);
        EXPECT_GT(modelPixels(unculled), 20000u) << "the model fills much of the picture";
        // Along the outline the near and far sides meet at depths equal up to
        // rounding, and without culling a far-side fragment may win a pixel
        // there (seen: one pixel in some of these pictures).
        const Differences differences = differingPixels(culled, unculled);
        EXPECT_EQ(differences.inside, 0u);
        EXPECT_LE(differences.onOutline, 4u);
    }
}

TEST_F(ShippedModelViewsTest, TheGuardDrawsLevel64CappedFromTheFirstFrameAndLetsGoWhenSwitchedOff) {
    state.selectedModel = 4; // the pawn: 288 triangle patches
    ASSERT_EQ(triangles[4].getName().find("pawn") != std::string::npos, true);
    placeCameras(0.0f, glm::vec3(0.0f));
    LevelGuard guard;

    settings.tessLevelOuter() = settings.tessLevelInner() = 64;
    // 576 patches at the start estimate: capped at 9, 121 triangles each.
    EXPECT_EQ(draw(&guard), 576u * 121u);
    EXPECT_EQ(guard.statusText(), "levels capped at 9 to stay interactive");
    EXPECT_EQ(settings.uniforms().tessLevelOuter, 64) << "the panel's value stays";

    // Level 16 (249,408 primitives, over a second at the start estimate) is
    // capped too; switched off, the guard lets the full count through.
    settings.tessLevelOuter() = settings.tessLevelInner() = 16;
    EXPECT_EQ(draw(&guard), 576u * 121u);
    guard.enabled() = false;
    EXPECT_EQ(draw(&guard), 249408u);
    EXPECT_EQ(guard.statusText(), "");
}

} // namespace
} // namespace quorvel
