// Imports of third-party files: the shipped test models and the parser's own
// edge-case files.
#include "model_loading/ModelList.hpp"
#include "model_loading/ObjImport.hpp"

#include "ModelGlSupport.hpp"
#include "support/TestData.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::ModelGlTest;
using test::OutputCapture;
using test::testDataFolder;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Adds nothing to ModelGlTest; the name only groups these tests.
class TestDataImportTest : public ModelGlTest {};

// Imports each folder the way its name says and compares the corner totals per file, so a face
// lost or split wrongly shows as a wrong number.
TEST_F(TestDataImportTest, EveryShippedModelImportsInTheFolderKindItBelongsTo) {
    // Has to come before testDataFolder() is used: the tests below read files that live in the
    // test data.
    MARROWLIGHT_NEEDS_TESTDATA();
    struct Folder {
        const char* name;
        bool triangulate;
        std::map<std::string, int32_t> vertices; // per model file: faces x corners
    };
    // Corners are not shared between faces, so a total is faces times corners: cube.obj with 6
    // quads gives 6 * 4 = 24. The 2928 quads of the one spot model and the 5856 triangles of the
    // other fit together, as each quad split in two gives 2 * 2928.
    const std::vector<Folder> folders{
        {"triangulated", true, {{"spot_triangulated.obj", 5856 * 3}}},
        {"quads",
         false,
         {{"spot_quadrangulated.obj", 2928 * 4},
          {"catmark_torus_creases0.obj", 32 * 4},
          {"cube.obj", 6 * 4},
          {"cornell_box.obj", 18 * 4}}},
    };
    for (const Folder& folder : folders) {
        SCOPED_TRACE(folder.name);
        ModelList list;
        {
            // The inner block ends the capture's life right after the scan, before the
            // expectations below have anything to print.
            OutputCapture quiet;
            scanModelFolder(list, testDataFolder() / "models" / folder.name, folder.triangulate);
        }
        // Keyed by entry name like the expected map, so one comparison catches a file that is
        // absent, one that is extra and one with the wrong total.
        std::map<std::string, int32_t> found;
        for (const ModelEntry& entry : list) {
            const Model& model = entry.getModel();
            int32_t total = 0;
            // Summed over the meshes, so the total does not depend on how a file is divided into
            // them.
            for (const Mesh& mesh : model.meshes) total += mesh.vertexCount();
            found[entry.getName()] = total;
            EXPECT_FALSE(model.materials.empty()) << entry.getName();
            for (int axis = 0; axis < 3; ++axis) {
                // The order check below would accept bounds of minus and plus infinity, so
                // finiteness is asked for separately.
                EXPECT_TRUE(std::isfinite(model.boundsMin[axis]) && std::isfinite(model.boundsMax[axis]));
                // Less or equal, because a model that is flat along an axis has the same minimum
                // and maximum there.
                EXPECT_LE(model.boundsMin[axis], model.boundsMax[axis]) << entry.getName();
            }
        }
        EXPECT_EQ(found, folder.vertices);
    }
}

// What importing one edge-case file must end with.
struct Outcome {
    // The kinds differ in how strictly the message is compared: fileError wants the file's path in
    // front and the text somewhere in it, imageError the whole message, parserError just the text
    // somewhere.
    enum Kind { imports, fileError, imageError, parserError } kind;
    const char* text = ""; // part of the message; for imageError the image's name
};
// Leaves text at its empty default, which the imports case does not read.
constexpr Outcome ok{Outcome::imports};
// The text leaves out the path in front of the message, since the test builds and checks that
// prefix itself.
constexpr Outcome fileError(const char* text) { return {Outcome::fileError, text}; }
constexpr Outcome imageError(const char* name) { return {Outcome::imageError, name}; }
constexpr Outcome parserError(const char* text) { return {Outcome::parserError, text}; }
// Triangles in a file imported as a quad model.
constexpr Outcome notQuads = fileError("face 1 has 3 corners, but every face of a quad model must have 4");

// One file with its two expected results, because the same faces can be fine as triangles and
// refused as quads.
struct EdgeFile {
    const char* name;
    Outcome asTriangles;
    Outcome asQuads;
};

