// A model over the guard's budget even at level 1, in a scene on a real
// window: drawn as its simplified stand-in from its first frame, named so on
// the panel's line, counted as drawn, and drawn itself with the guard off.
#include "app/Statistics.hpp"

#include "SceneFolderTest.hpp"
#include "support/TorusObj.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quorvel {
namespace {

class SceneStandInTest : public test::SceneFolderTest {
protected:
    void SetUp() override {
        SceneFolderTest::SetUp();
        std::filesystem::create_directories(folder / "dropped");
        // 1,536 quads, 3,072 triangles: 6,144 primitives over both views at level 1.
        test::writeTorusObj(folder / "dropped" / "torus.obj", 48, 32);
    }

    // The primitives both views generated in the last frame drawn.
    static uint64_t primitivesDrawn(Scene& scene) {
        QueryRing& queries = scene.getQueries();
        queries.finish();
        return queries.latest(0).primitivesGenerated + queries.latest(1).primitivesGenerated;
    }
};

TEST_F(SceneStandInTest, AModelOverTheBudgetIsDrawnAsItsStandInFromItsFirstFrame) {
    struct Case {
        const char* name;
        PatchType patchType;
    };
    for (const Case& c : {Case{"triangle model", PatchType::Triangles}, Case{"quad model", PatchType::Quads}}) {
        SCOPED_TRACE(c.name);
        Scene scene(window());
        scene.getSettings().patchType() = c.patchType;
        scene.beforeFirstFrame();
        // As if measured at 50 us per primitive: 5,000 primitives fit the
        // budget, the torus's 6,144 at level 1 do not.
        scene.getGuard().recordFrame(1000.0, 20000);
        scene.importDroppedPaths({(folder / "dropped" / "torus.obj").string()});
        ModelList& list = c.patchType == PatchType::Quads ? scene.getQuadModels() : scene.getTriangleModels();
        ModelEntry& torus = list.back();
        const uint64_t originalPrimitives = 2 * 3072;

        // Frames before the copy is ready draw nothing of the model.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            scene.drawFrame();
            if (!scene.waitingForStandIn()) break;
            EXPECT_EQ(primitivesDrawn(scene), 0u);
            EXPECT_EQ(scene.getGuard().statusText(), standInPendingText());
        } while (std::chrono::steady_clock::now() < deadline);
        ASSERT_FALSE(scene.waitingForStandIn());
        ASSERT_TRUE(torus.standIn());
        const std::size_t triangles = torus.standIn()->triangles();
        EXPECT_GE(torus.standIn()->targetTriangles(), minimumStandInTriangles);
        EXPECT_LT(triangles, 3072u);

        // Drawn as triangles at level 1, one primitive each per view, and counted so.
        EXPECT_EQ(primitivesDrawn(scene), 2 * triangles);
        EXPECT_EQ(scene.getGuard().statusText(),
                  "showing a simplified copy (" + std::to_string(triangles) + " triangles) to stay interactive");
        scene.endOfFrame(WindowEvents{});
        EXPECT_EQ(scene.getStatistics().view(Statistics::left).submitted, triangles);

        // Unticked, the guard leaves the model itself to be drawn.
        scene.getGuard().enabled() = false;
        scene.drawFrame();
        EXPECT_EQ(primitivesDrawn(scene), originalPrimitives);
        EXPECT_EQ(scene.getGuard().statusText(), "");
    }
}

} // namespace
} // namespace quorvel
