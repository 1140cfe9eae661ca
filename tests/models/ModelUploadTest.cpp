// The staged import (prepared without a context, uploaded in slices) makes
// the same model as the import in one go, and says the same on the console.
#include "model_loading/ModelUpload.hpp"
#include "model_loading/ObjImport.hpp"
#include "model_loading/PreparedModel.hpp"

#include "ModelGlSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

using test::readBufferBytes;

class ModelUploadTest : public test::ModelGlTest {
protected:
    // The model through prepareObjModel and ModelUpload, a slice of `budget`
    // bytes at a time; `slices` receives how many steps it took.
    Model staged(const std::string& path, bool triangulate, const ImportOptions& options, std::size_t budget,
                 int* slices, std::string* out) {
        // Starts before the preparation, so the text covers both stages, as the import in one go
        // is captured from start to end.
        test::OutputCapture capture;
        PrepareWatch watch;
        std::optional<PreparedModel> prepared =
            prepareObjModel(path, triangulate, options, std::nullopt, test::console(), watch);
        EXPECT_TRUE(prepared.has_value());
        EXPECT_EQ(watch.fraction(), 1.0);
        // The upload takes over the prepared data. The count starts at 1 because the loop adds
        // only the steps that return false: false, false, true gives 3 slices.
        ModelUpload upload(std::move(*prepared), test::console());
        *slices = 1;
        while (!upload.step(budget)) ++*slices;
        // The texts are filled in by finish(), so it has to come before they are read. The bar
        // between them keeps a message that moved from one stream to the other from comparing
        // equal.
        capture.finish();
        *out = capture.out() + "|" + capture.err();
        return upload.take();
    }
};

// Compares sizes first, then the bytes read back from OpenGL; two empty buffers count as equal
// without a read. A failed ASSERT leaves only this helper, so the caller goes on to the next
// buffer.
void expectSameBuffer(const Buffer& a, const Buffer& b, const std::string& what) {
    ASSERT_EQ(a.getSize(), b.getSize()) << what;
    if (a.getSize() == 0) return;
    EXPECT_EQ(readBufferBytes(a.getId(), static_cast<std::size_t>(a.getSize())),
              readBufferBytes(b.getId(), static_cast<std::size_t>(b.getSize())))
        << what;
}

