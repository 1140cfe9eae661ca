// The files that user-given paths stand for, and the quick quad check.
#include "model_loading/ModelSources.hpp"
#include "model_loading/ObjPrescan.hpp"

#include "model_loading/ObjParse.hpp"

#include "ModelTestSupport.hpp"
#include "support/TestData.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::OutputCapture;
using test::TempDir;
using ::testing::HasSubstr;

// Corners 1 to 4 go round a unit square. The fixtures append face lines to this text, so any
// position added later starts at index 5, as in the pentagon case.
const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
const std::string quadObj = square + "f 1 2 3 4\n";
// One triangle after a good quad is enough to make the answer false, so a check that stops at the
// first face would get this one wrong.
const std::string mixedObj = square + "f 1 2 3 4\nf 1 2 3\n";

// What the importer itself says: at least one face, and four corners on each.
bool importerSeesOnlyQuads(const std::string& path) {
    // Keeps whatever the reader prints out of the test log. The destructor ends the capture even
    // when parseObjFile throws, which the test over the third-party files relies on.
    OutputCapture quiet;
    // Read without triangulation: with true, the quads would arrive already split into triangles
    // and no file would count as pure quads.
    const ParsedObj reader = parseObjFile(path, false);
    std::size_t faces = 0;
    bool allQuads = true;
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        faces += shape.mesh.num_face_vertices.size();
        for (const unsigned int corners : shape.mesh.num_face_vertices) allQuads = allQuads && corners == 4;
    }
    // allQuads starts out true and stays so when there is nothing to look at, so the face count is
    // what turns a file with only positions into false.
    return faces > 0 && allQuads;
}

// The faces refer to texture coordinate 1 and normal 1, which this text does not define; the
// caller has to put a vt and a vn line in front of it. Each face line is 26 bytes, so 60,000 of
// them make about 1.56 million.
std::string manyQuads(int count) {
    std::string text = square;
    for (int i = 0; i < count; ++i) text += "f 1/1/1 2/1/1 3/1/1 4/1/1\n";
    return text;
}

TEST(ModelSources, TheQuickQuadCheckAgreesWithTheImporter) {
    struct Case {
        const char* name;
        std::string text;
        bool quads;
    };
    const std::string normals = "vt 0 0\nvn 0 0 1\n";
    // About 1.6 MB: lines cross the reader's block boundaries.
    const std::string large = normals + manyQuads(60000);
    // Each text aims at one way of misreading a face line. In "index forms", -4 -3 -2 -1 count
    // back from the last position and mean 1 2 3 4. In "cr only" the closing triangle is found
    // only if a lone carriage return ends a line. In "other f words" the comment and the "fo" line
    // each carry three numbers, so taking either for a face would wrongly give false.
    const Case cases[] = {
        {"quads", quadObj, true},
        {"mixed", mixedObj, false},
        {"triangles", square + "f 1 2 3\nf 1 3 4\n", false},
        {"pentagon", square + "v 0 2 0\nf 1 2 3 5 4\n", false},
        {"no faces", square, false},
        {"index forms", square + normals + "f 1/1/1 2/1/1 3/1/1 4/1/1\nf 1//1 2//1 3//1 4//1\nf -4 -3 -2 -1\n", true},
        {"spacing", square + "  f\t1  2\t3 4  \n\tf 1 2 3 4\t\n", true},
        {"crlf", "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\nf 1 2 3 4\r\nf 4 3 2 1\r\n", true},
        {"cr only", "v 0 0 0\rv 1 0 0\rv 1 1 0\rv 0 1 0\rf 1 2 3 4\rf 1 2 3\r", false},
        {"no final newline", square + "f 1 2 3 4\nf 1 2 3", false},
        {"other f words", square + "# f 1 2 3\nfo 1 2 3\nf 1 2 3 4\n", true},
        {"groups and materials", "o a\n" + square + "g g1\ns 1\nusemtl none\nf 1 2 3 4\ng g2\nf 4 3 2 1\n", true},
        {"large quads", large, true},
        {"large, triangle at the end", large + "f 1 2 3\n", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(std::string(c.name) + ".obj", c.text);
        EXPECT_EQ(prescanObjFile(path).everyFaceIsQuad(), c.quads);
        // The expected value is held against the importer as well, so a failure here alone points
        // at the table, and one on the line above alone points at the prescan.
        EXPECT_EQ(importerSeesOnlyQuads(path), c.quads) << "the fixture itself is wrong";
    }
}

TEST(ModelSources, TheQuickQuadCheckAgreesWithTheImporterOnTheThirdPartyFiles) {
    MARROWLIGHT_NEEDS_TESTDATA();
    const fs::path testdata = test::testDataFolder();
    int compared = 0;
    int quads = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(testdata)) {
        if (!entry.is_regular_file() || !isObjFileName(entry.path())) continue;
        const std::string path = entry.path().generic_string();
        bool importer = false;
        // The importer goes first: a file it throws on is skipped before the prescan is asked, and
        // does not count towards the totals below.
        try {
            importer = importerSeesOnlyQuads(path);
        } catch (const std::runtime_error&) {
            continue; // files the importer refuses are never imported as quads
        }
        EXPECT_EQ(prescanObjFile(path).everyFaceIsQuad(), importer) << path;
        ++compared;
        quads += importer ? 1 : 0;
    }
    // Without these lower bounds the test would pass on a folder where the loop found nothing to
    // compare, or where every answer was false.
    EXPECT_GE(compared, 40);
    EXPECT_GE(quads, 10) << "the quad models and the pure-quad edge cases";
}