// Some rows also pin the order of the checks. A file that fails on its picture or on a position
// index as triangles, but is notQuads as quads, shows that the corner count is checked first.
// Faces are counted from 1, so "face 2 has 3 corners" means that the first face passed.
const std::vector<EdgeFile> edgeFiles{
    {"catmark_torus_creases0.obj", ok, ok}, // normal indices without any vn: flat normals
    {"colorspace-issue-184.obj", imageError("bumpmap.jpg"), notQuads},
    {"cornell_box.obj", ok, ok},
    {"cornell_box_multimaterial.obj", ok, ok},
    {"cube-vertex-w-component.obj", ok, ok},
    {"cube-vertexcol.obj", ok, ok},
    {"cube.obj", ok, ok},
    {"invalid-face-definition.obj", fileError("no faces"), fileError("no faces")}, // only 1- and 2-corner faces, which the parser drops
    {"invalid-relative-texture-index.obj", fileError("position index 1 is past the last of the file's 0 positions"),
     notQuads},
    {"invalid-relative-vertex-index.obj", fileError("a position index points before the first position"), notQuads},
    {"issue-138.obj", ok, notQuads},
    {"issue-140-zero-face-idx.obj", parserError("Failed parse `f' line"), parserError("Failed parse `f' line")},
    {"issue-161-inconsistent-f.obj", ok, notQuads},
    {"issue-162-smoothing-group.obj", ok, notQuads},
    {"issue-235-usemtl-then-o.obj", ok, notQuads},
    {"issue-244-mtl-searchpaths.obj", ok, notQuads},
    {"issue-246-usemtl-whitespace.obj", ok, notQuads},
    {"issue-248-texres-texopt.obj", imageError("input.jpg"), imageError("input.jpg")},
    {"issue-295-trianguation-failure.obj", ok, ok},
    {"issue-319-002.obj", ok, fileError("face 1 has 7 corners")},
    {"issue-319-003.obj", ok, fileError("face 1 has 10 corners")},
    {"issue-330.obj", ok, fileError("face 2 has 3 corners")},
    {"issue-356-leading-spaces-newmtl.obj", fileError("no faces"), fileError("no faces")}, // materials only
    {"issue-92.obj", imageError("tmp.png"), notQuads},
    {"issue-95-2.obj", ok, notQuads},
    {"issue-95.obj", ok, notQuads},
    {"leading-decimal-dot-issue-201.obj", ok, notQuads},
    {"leading-zero-in-exponent-notation-issue-210.obj", ok, notQuads},
    {"line-prim.obj", fileError("no faces"), fileError("no faces")}, // lines only
    {"map-bump.obj", imageError("bump.jpg"), notQuads},
    {"missing_material_file.obj", ok, ok},
    {"mtl filename with whitespace issue46.obj", ok, ok},
    {"mtllib-multiple-files-issue-112.obj", imageError("tmp.png"), notQuads},
    {"no_material.obj", ok, ok},
    {"norm-texopt.obj", ok, notQuads},
    {"pbr-mat-ext.obj", ok, ok},
    {"points-prim.obj", fileError("no faces"), fileError("no faces")}, // points only
    {"refl.obj", ok, ok},
    {"skin-weight.obj", ok, ok},
    {"smoothing-group-two-squares.obj", ok, fileError("face 2 has 3 corners")},
    {"smoothing-normal.obj", ok, ok},
    {"test-nan.obj", ok, ok},
    {"texture-filename-with-whitespace.obj", imageError("texture 01.png"), imageError("texture 01.png")},
    {"texture-options-issue-85.obj", imageError("bumpmap.jpg"), notQuads},
    {"tr-and-d-issue-43.obj", ok, notQuads},
    {"usemtl-issue-104.obj", ok, ok},
    {"usemtl-issue-68.obj", ok, notQuads},
};

TEST_F(TestDataImportTest, EveryParserEdgeCaseFileImportsOrFailsClearly) {
    MARROWLIGHT_NEEDS_TESTDATA();
    const fs::path folder = testDataFolder() / "obj-edge" / "tinyobjloader";
    // Strings rather than the table's pointers, so that the lookup compares the characters and not
    // addresses.
    std::set<std::string> listed;
    for (const EdgeFile& file : edgeFiles) listed.insert(file.name);
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".obj") {
            // A new .obj file in the folder fails here until it has a row, so it cannot go
            // untested unnoticed.
            EXPECT_TRUE(listed.count(entry.path().filename().string())) << "no expectation for " << entry.path();
        }
    }

    for (const EdgeFile& file : edgeFiles) {
        // Written with forward slashes, because the messages are compared with this text character
        // by character.
        const std::string path = (folder / file.name).generic_string();
        // Smooth normals must not change the outcome: both settings are held to the same column of
        // the row.
        for (const auto& [triangulate, smooth] : {std::pair{true, false}, std::pair{false, false},
                                                  std::pair{true, true}, std::pair{false, true}}) {
            SCOPED_TRACE(std::string(file.name) + (triangulate ? " as triangles" : " as quads") +
                         (smooth ? " with smooth normals" : ""));
            const Outcome& expected = triangulate ? file.asTriangles : file.asQuads;
            ImportOptions options;
            options.smoothNormals = smooth;
            // Stays empty when the import succeeds. The message is copied out because the
            // exception is gone once its handler ends.
            std::optional<std::string> error;
            {
                OutputCapture quiet;
                try {
                    const Model model = loadObjModel(path, triangulate, options);
                    EXPECT_FALSE(model.materials.empty());
                } catch (const std::runtime_error& e) {
                    error = e.what();
                }
            }
            switch (expected.kind) {
            // The message is read only if the expectation fails, which is exactly when error holds
            // one.
            case Outcome::imports: EXPECT_FALSE(error) << *error; break;
            case Outcome::fileError:
                // Stops the test before an empty optional is read; the remaining files are then
                // not tried.
                ASSERT_TRUE(error);
                EXPECT_THAT(*error, StartsWith(path + ": "));
                EXPECT_THAT(*error, HasSubstr(expected.text));
                break;
            // The braces are required: without them the jump to the next case would skip the
            // initialisation of quiet and model, which does not compile.
            case Outcome::imageError: {
                ASSERT_TRUE(error);
                // The picture is looked for beside the OBJ file, so the message carries the
                // folder's path and the name from the table.
                EXPECT_EQ(*error, "could not load image: " + (folder / expected.text).generic_string());
                // Opened by the user, the model shows a placeholder and names the picture.
                options.missingTexture = MissingTexture::Placeholder;
                OutputCapture quiet;
                const Model model = loadObjModel(path, triangulate, options);
                // Must be an assertion, as front() on an empty list is undefined.
                ASSERT_FALSE(model.warnings.empty());
                EXPECT_THAT(model.warnings.front(), StartsWith(std::string("Warning: texture ")));
                EXPECT_THAT(model.warnings.front(), HasSubstr(expected.text));
                break;
            }
            case Outcome::parserError:
                ASSERT_TRUE(error);
                // Unlike fileError, this asks for no path at the start of the message.
                EXPECT_THAT(*error, HasSubstr(expected.text));
                break;
            }
        }
    }
}

} // namespace
} // namespace quorvel
