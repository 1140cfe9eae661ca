// The simplified stand-in on a real context: the faces it is made from, read
// back from a model's buffers; the copy, which draws with the model's own
// materials and pictures; and its objects, which go with the model.
#include "model_loading/ModelList.hpp"
#include "model_loading/StandIn.hpp"
#include "model_loading/TriangleReadback.hpp"

#include "ModelGlSupport.hpp"
#include "support/TorusObj.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

using test::loadCaptured;
using test::ModelGlTest;

// Reduces a run to its corner positions in order, so that a comparison checks winding and starting
// corner as well as the set of points.
std::vector<glm::vec3> positionsOf(const TriangleRun& run) {
    std::vector<glm::vec3> positions;
    for (const Vertex& v : run.vertices) positions.push_back(v.position);
    return positions;
}

TEST_F(ModelGlTest, TrianglesAreReadBackAsImportedAndQuadsSplitInTwo) {
    // The same points as v 1 to v 4 of the square below, so "f 1 3 4" is expected back as a, c, d.
    const glm::vec3 a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    const std::string materials = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";
    struct Case {
        const char* name;
        std::string obj;
        bool triangulate;
        // One entry per expected run, with -1 for faces that have no material. Red, blue, red
        // gives 0, 1, 0: the second red run is not merged with the first.
        std::vector<int32_t> runMaterials;
        std::vector<std::vector<glm::vec3>> runPositions;
    };
    const Case cases[] = {
        {"one triangle without a material", square + "f 1 2 3\n", true, {-1}, {{a, b, c}}},
        {"a quad as two triangles around the diagonal from its first corner", square + "f 1 2 3 4\n", false,
         {-1},
         {{a, b, c, a, c, d}}},
        {"runs follow the materials as the faces change them",
         "mtllib m.mtl\n" + square + "usemtl red\nf 1 2 3\nusemtl blue\nf 1 3 4\nusemtl red\nf 2 3 4\n", true,
         {0, 1, 0},
         {{a, b, c}, {a, c, d}, {b, c, d}}},
    };
    // Written once for all cases, though only the last one names it; model.obj is overwritten by
    // each case.
    dir.write("m.mtl", materials);
    for (const Case& run : cases) {
        SCOPED_TRACE(run.name);
        const std::string path = dir.write("model.obj", run.obj);
        const Model model = loadCaptured(path, run.triangulate).model;
        // The corner count per face has to match the way the model was loaded: untriangulated
        // faces sit in the buffers with 4 corners, and the split into triangles happens while
        // reading back.
        const std::vector<TriangleRun> runs = readTriangleRuns(model, run.triangulate ? 3 : 4);
        ASSERT_EQ(runs.size(), run.runMaterials.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            EXPECT_EQ(runs[r].materialIndex, run.runMaterials[r]) << "run " << r;
            EXPECT_EQ(positionsOf(runs[r]), run.runPositions[r]) << "run " << r;
        }
    }
}

TEST_F(ModelGlTest, TheLongRunsTheImportCutInPiecesAreReadBackWhole) {
    // 128 x 96 quads make 73,728 triangle corners: two import pieces.
    test::writeTorusObj(dir.path() / "torus.obj", 128, 96);
    const Model model = loadCaptured((dir.path() / "torus.obj").generic_string(), true).model;
    // Guards the premise: with a single mesh there would be no cut to join, and the checks below
    // would prove nothing.
    ASSERT_GT(model.meshes.size(), 1u);
    const std::vector<TriangleRun> runs = readTriangleRuns(model, 3);
    ASSERT_EQ(runs.size(), 1u);
    // Each quad gives two triangles, so 6 corners: 6 * 128 * 96 = 73,728, with none lost or
    // doubled where the pieces meet.
    EXPECT_EQ(runs[0].vertices.size(), 6u * 128 * 96);
}

// A textured torus in two materials; its stand-in is brought to a quarter.
class StandInTest : public ModelGlTest {
protected:
    void SetUp() override {
        ModelGlTest::SetUp();
        test::writePng(dir.path() / "grid.png", 8, 8, 3);
        // The order matters: outer becomes material 0 and inner material 1, and only outer has a
        // picture.
        dir.write("torus.mtl", "newmtl outer\nKd 1 1 1\nmap_Kd grid.png\nnewmtl inner\nKd 0.5 0.5 1\n");
        test::writeTorusObj(dir.path() / "torus.obj", 32, 24, "torus.mtl");
    }
    std::filesystem::path torus() const { return dir.path() / "torus.obj"; }
    // Two triangles per quad, 2 * 32 * 24 = 1536. The factors repeat the sizes given to
    // writeTorusObj in SetUp and must change with them.
    static constexpr std::size_t torusTriangles = 2 * 32 * 24;
};

