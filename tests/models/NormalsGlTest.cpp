// Normals on a real context: what generated normals do to the Phong-refined
// surface the tessellation stages compute, and importing an entry again with
// other normal options.
#include "gpu/GlName.hpp"
#include "model_loading/ModelList.hpp"
#include "model_loading/ObjImport.hpp"
#include "model_loading/ObjParse.hpp"

#include "ModelGlSupport.hpp"
#include "support/TestData.hpp"
#include "shaders/StageCapture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using test::CapturedVertex;
using test::ModelGlTest;
using test::OutputCapture;
using test::readBufferBytes;
using ::testing::HasSubstr;

// A coarse pot body turned about the y axis: 8 segments, five rings of
// (radius, height), open at top and bottom, so that it is made of quads only.
// No normals, no texture coordinates.
std::string potObj() {
    // Each pair is one ring from bottom to top. Neighbouring rings have their vertices at the same
    // angles, so the two horizontal edges of a side face are parallel and the face stays planar
    // although the radii differ. The flat case of the alpha test relies on that.
    const double profile[][2] = {{0.5, 0.0}, {0.85, 0.3}, {1.0, 0.65}, {0.8, 1.0}, {0.45, 1.2}};
    constexpr int segments = 8;
    constexpr int rings = 5;
    std::string obj = "# pot body for the normal tests\n";
    for (const auto& [radius, height] : profile) {
        for (int s = 0; s < segments; ++s) {
            const double angle = glm::radians(360.0 * s / segments);
            // The minus sign on z makes the angle run counterclockwise seen from above. Together
            // with the corner order of the faces below, this gives a winding whose normal points
            // away from the axis: at angle 0 the first edge runs towards -z, the side edge goes
            // up, and their cross product is +x.
            obj += "v " + std::to_string(radius * std::cos(angle)) + " " + std::to_string(height) + " " +
                   std::to_string(-radius * std::sin(angle)) + "\n";
        }
    }
    // OBJ indices start at 1 and count through all rings, so at(1, 3) is 1 * 8 + 3 + 1 = 12. The
    // modulo closes the ring: at(0, 8) gives 1 again, the vertex of segment 0.
    const auto at = [](int ring, int s) { return std::to_string(ring * segments + s % segments + 1); };
    // Five rings leave four bands of 8 faces, so the file has 32 quads.
    for (int ring = 0; ring + 1 < rings; ++ring)
        for (int s = 0; s < segments; ++s)
            obj += "f " + at(ring, s) + " " + at(ring, s + 1) + " " + at(ring + 1, s + 1) + " " + at(ring + 1, s) + "\n";
    return obj;
}

// Draws the model through the application's tessellation stages (fixed
// levels 4, the given alpha) with Model::draw, and returns every position the
// evaluation stage wrote.
std::vector<glm::vec3> refinedPositions(Model& model, bool quads, float alpha) {
    const test::CaptureProgram program = test::captureTessellation(quads ? test::Domain::Quads : test::Domain::Triangles);
    TessSettings settings;
    settings.tessellationShader() = true;
    settings.patchType() = quads ? PatchType::Quads : PatchType::Triangles;
    settings.tessLevelOuter() = 4;
    settings.tessLevelInner() = 4;
    settings.alpha() = alpha;
    settings.setDistanceBased(false);
    test::UniformInput uniforms;
    uniforms.upload(Transformations{}, settings);

    std::size_t patches = 0;
    // The division takes each patch to have its own 4 or 3 vertices, with none shared between
    // patches. The 32 quads of the pot count as 32 patches, or as 64 once they are split into
    // triangles.
    for (const Mesh& mesh : model.meshes) patches += static_cast<std::size_t>(mesh.vertexCount()) / (quads ? 4u : 3u);
    const std::size_t capacity = patches * 64 * 3; // room for 64 triangles per patch; level 4 makes fewer
    Buffer output(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<int32_t>(capacity * sizeof(CapturedVertex)), nullptr, 0);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, output.getId());
    // The query counts the triangles that really reach the buffer. The capacity is only an upper
    // bound, so this count is what tells the written part from the unused rest.
    const auto query = GlName<GlKind::Query>::create(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    // The program has to be current before feedback begins, because OpenGL does not allow
    // switching programs while transform feedback is active and not paused.
    glUseProgram(program.getId());
    // Only the captured vertices matter, so primitives are dropped before rasterization and
    // nothing reaches the framebuffer.
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query.id());
    // The mode must match what the evaluation stage puts out, which is triangles for both patch
    // types, not the patch type of the draw call.
    glBeginTransformFeedback(GL_TRIANGLES);
    model.draw(settings, Model::allPasses);
    glEndTransformFeedback();
    glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    glDisable(GL_RASTERIZER_DISCARD);
    glUseProgram(0);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    GLuint written = 0;
    // Asking for GL_QUERY_RESULT waits until the GPU has finished the count, so the buffer size
    // computed from it below is final.
    glGetQueryObjectuiv(query.id(), GL_QUERY_RESULT, &written);

    std::vector<CapturedVertex> captured(std::size_t{written} * 3);
    const auto bytes = readBufferBytes(output.getId(), captured.size() * sizeof(CapturedVertex));
    std::memcpy(captured.data(), bytes.data(), bytes.size());
    std::vector<glm::vec3> positions;
    for (const CapturedVertex& v : captured) positions.push_back(v.position);
    return positions;
}

