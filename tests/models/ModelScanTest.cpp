// Model folder scan and model entries.
#include "model_loading/ModelList.hpp"

#include "ModelGlSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::ModelGlTest;
using test::OutputCapture;
using test::TempDir;
using ::testing::HasSubstr;

// One quad: 4 vertices as it stands, 6 once triangulated into two triangles. The counts tell which
// way it was imported.
const char* const quadObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

std::vector<std::string> namesOf(const ModelList& list) {
    std::vector<std::string> names;
    for (const ModelEntry& entry : list) names.push_back(entry.getName());
    return names;
}

int32_t vertexTotal(const Model& model) {
    int32_t total = 0;
    for (const Mesh& mesh : model.meshes) total += mesh.vertexCount();
    return total;
}

// Tests that scan more than once clear the list in between. When a scan throws, out and err keep
// their earlier values, as they are assigned after it returns.
class ModelScanTest : public ModelGlTest {
protected:
    // Scans with the console captured; the list is kept when the scan throws.
    void scan(const fs::path& folder, bool triangulate = true) {
        OutputCapture capture;
        scanModelFolder(list, folder, triangulate, {}, nullptr, test::console());
        capture.finish();
        out = capture.out();
        err = capture.err();
    }
    ModelList list;
    std::string out;
    std::string err;
};

TEST_F(ModelScanTest, FoldersWithoutModelFilesGiveAnEmptyListAndPrintNothing) {
    // The names cover a different letter case, a longer or missing extension, and ".obj" itself,
    // which the file system library treats as a name without an extension.
    fs::create_directories(dir.path() / "empty");
    // Valid OBJ contents everywhere: a file wrongly taken would load.
    for (const char* name : {"MODEL.OBJ", "mixed.Obj", ".obj", "model.obj.bak", "model.objx", "model_obj", "notes.txt"})
        dir.write(fs::path("unlisted/sub") / name, quadObj);
    dir.write("unlisted/sub/deeper/model.obj", quadObj); // two levels below the folder
    fs::create_directories(dir.path() / "unlisted/empty-sub");

    for (const char* folder : {"empty", "unlisted"}) {
        SCOPED_TRACE(folder);
        list.clear();
        scan(dir.path() / folder);
        EXPECT_TRUE(list.empty()) << ::testing::PrintToString(namesOf(list));
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "");
    }
}

TEST_F(ModelScanTest, EveryObjFileOneFolderDownBecomesAnEntryNamedByItsFile) {
    dir.write("models/pair/a.obj", quadObj);
    dir.write("models/pair/b.obj", quadObj);
    dir.write("models/pair/readme.txt", "not a model");
    dir.write("models/single/c.obj", quadObj);
    // Without triangulation each quad keeps its 4 vertices, as checked below.
    scan(dir.path() / "models", false);

    // Expected order: folders, then files, as the file system lists them.
    std::vector<std::string> expected;
    // The order of a directory_iterator is unspecified, so the expected names are gathered by
    // walking the same folders instead of being written down or sorted.
    for (const auto& folder : fs::directory_iterator(dir.path() / "models"))
        for (const auto& file : fs::directory_iterator(folder.path()))
            if (file.path().extension() == ".obj") expected.push_back(file.path().filename().string());
    EXPECT_EQ(namesOf(list), expected);
    ASSERT_EQ(list.size(), 3u);
    for (const ModelEntry& entry : list) EXPECT_EQ(vertexTotal(entry.getModel()), 4) << entry.getName();
    // Each import printed its own progress lines.
    EXPECT_EQ(out, "\rmesh 1/1\n\n\rmesh 1/1\n\n\rmesh 1/1\n\n");
}

TEST_F(ModelScanTest, TheTriangulateFlagReachesEveryImport) {
    dir.write("models/one/q.obj", quadObj);
    for (const bool triangulate : {true, false}) {
        list.clear();
        scan(dir.path() / "models", triangulate);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(vertexTotal(list[0].getModel()), triangulate ? 6 : 4);
    }
}

// The extension makes no difference: a stray model file fails the scan just as a text file does.
// Only the error is checked, since whether the good folder was read first depends on the listing
// order.
TEST_F(ModelScanTest, AnEntryDirectlyInTheFolderThatIsNoFolderFailsTheScan) {
    for (const char* name : {"stray.obj", "notes.txt"}) {
        SCOPED_TRACE(name);
        // A fresh root for each name; in a shared one the first stray file would still be there
        // and could be the one reported.
        TempDir root;
        root.write("models/good/a.obj", quadObj);
        const fs::path stray = root.path() / "models" / name;
        root.write(fs::path("models") / name, quadObj);
        list.clear();
        try {
            scan(root.path() / "models");
            ADD_FAILURE() << "no error";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.path1(), stray);
            EXPECT_THAT(error.what(), HasSubstr(stray.string()));
        }
    }
}

// The error comes through as a filesystem_error carrying the path, and no entry has been added by
// then.
TEST_F(ModelScanTest, AMissingFolderFailsWithTheFileSystemErrorNamingIt) {
    const fs::path missing = dir.path() / "no-such-models";
    try {
        scan(missing);
        ADD_FAILURE() << "no error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.path1(), missing);
        EXPECT_THAT(error.what(), HasSubstr(missing.string()));
    }
    EXPECT_TRUE(list.empty());
}

// OBJ indices count from 1, so the importer rejects this face. A filesystem_error is a
// runtime_error too; the text check makes sure it is the parser's message that arrived.
TEST_F(ModelScanTest, AnImportErrorPropagatesUnchanged) {
    dir.write("models/bad/bad.obj", "v 0 0 0\nf 0 1 2\n"); // index 0 is not allowed
    try {
        scan(dir.path() / "models");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("Failed parse `f' line"));
    }
}

TEST_F(ModelScanTest, MovingAnEntryHandsOverItsModelAndName) {
    // Keeps the progress lines of the imports below off the test's console.
    OutputCapture quiet;
    ModelEntry entry(dir.write("m/teapot.obj", quadObj), false);
    EXPECT_EQ(entry.getName(), "teapot.obj");
    // Remembered before the move, to show that the same GL object changes hands and no new one is
    // made.
    const GLuint vertexArray = entry.getModel().vertexArray.getId();

    ModelEntry moved(std::move(entry));
    EXPECT_EQ(moved.getName(), "teapot.obj");
    EXPECT_EQ(moved.getModel().vertexArray.getId(), vertexArray);
    // The source gives up its name and holds 0, so its destructor cannot delete the object that
    // the new entry now owns.
    EXPECT_EQ(entry.getModel().vertexArray.getId(), 0u);
    EXPECT_TRUE(entry.getModel().meshes.empty());
    EXPECT_TRUE(entry.getName().empty());

    // Growing a list moves its entries; their objects stay alive.
    ModelList grown;
    grown.push_back(std::move(moved));
    // Eight more entries make the list reallocate, which moves the first one again. Had a
    // moved-from entry deleted the vertex array on its way out, glIsVertexArray would return
    // false.
    for (int i = 0; i < 8; ++i) grown.emplace_back(dir.write("m/teapot.obj", quadObj), false);
    EXPECT_EQ(grown[0].getModel().vertexArray.getId(), vertexArray);
    EXPECT_TRUE(glIsVertexArray(vertexArray));
}

} // namespace
} // namespace quorvel