TEST_F(StandInTest, TheCopyIsSmallerAndDrawsWithTheModelsOwnMaterialsAndPictures) {
    for (const bool triangulate : {true, false}) {
        SCOPED_TRACE(triangulate ? "triangle model" : "quad model");
        ModelEntry entry(torus(), triangulate);
        const Model& original = entry.getModel();
        // The target is 1536 / 4 = 384 triangles, counted in triangles for the quad model too.
        StandIn standIn(original, triangulate ? 3 : 4, torusTriangles / 4, 60.0f, "torus.obj");
        EXPECT_EQ(standIn.model(), nullptr) << "nothing to draw before it is made";
        // Polled as the frames poll it: never waits, and is ready once the second core is done.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A failure also ends the polling, so the assertion below can report its reason at once
        // instead of after 20 seconds.
        while (!standIn.ready() && !standIn.failed() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(standIn.ready()) << standIn.failure();
        Model* copy = standIn.model();
        ASSERT_NE(copy, nullptr);

        // The target of 384 need not be hit exactly: anything above 1536 / 8 = 192 and up to 1536
        // / 2 = 768 passes.
        EXPECT_LE(standIn.triangles(), torusTriangles / 2) << "simplified";
        EXPECT_GT(standIn.triangles(), torusTriangles / 8) << "no further than asked";
        std::size_t corners = 0;
        for (const Mesh& mesh : copy->meshes) {
            corners += static_cast<std::size_t>(mesh.vertexCount());
            // The copy has the original's two materials, so an index other than 0 or 1 would
            // select none of them.
            EXPECT_TRUE(mesh.materialIndex == 0 || mesh.materialIndex == 1) << mesh.materialIndex;
        }
        // Three corners per triangle even when the original was loaded as quads, so the copy
        // cannot be drawn with the original's face size.
        EXPECT_EQ(corners, 3 * standIn.triangles()) << "drawn as triangles";
        EXPECT_GT(standIn.simplifyMilliseconds(), 0.0);

        // The model's materials and pictures, not copies of them.
        EXPECT_TRUE(copy->textures.empty());
        // Has to stop the test on a mismatch, because the loop indexes both lists with the same m.
        ASSERT_EQ(copy->materials.size(), original.materials.size());
        for (std::size_t m = 0; m < original.materials.size(); ++m) {
            EXPECT_EQ(copy->materials[m].diffuseMap, original.materials[m].diffuseMap);
            EXPECT_EQ(copy->materials[m].diffuse, original.materials[m].diffuse);
        }
        EXPECT_EQ(copy->boundsMin, original.boundsMin);
        EXPECT_EQ(copy->boundsMax, original.boundsMax);
        // Its own edges for the overlay and the culling test: a torus is closed.
        EXPECT_GT(copy->baseMeshVertexCount(), 0);
        EXPECT_TRUE(copy->closedSurface());
    }
}

// Collects the buffer names as plain numbers, which can still be queried after the model that
// owned them is destroyed.
std::vector<GLuint> buffersOf(const Model& model) {
    std::vector<GLuint> names{model.materialBuffer.getId()};
    for (const Mesh& mesh : model.meshes) {
        names.push_back(mesh.vertexBuffer.getId());
        // A mesh may have no bend buffer. Its name is then 0, which glIsBuffer never reports as a
        // buffer, so listing it would fail the check made while the model is alive.
        if (mesh.bendBuffer.getId() != 0) names.push_back(mesh.bendBuffer.getId());
    }
    names.push_back(model.baseMeshEdges().getId());
    return names;
}

TEST_F(StandInTest, ItsObjectsGoWithItsModel) {
    enum class End { EntryReleased, ModelReimported, ReleasedWhileBeingMade };
    for (const End end : {End::EntryReleased, End::ModelReimported, End::ReleasedWhileBeingMade}) {
        SCOPED_TRACE(static_cast<int>(end));
        // Held in an optional so that the entry can be destroyed in the middle of the loop body,
        // with the GL context still there to be asked about the names.
        std::optional<ModelEntry> entry(std::in_place, torus(), true);
        entry->standIn().emplace(entry->getModel(), 3, torusTriangles / 4, 60.0f, "torus.obj");
        std::vector<GLuint> names;
        GLuint vertexArray = 0;
        // When released while being made there is no model to take names from: the list stays
        // empty, the vertex array stays 0, and the case checks that reset() returns cleanly.
        if (end != End::ReleasedWhileBeingMade) {
            // Waits for the result here, unlike the polling in the test above, as the names exist
            // only once the model has been made.
            ASSERT_TRUE(entry->standIn()->finish()) << entry->standIn()->failure();
            names = buffersOf(*entry->standIn()->model());
            vertexArray = entry->standIn()->model()->vertexArray.getId();
            // Confirms the names are live first; otherwise GL_FALSE at the end could just mean
            // they never were buffers.
            for (const GLuint name : names) ASSERT_EQ(glIsBuffer(name), GL_TRUE) << name;
        }
        if (end == End::ModelReimported) {
            entry->reimport(ImportOptions{});
            EXPECT_FALSE(entry->standIn()) << "a stand-in of the old model";
        } else {
            entry.reset(); // waits for the simplification when it is still under way
        }
        for (const GLuint name : names) EXPECT_EQ(glIsBuffer(name), GL_FALSE) << name;
        if (vertexArray != 0) {
            EXPECT_EQ(glIsVertexArray(vertexArray), GL_FALSE);
        }
    }
}

} // namespace
} // namespace quorvel