TEST(ModelSources, FilePathsKeepTheirOrderAndPureQuadFilesGoToBothLists) {
    TempDir dir;
    const std::string quad = dir.write("scans/quad.obj", quadObj);
    const std::string mixed = dir.write("mixed.obj", mixedObj);
    const std::string upper = dir.write("UPPER.OBJ", quadObj);

    // The mixed file is given twice and comes back twice, so repeated paths are not merged.
    // UPPER.OBJ shows that the letter case of the extension does not matter.
    const ModelSources sources = collectModelSources({mixed, quad, upper, mixed});
    EXPECT_EQ(sources.triangleFiles, (std::vector<fs::path>{mixed, quad, upper, mixed}));
    EXPECT_EQ(sources.quadFiles, (std::vector<fs::path>{quad, upper}));
    EXPECT_EQ(collectModelSources({}), ModelSources{});
}

TEST(ModelSources, AFolderWithTriangulatedOrQuadsIsReadLikeTheModelsFolder) {
    TempDir dir;
    // Quad files in triangulated/ and mixed files in quads/: the folder decides,
    // not the faces.
    dir.write("set/triangulated/a/one.obj", quadObj);
    dir.write("set/triangulated/a/two.obj", mixedObj);
    dir.write("set/triangulated/a/notes.txt", "");
    dir.write("set/triangulated/b/three.obj", quadObj);
    dir.write("set/triangulated/b/deeper/four.obj", quadObj); // two levels down: not read
    dir.write("set/quads/c/five.obj", mixedObj);
    dir.write("set/loose.obj", quadObj); // beside the model folders: not read
    // This folder has quads/ but no triangulated/: either one of the two is enough for the folder
    // to be read this way.
    dir.write("only-quads/quads/d/six.obj", quadObj);

    const ModelSources sources =
        collectModelSources({(dir.path() / "set").string(), (dir.path() / "only-quads").string()});
    // The order is the folder scan's own.
    EXPECT_EQ(sources.triangleFiles, modelFolderFiles(dir.path() / "set/triangulated"));
    // Comparing with modelFolderFiles alone would also pass if both left out or added the same
    // file, so the names are checked on their own. They are sorted because the scan's order is not
    // what this part tests.
    std::vector<std::string> names;
    for (const fs::path& file : sources.triangleFiles) names.push_back(file.filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one.obj", "three.obj", "two.obj"}));
    // five.obj holds a triangle and is still listed as a quad file, because it lies in quads/. The
    // second folder's file follows the first's, in the order of the arguments.
    EXPECT_EQ(sources.quadFiles,
              (std::vector<fs::path>{dir.path() / "set/quads/c/five.obj", dir.path() / "only-quads/quads/d/six.obj"}));
}

TEST(ModelSources, AnyOtherFolderGivesItsObjFilesAndThoseOneFolderDownSortedByPath) {
    TempDir dir;
    const fs::path root = dir.path() / "downloads";
    dir.write("downloads/z.obj", mixedObj);
    dir.write("downloads/b/teapot.obj", mixedObj);
    dir.write("downloads/b/Cube.OBJ", quadObj);
    dir.write("downloads/a.obj", quadObj);
    dir.write("downloads/b/deeper/hidden.obj", quadObj); // two levels down
    dir.write("downloads/readme.txt", "");
    dir.write("downloads/.obj", quadObj);              // no name of its own
    fs::create_directories(root / "folder.obj");        // a folder, not a file

    const ModelSources sources = collectModelSources({root.string()});
    // The files from b/ stand between a.obj and z.obj: the sort runs over the whole paths, not
    // over the folder's own files first and its subfolders after. Here, unlike with triangulated/
    // and quads/, the faces decide which files also go to quadFiles.
    EXPECT_EQ(sources.triangleFiles,
              (std::vector<fs::path>{root / "a.obj", root / "b/Cube.OBJ", root / "b/teapot.obj", root / "z.obj"}));
    EXPECT_EQ(sources.quadFiles, (std::vector<fs::path>{root / "a.obj", root / "b/Cube.OBJ"}));

    fs::create_directories(dir.path() / "empty");
    EXPECT_EQ(collectModelSources({(dir.path() / "empty").string()}), ModelSources{});
}

TEST(ModelSources, WhatCannotBeOpenedIsRefusedByNameWithoutOpeningItAndTheRestIsTaken) {
    TempDir dir;
    const std::string good = dir.write("good.obj", quadObj);
    const std::string text = dir.write("notes.txt", "");
    const std::string missing = (dir.path() / "missing.obj").generic_string();
    // Named pipes: opening one for reading would wait for a writer that never comes.
    const fs::path pipe = dir.path() / "pipe.obj";
    // An assertion, because without the pipe the path would simply be missing and the case would
    // test a different refusal.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    dir.write("loose/a.obj", quadObj);
    dir.write("loose/inner/b.obj", mixedObj);
    // This pipe lies beside a readable file one folder down; refusing it must not cost its
    // neighbour b.obj.
    ASSERT_EQ(mkfifo((dir.path() / "loose/inner/waits.obj").c_str(), 0600), 0);
    dir.write("set/triangulated/a/one.obj", quadObj);
    dir.write("set/triangulated/stray.obj", quadObj); // beside the model folders: not read
    ASSERT_EQ(mkfifo((dir.path() / "set/triangulated/a/fifo.obj").c_str(), 0600), 0);
    dir.write("set/quads/c/two.obj", quadObj);

    // What one path adds to lists that already hold good.obj: its triangle files, its quad files
    // and the messages for what was refused.
    struct Case {
        std::string path;
        std::vector<fs::path> triangles;
        std::vector<fs::path> quads;
        std::vector<std::string> refused;
    };
    // Messages name only the last part of the path, so /dev/null is reported as "null". It and
    // notes.txt are refused for their names, while pipe.obj has a fitting name and is refused for
    // its kind.
    const std::vector<Case> cases{
        {missing, {}, {}, {"could not open missing.obj: no such file or folder"}},
        {text, {}, {}, {"not an OBJ file: notes.txt"}},
        {"/dev/null", {}, {}, {"not an OBJ file: null"}},
        {pipe.string(), {}, {}, {"could not open pipe.obj: a named pipe, not a regular file"}},
        {(dir.path() / "loose").string(),
         {dir.path() / "loose/a.obj", dir.path() / "loose/inner/b.obj"},
         {dir.path() / "loose/a.obj"},
         {"could not open waits.obj: a named pipe, not a regular file"}},
        {(dir.path() / "set").string(),
         {dir.path() / "set/triangulated/a/one.obj"},
         {dir.path() / "set/quads/c/two.obj"},
         {"could not open fifo.obj: a named pipe, not a regular file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // good.obj goes in first, so each case also shows that a refusal leaves the entries
        // already collected in place.
        ModelSources sources;
        addModelSource(sources, good);
        addModelSource(sources, c.path);
        std::vector<fs::path> triangles{good};
        triangles.insert(triangles.end(), c.triangles.begin(), c.triangles.end());
        std::vector<fs::path> quads{good};
        quads.insert(quads.end(), c.quads.begin(), c.quads.end());
        EXPECT_EQ(sources.triangleFiles, triangles);
        EXPECT_EQ(sources.quadFiles, quads);
        EXPECT_EQ(sources.refused, c.refused);
    }

    // The working folder's scan at start-up refuses a pipe too, as an error
    // naming it, rather than opening it.
    dir.write("start/x/ok.obj", quadObj);
    ASSERT_EQ(mkfifo((dir.path() / "start/x/fifo.obj").c_str(), 0600), 0);
    // modelFolderFiles has no list of refusals to fill and throws instead, with the same wording
    // that addModelSource records. ADD_FAILURE is reached only when nothing was thrown.
    try {
        modelFolderFiles(dir.path() / "start");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "could not open fifo.obj: a named pipe, not a regular file");
    }
}

} // namespace
} // namespace quorvel