// Compares point by point, which makes sense only because both runs draw the same patches at the
// same levels and so write their vertices in the same order. Two empty lists give 0.
float largestDistance(const std::vector<glm::vec3>& a, const std::vector<glm::vec3>& b) {
    EXPECT_EQ(a.size(), b.size());
    float largest = 0.0f;
    // EXPECT_EQ does not stop the function, so the shorter length bounds the loop when the sizes
    // differ.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) largest = std::max(largest, glm::length(a[i] - b[i]));
    return largest;
}

class NormalsGlTest : public ModelGlTest {};

// Phong tessellation projects each refined point onto the tangent planes at the patch corners, and
// alpha 1 keeps the plain interpolated point. With flat normals those planes all coincide with the
// face, so alpha must make no difference; with generated normals they tilt, and alpha 0 moves the
// points.
TEST_F(NormalsGlTest, OnlyGeneratedNormalsLetAlphaChangeTheRefinedPot) {
    const std::string path = dir.write("pot.obj", potObj());
    struct Case {
        bool smooth;
        bool quads;
        NormalSource source;
    };
    for (const Case& c : {Case{true, false, NormalSource::Generated}, Case{true, true, NormalSource::Generated},
                          Case{false, false, NormalSource::Flat}, Case{false, true, NormalSource::Flat}}) {
        SCOPED_TRACE(std::string(c.smooth ? "generated" : "flat") + (c.quads ? ", quads" : ", triangles"));
        ImportOptions options;
        options.smoothNormals = c.smooth;
        OutputCapture quiet;
        Model model = loadObjModel(path, !c.quads, options);
        quiet.finish();
        EXPECT_EQ(model.normalSource, c.source);
        // Expected for both normal sources: the flag still reports that the file had no normals
        // after the importer has filled them in.
        EXPECT_TRUE(model.hasCornersWithoutNormals);

        const std::vector<glm::vec3> phong = refinedPositions(model, c.quads, 0.0f);
        const std::vector<glm::vec3> flat = refinedPositions(model, c.quads, 1.0f);
        // Without this, two empty captures would have distance 0 and the flat cases would pass
        // without testing anything.
        ASSERT_FALSE(phong.empty());
        if (c.smooth) {
            EXPECT_GT(largestDistance(phong, flat), 0.02f) << "alpha 0 bulges the pot out";
        } else {
            // The tolerance leaves room for float arithmetic and for the coordinates, which
            // std::to_string rounds to six decimals.
            EXPECT_LT(largestDistance(phong, flat), 1e-5f) << "flat normals leave every point in its face";
        }
    }
}