TEST_F(ModelUploadTest, TheStagedImportMakesTheModelTheImportInOneGoMakes) {
    test::writePng(dir.path() / "wood.png", 4, 4, 4);
    dir.write("m.mtl", "newmtl wood\nKd 0 0 0\nmap_Kd wood.png\nnewmtl red\nKd 1 0 0\nd 0.5\n");
    std::string grid = "mtllib m.mtl\n";
    const int n = 120; // 28,800 triangles: more than one 2 MiB piece
    // Writes 121 x 121 points row by row, each with its own vt line. The heights cycle through 0,
    // 1 and 2 so that the surface is not flat.
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) grid += "v " + std::to_string(x) + " " + std::to_string(y) + " " +
                                             std::to_string((x * y) % 3) + "\nvt 0.5 0.5\n";
    grid += "usemtl wood\n";
    for (int y = 0; y < n; ++y) {
        // The second material starts at row 60, so that the grid's faces are split between the
        // textured and the half-transparent one.
        if (y == n / 2) grid += "usemtl red\n";
        for (int x = 0; x < n; ++x) {
            // Indices start at 1 and a row holds n + 1 points. For x = 0, y = 1 this gives 122,
            // and the face runs 122, 123, 244, 243: along this row and back along the next, which
            // keeps the corners in order around the quad.
            const int a = y * (n + 1) + x + 1;
            grid += "f " + std::to_string(a) + "/1 " + std::to_string(a + 1) + "/2 " + std::to_string(a + n + 2) +
                    "/3 " + std::to_string(a + n + 1) + "/4\n";
        }
    }
    struct Case {
        const char* name;
        std::string obj;
        bool triangulate;
        ImportOptions options;
        std::size_t budget;
    };
    // A cube with one normal per face: its corners disagree, so it bends by records of its own.
    const std::string cube = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                             "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n"
                             "f 1//1 4//1 3//1 2//1\nf 5//2 6//2 7//2 8//2\nf 1//3 2//3 6//3 5//3\n"
                             "f 4//4 8//4 7//4 3//4\nf 1//5 5//5 8//5 4//5\nf 2//6 3//6 7//6 6//6\n";
    // The budgets cover both extremes. 1 GiB is far more than the grid needs, while 1 byte is less
    // than any mesh, so each step still has to upload one whole mesh to get on. The 1 MiB case
    // lies in between.
    const std::vector<Case> cases{
        {"textured grid in one slice", grid, true, {}, std::size_t{1} << 30},
        {"textured grid a mesh at a time", grid, true, {}, 1},
        {"grid as quads with generated normals", grid, false, {true, 40.0f}, std::size_t{1} << 20},
        {"cube with split normals", cube, false, {}, 1},
        {"cube triangulated", cube, true, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("model.obj", c.obj);
        // Has to be finished before staged() is called: GoogleTest allows one capture of a stream
        // at a time, and staged() starts its own. The texts stay readable afterwards.
        test::OutputCapture capture;
        const Model whole = loadObjModel(path, c.triangulate, c.options, test::console());
        capture.finish();
        int slices = 0;
        std::string said;
        const Model model = staged(path, c.triangulate, c.options, c.budget, &slices, &said);

        EXPECT_EQ(said, capture.out() + "|" + capture.err()) << "the console hears the same";
        ASSERT_EQ(model.meshes.size(), whole.meshes.size());
        // Only this budget fixes the number of steps in advance; for the others just the resulting
        // model is compared.
        if (c.budget == 1) {
            EXPECT_EQ(slices, static_cast<int>(whole.meshes.size()));
        }
        for (std::size_t m = 0; m < whole.meshes.size(); ++m) {
            EXPECT_EQ(model.meshes[m].materialIndex, whole.meshes[m].materialIndex);
            expectSameBuffer(model.meshes[m].vertexBuffer, whole.meshes[m].vertexBuffer, "vertices " + std::to_string(m));
            expectSameBuffer(model.meshes[m].bendBuffer, whole.meshes[m].bendBuffer, "bending " + std::to_string(m));
        }
        // Exact comparison without a tolerance: both ways should do the same arithmetic on the
        // same file, so any difference counts as a failure.
        EXPECT_EQ(model.boundsMin, whole.boundsMin);
        EXPECT_EQ(model.boundsMax, whole.boundsMax);
        EXPECT_EQ(model.normalSource, whole.normalSource);
        EXPECT_EQ(model.hasCornersWithoutNormals, whole.hasCornersWithoutNormals);
        ASSERT_EQ(model.materials.size(), whole.materials.size());
        for (std::size_t j = 0; j < whole.materials.size(); ++j) {
            EXPECT_EQ(model.materials[j].diffuse, whole.materials[j].diffuse);
            EXPECT_EQ(model.materials[j].specular, whole.materials[j].specular);
            EXPECT_EQ(model.materials[j].transparent, whole.materials[j].transparent);
            EXPECT_EQ(model.materials[j].diffuseMap->texture.getWidth(), whole.materials[j].diffuseMap->texture.getWidth());
        }
        EXPECT_EQ(model.textures.size(), whole.textures.size());
        EXPECT_EQ(model.baseMeshVertexCount(), whole.baseMeshVertexCount());
        EXPECT_EQ(model.closedSurface(), whole.closedSurface());
    }
}

// No ModelUpload is made here: the error has to come out of prepareObjModel itself, which also
// runs without a listener in this test. The message must start with the path as it was passed in.
TEST_F(ModelUploadTest, AFileWithoutFacesFailsBeforeAnythingIsUploaded) {
    const std::string path = dir.write("empty.obj", "v 0 0 0\n");
    PrepareWatch watch;
    try {
        (void)prepareObjModel(path, true, {}, std::nullopt, nullptr, watch);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), path + ": no faces");
    }
}

} // namespace
} // namespace quorvel
