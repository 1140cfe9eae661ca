// The import plan: which files the start-up and drops open, in which order,
// and what the plan already knows of them.
#include "model_loading/ImportPlan.hpp"

#include "ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

const char* const triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
// The four-cornered face lets this text count as a triangle model and as a quad model, while the
// text above has only three corners. The `mtllib` and `s` lines give a prescan something to
// record.
const char* const quad = "mtllib q.mtl\ns 1\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

using Planned = std::vector<std::pair<std::string, bool>>; // file name, triangulate

// Keeps the plan's order, so comparing the result checks sequence as well as content. Folders are
// dropped, so files within one test need distinct names to be told apart.
Planned namesOf(const ImportPlan& plan) {
    Planned names;
    for (const PlannedFile& file : plan.files) names.emplace_back(file.path.filename().string(), file.triangulate);
    return names;
}

TEST(ImportPlan, TheModelFoldersGiveTheTriangleFolderThenTheQuadFolder) {
    TempDir dir;
    dir.write("triangulated/one/one.obj", triangle);
    dir.write("quads/two/two.obj", quad);
    const ImportPlan plan = planModelFolders(dir.path() / "triangulated", dir.path() / "quads");
    EXPECT_EQ(namesOf(plan), (Planned{{"one.obj", true}, {"two.obj", false}}));
    EXPECT_FALSE(plan.fault);
    EXPECT_FALSE(plan.files[0].prescan) << "the folders decide the lists: no file is read";
}

TEST(ImportPlan, AModelFolderThatCannotBeListedFailsAfterTheFoldersBeforeIt) {
    TempDir dir;
    dir.write("triangulated/one/one.obj", triangle);
    // This folder exists, but its only entry is no folder; the `missing` path below covers a
    // folder that is absent altogether.
    dir.write("broken/plain.txt", "a plain file where folders belong");
    struct Case {
        const char* name;
        fs::path triangles, quads;
        Planned files;
        // Expected `filesBeforeFault`: 1 when the quad folder fails, as one.obj is already
        // planned. It is 0 when the triangle folder fails, and then the valid folder passed as
        // `quads` adds nothing either.
        std::size_t before;
    };
    const std::vector<Case> cases{
        {"quad folder", dir.path() / "triangulated", dir.path() / "broken", {{"one.obj", true}}, 1},
        {"triangle folder", dir.path() / "missing", dir.path() / "triangulated", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportPlan plan = planModelFolders(c.triangles, c.quads);
        EXPECT_EQ(namesOf(plan), c.files);
        // Must stop the test when unset, because rethrowing a null exception pointer is undefined.
        ASSERT_TRUE(plan.fault);
        EXPECT_EQ(plan.filesBeforeFault, c.before);
        EXPECT_THROW(std::rethrow_exception(plan.fault), std::exception);
    }
}

TEST(ImportPlan, TheCommandLineGivesAllTriangleModelsThenAllQuadModelsWithTheirPrescans) {
    TempDir dir;
    const std::string tri = dir.write("tri.obj", triangle);
    const std::string four = dir.write("four.obj", quad);
    dir.write("folder/triangulated/a/a.obj", triangle);
    dir.write("folder/quads/b/b.obj", quad);

    // four.obj comes before tri.obj and the folder last, so the expected list shows argument order
    // kept within the triangle group and again within the quad group.
    const ImportPlan plan = planCommandLine({four, tri, (dir.path() / "folder").string()});
    // A file whose faces are all quads is a triangle model and a quad model.
    EXPECT_EQ(namesOf(plan),
              (Planned{{"four.obj", true}, {"tri.obj", true}, {"a.obj", true}, {"four.obj", false}, {"b.obj", false}}));
    // The files read to sort them keep what was read: the import reads them no more.
    ASSERT_TRUE(plan.files[0].prescan);
    EXPECT_TRUE(plan.files[0].prescan->smoothingLines);
    // One inner list per `mtllib` line, holding the names on that line.
    EXPECT_EQ(plan.files[0].prescan->materialLibraryLines, (std::vector<std::vector<std::string>>{{"q.mtl"}}));
    EXPECT_TRUE(plan.files[3].prescan);
    EXPECT_FALSE(plan.files[2].prescan) << "a model folder's file is not read to be planned";

    // A path the viewer refuses is named; the others are still planned.
    const ImportPlan beside = planCommandLine({(dir.path() / "gone.obj").string(), tri});
    EXPECT_EQ(namesOf(beside), (Planned{{"tri.obj", true}}));
    // The message carries the bare file name, not the temporary folder's path.
    EXPECT_EQ(beside.refused, std::vector<std::string>{"could not open gone.obj: no such file or folder"});
    EXPECT_TRUE(planCommandLine({dir.write("notes.txt", "text")}).files.empty());
}

TEST(ImportPlan, ADroppedPathGivesItsTriangleModelsThenItsQuadModels) {
    TempDir dir;
    // Written before a.obj but expected after it: directory iteration has no specified order, so
    // the plan must sort by name.
    dir.write("drop/z.obj", quad);
    dir.write("drop/a.obj", triangle);
    const ImportPlan plan = planDroppedPath((dir.path() / "drop").string());
    EXPECT_EQ(namesOf(plan), (Planned{{"a.obj", true}, {"z.obj", true}, {"z.obj", false}}));
}

} // namespace
} // namespace quorvel