TEST_F(NormalsGlTest, TheTestDataCowWithoutNormalsGetsUnitNormalsFacingOutOfItsFaces) {
    MARROWLIGHT_NEEDS_TESTDATA();
    const std::string path =
        (test::testDataFolder() / "models/triangulated/spot/spot_triangulated.obj").generic_string();
    ImportOptions options;
    options.smoothNormals = true;
    OutputCapture quiet;
    Model model = loadObjModel(path, true, options);
    quiet.finish();
    EXPECT_EQ(model.normalSource, NormalSource::Generated);
    std::size_t corners = 0;
    for (const Mesh& mesh : model.meshes) {
        const auto bytes =
            readBufferBytes(mesh.vertexBuffer.getId(), static_cast<std::size_t>(mesh.vertexBuffer.getSize()));
        std::vector<Vertex> vertices(bytes.size() / sizeof(Vertex));
        std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(Vertex));
        // Every three consecutive vertices form one triangle, so the face normal can be computed
        // straight from the buffer contents.
        for (std::size_t i = 0; i < vertices.size(); i += 3) {
            const glm::vec3 face = flatFaceNormal(&vertices[i], 3);
            for (std::size_t k = i; k < i + 3; ++k) {
                ASSERT_NEAR(glm::length(vertices[k].normal), 1.0f, 1e-5f) << k;
                // A positive dot product means that the generated normal is less than 90 degrees
                // away from the normal of its own face, so it never points to the back.
                ASSERT_GT(glm::dot(vertices[k].normal, face), 0.0f) << k;
            }
        }
        corners += vertices.size();
    }
    // Shows that the loops above saw the whole model: 5856 triangles with three corners each,
    // summed over all meshes.
    EXPECT_EQ(corners, 5856u * 3u);
}

class ModelReimportTest : public ModelGlTest {
protected:
    static ImportOptions smooth(float crease = 60.0f) {
        ImportOptions options;
        options.smoothNormals = true;
        options.creaseAngleDegrees = crease;
        return options;
    }
    // The normal of every vertex of the first mesh, read back from its buffer.
    static std::vector<glm::vec3> bufferNormals(const Model& model) {
        const Buffer& buffer = model.meshes.at(0).vertexBuffer;
        const auto bytes = readBufferBytes(buffer.getId(), static_cast<std::size_t>(buffer.getSize()));
        std::vector<Vertex> vertices(bytes.size() / sizeof(Vertex));
        std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(Vertex));
        std::vector<glm::vec3> normals;
        for (const Vertex& v : vertices) normals.push_back(v.normal);
        return normals;
    }
};

TEST_F(ModelReimportTest, ImportsTheFileAgainInPlaceWithTheNewOptions) {
    OutputCapture quiet;
    ModelList list;
    list.emplace_back(dir.write("a/with.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 3\nf 1//1 2//1 3//1\n"), true);
    list.emplace_back(dir.write("b/pot.obj", potObj()), false);
    list.emplace_back(dir.write("c/with.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n"), true);
    // Taken after the last emplace_back, so that only the reimport could change where the entry
    // lives.
    const ModelEntry* const address = &list[1];
    ModelEntry& pot = list[1];
    EXPECT_EQ(pot.getModel().normalSource, NormalSource::Flat);
    // The normals and the object names have to be saved now, because the reimport deletes the
    // buffers they come from.
    const std::vector<glm::vec3> flatNormals = bufferNormals(pot.getModel());
    const GLuint oldBuffer = pot.getModel().meshes[0].vertexBuffer.getId();
    const GLuint oldVertexArray = pot.getModel().vertexArray.getId();

    pot.reimport(smooth());
    EXPECT_EQ(&list[1], address);
    EXPECT_EQ(pot.getName(), "pot.obj");
    EXPECT_FALSE(pot.isTriangulated());
    EXPECT_EQ(pot.getOptions(), smooth());
    EXPECT_EQ(pot.getModel().normalSource, NormalSource::Generated);
    const std::vector<glm::vec3> smoothNormals = bufferNormals(pot.getModel());
    // Other normals must not change the number or layout of vertices; this also makes the
    // comparison below one of normals alone.
    ASSERT_EQ(smoothNormals.size(), flatNormals.size());
    EXPECT_NE(smoothNormals, flatNormals);
    // This check works only while the new model is created before the old one is deleted.
    // Otherwise OpenGL could hand out the freed name again and glIsBuffer would return true.
    EXPECT_FALSE(glIsBuffer(oldBuffer)) << "the old model's buffers are deleted";
    EXPECT_FALSE(glIsVertexArray(oldVertexArray));

    std::vector<std::string> names;
    for (const ModelEntry& entry : list) names.push_back(entry.getName());
    // The neighbours share a file name but come from different folders, and neither their order
    // nor their content may be touched.
    EXPECT_EQ(names, (std::vector<std::string>{"with.obj", "pot.obj", "with.obj"}));
    EXPECT_EQ(list[0].getModel().normalSource, NormalSource::FromFile);
    EXPECT_FALSE(list[0].getModel().hasCornersWithoutNormals);

    // Default options have smoothing off, so the normals must match the first import exactly.
    pot.reimport({});
    EXPECT_EQ(bufferNormals(pot.getModel()), flatNormals) << "back to the flat normals";
    EXPECT_EQ(pot.getModel().normalSource, NormalSource::Flat);
}

