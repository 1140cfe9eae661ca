// Reading back the refined surface a view draws: as many triangles as the
// view counts, the surface linear in alpha (what the search for the best
// alpha relies on), and the model's own faces without tessellation.
#include "app/SurfaceCapture.hpp"
#include "app/ViewRenderer.hpp"
#include "model_loading/ModelList.hpp"
#include "support/GlTest.hpp"
#include "support/TorusObj.hpp"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>
#include <string>

namespace quorvel {
namespace {

class SurfaceCaptureTest : public test::GlTest {
protected:
    static std::string shipped(const char* relative) { return std::string(MARROWLIGHT_SOURCE_DIR) + "/models/" + relative; }

    // Draws the two views of `model` and returns the left view's primitives.
    uint64_t drawViews(ViewRenderer& renderer, Model& model, const TessSettings& settings) {
        const Viewport left(window(), 0.0f, 0.5f, 0.5f, 1.0f), right(window(), 0.5f, 0.5f, 1.0f, 1.0f);
        renderer.drawViews(ViewFrame{camera, camera, left, right, settings, &model});
        renderer.queries().finish();
        return renderer.queries().latest(TessSettings::left).primitivesGenerated;
    }

    FrameTimer timer;
    Camera camera{1.0f, glm::vec3(-1), glm::vec3(1), timer, true};
};

struct Case {
    const char* name;
    const char* model;
    bool triangulate;
    Surface surface;
    int32_t outer, inner;
    bool watertight;
};

const Case cases[] = {
    {"icosphere, Phong, level 3", "triangulated/03_icosphere/icosphere.obj", true, Surface::Phong, 3, 3, true},
    {"icosphere, PN, level 2", "triangulated/03_icosphere/icosphere.obj", true, Surface::PN, 2, 2, true},
    {"rounded cube, Phong, hard edges", "triangulated/02_rounded_cube/rounded_cube.obj", true, Surface::Phong, 3, 2, true},
    {"pawn quads, Phong, level 2", "quads/05_pawn/pawn.obj", false, Surface::Phong, 2, 2, true},
    {"pawn quads, PN, level 3, not watertight", "quads/05_pawn/pawn.obj", false, Surface::PN, 3, 3, false},
};

TEST_F(SurfaceCaptureTest, CapturesWhatTheLeftViewDrawsAndTheSurfaceIsLinearInAlpha) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelEntry entry(shipped(c.model), c.triangulate);
        TessSettings settings;
        settings.patchType() = c.triangulate ? PatchType::Triangles : PatchType::Quads;
        settings.view(TessSettings::left).surface = c.surface;
        settings.tessLevelOuter() = c.outer;
        settings.tessLevelInner() = c.inner;
        settings.setWatertight(c.watertight);
        settings.alpha() = 0.45f;
        ViewRenderer renderer;
        const uint64_t drawn = drawViews(renderer, entry.getModel(), settings);

        SurfaceCapture capture;
        TessUniforms record = renderer.uploadedSettings(TessSettings::left);
        const Transformations& cameraBlock = renderer.uploaded(TessSettings::left);
        const CapturedSurface middle = capture.capture(entry.getModel(), settings, c.surface, record, cameraBlock);
        EXPECT_EQ(middle.triangles, drawn) << "the same triangles as the view counted";
        ASSERT_GT(middle.triangles, 0u);
        EXPECT_EQ(middle.runs.size(), entry.getModel().meshes.size());

        record.alpha = 0.0f;
        const std::vector<glm::vec3> curved =
            capture.capture(entry.getModel(), settings, c.surface, record, cameraBlock).positions();
        record.alpha = 1.0f;
        const std::vector<glm::vec3> flat =
            capture.capture(entry.getModel(), settings, c.surface, record, cameraBlock).positions();
        const std::vector<glm::vec3> between = middle.positions();
        ASSERT_EQ(curved.size(), between.size());
        ASSERT_EQ(flat.size(), between.size());
        float worst = 0.0f;
        for (std::size_t i = 0; i < between.size(); ++i)
            worst = std::max(worst, glm::length(between[i] - (curved[i] + 0.45f * (flat[i] - curved[i]))));
        EXPECT_LT(worst, 1e-5f) << "the surface at 0.45 is the blend of those at 0 and 1";
        float bulge = 0.0f;
        for (std::size_t i = 0; i < between.size(); ++i) bulge = std::max(bulge, glm::length(flat[i] - curved[i]));
        EXPECT_GT(bulge, 1e-3f) << "the curved and the flat surface differ, or the test shows nothing";
    }
}

TEST_F(SurfaceCaptureTest, ALargeSurfaceIsCapturedWholeAndOnTheModel) {
    // A torus of many patches at level 6: about a hundred thousand
    // triangles, captured a range of patches at a time. Every point stays in
    // the torus's tube (major radius 1, minor 0.35), and none is lost or
    // repeated between the ranges.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("capture-torus-" + std::to_string(::getpid()) + ".obj")).string();
    test::writeTorusObj(path, 64, 24);
    ModelEntry entry(path, true);
    std::filesystem::remove(path);
    TessSettings settings;
    settings.tessLevelOuter() = 6;
    settings.tessLevelInner() = 6;
    settings.alpha() = 0.0f;
    ViewRenderer renderer;
    const uint64_t drawn = drawViews(renderer, entry.getModel(), settings);
    SurfaceCapture capture;
    const CapturedSurface surface = capture.capture(entry.getModel(), settings, Surface::Phong,
                                                    renderer.uploadedSettings(0), renderer.uploaded(0));
    EXPECT_EQ(surface.triangles, drawn);
    ASSERT_GT(surface.triangles, 100000u);
    float worst = 0.0f;
    for (const glm::vec3& p : surface.positions()) {
        const glm::vec2 ring(p.x, p.z);
        const float fromTube = std::abs(glm::length(glm::vec2(glm::length(ring) - 1.0f, p.y)) - 0.35f);
        worst = std::max(worst, fromTube);
    }
    EXPECT_LT(worst, 0.05f) << "points off the tube";
}

TEST_F(SurfaceCaptureTest, WithoutTessellationTheSurfaceIsTheModelsOwnFaces) {
    ModelEntry entry(shipped("triangulated/03_icosphere/icosphere.obj"), true);
    TessSettings settings;
    settings.tessellationShader() = false;
    ViewRenderer renderer;
    const uint64_t drawn = drawViews(renderer, entry.getModel(), settings);
    SurfaceCapture capture;
    const CapturedSurface faces = capture.capture(entry.getModel(), settings, Surface::Phong,
                                                  renderer.uploadedSettings(0), renderer.uploaded(0));
    EXPECT_EQ(faces.triangles, drawn);
    std::size_t vertices = 0;
    for (const Mesh& mesh : entry.getModel().meshes) vertices += static_cast<std::size_t>(mesh.vertexCount());
    EXPECT_EQ(faces.triangles * 3, vertices);
}

} // namespace
} // namespace quorvel
