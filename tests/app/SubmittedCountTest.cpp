// Patches and triangles the statistics report as submitted, for the shipped
// pawn as the viewer imports it.
#include "app/Statistics.hpp"

#include "model_loading/ObjImport.hpp"

#include "support/GlTest.hpp"

#include <string>

namespace quorvel {
namespace {

using test::GlTest;

class SubmittedCountTest : public GlTest {};

TEST_F(SubmittedCountTest, PatchesOrTrianglesFollowTheSettings) {
    const std::string folder = std::string(MARROWLIGHT_SOURCE_DIR) + "/models/";
    const Model triangles = loadObjModel(folder + "triangulated/05_pawn/pawn.obj", true);
    const Model quads = loadObjModel(folder + "quads/05_pawn/pawn.obj", false);

    struct Case {
        const char* name;
        const Model& model;
        bool tessellation;
        int32_t patchType;
        uint64_t submitted;
    };
    const Case cases[] = {
        {"triangle patches", triangles, true, 0, 288},
        {"plain triangles", triangles, false, 0, 288},
        {"plain triangles, quad patches chosen", triangles, false, 1, 288},
        {"quad patches", quads, true, 1, 144},
    };
    for (const Case& c : cases) {
        TessSettings settings;
        settings.tessellationShader() = c.tessellation;
        settings.patchType() = static_cast<PatchType>(c.patchType);
        EXPECT_EQ(submittedPrimitives(c.model, settings), c.submitted) << c.name;
    }
}

} // namespace
} // namespace quorvel