TEST_F(ModelReimportTest, AFailedImportLeavesTheOldModelAndOptions) {
    OutputCapture quiet;
    const std::string path = dir.write("pot.obj", potObj());
    ModelEntry entry(path, true, smooth());
    const GLuint buffer = entry.getModel().meshes[0].vertexBuffer.getId();
    const GLuint vertexArray = entry.getModel().vertexArray.getId();
    const std::vector<glm::vec3> normals = bufferNormals(entry.getModel());

    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* message;
    };
    // The cases run in order on the same entry and file. The first overwrites the file with a
    // single position, so index 2 is the first one out of range; the second removes it altogether.
    const std::vector<Case> cases{
        {"an index past the positions", [&] { dir.write("pot.obj", "v 0 0 0\nf 1 2 3\n"); }, "position index 2"},
        {"the file is gone", [&] { std::filesystem::remove(path); }, "pot.obj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        try {
            entry.reimport({});
            // Reached only if the import did not throw.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
        EXPECT_EQ(entry.getName(), "pot.obj");
        EXPECT_EQ(entry.getOptions(), smooth());
        EXPECT_EQ(entry.getModel().normalSource, NormalSource::Generated);
        ASSERT_EQ(entry.getModel().meshes.size(), 1u);
        // Equal names together with equal contents show that the old model was kept, not rebuilt
        // from the old options.
        EXPECT_EQ(entry.getModel().meshes[0].vertexBuffer.getId(), buffer);
        EXPECT_EQ(entry.getModel().vertexArray.getId(), vertexArray);
        EXPECT_TRUE(glIsBuffer(buffer));
        EXPECT_EQ(bufferNormals(entry.getModel()), normals);
    }
}

TEST_F(ModelReimportTest, OnlyModelsWithCornersWithoutNormalsDependOnTheOptions) {
    OutputCapture quiet;
    const ModelEntry withNormals(dir.write("n.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n"), true);
    const ModelEntry plain(dir.write("pot.obj", potObj()), true);
    // Writes the same contents to the same name again, so this entry differs from the previous one
    // only in its options.
    const ModelEntry smoothed(dir.write("pot.obj", potObj()), true, smooth());
    struct Case {
        const ModelEntry* entry;
        ImportOptions next;
        bool depends;
    };
    // The answer depends on the entry's current options as well as the next ones. Normals from the
    // file ignore both, equal options change nothing, and the crease angle counts only while
    // smoothing is on: going to 10 degrees matters for the smoothed pot but not for the plain one.
    const std::vector<Case> cases{
        {&withNormals, smooth(), false}, {&withNormals, smooth(10), false},
        {&plain, {}, false},            {&plain, smooth(), true},
        {&plain, ImportOptions{false, 10.0f}, false},
        {&smoothed, smooth(), false},   {&smoothed, smooth(10), true}, {&smoothed, {}, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(c.entry->normalsDependOn(c.next), c.depends) << "case " << i;
    }
}

} // namespace
} // namespace quorvel
