#include "model_loading/ParseAhead.hpp"

#include "ModelTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quorvel {
namespace {

using test::OutputCapture;
using test::TempDir;
using ::testing::HasSubstr;

const char* const triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
const char* const quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
// A library that does not exist: the parser warns and goes on.
const char* const warned = "mtllib missing.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

struct Announced {
    std::size_t corners = 0;
    std::string err;
    std::string error; // the exception's message, if any
};

// What announceParse makes of a result: the corner count, the messages and
// the failure, as the import would meet them.
Announced announce(ObjParseResult&& result) {
    Announced announced;
    OutputCapture capture;
    try {
        const tinyobj::ObjReader reader = announceParse(std::move(result));
        for (const auto& shape : reader.GetShapes()) announced.corners += shape.mesh.indices.size();
    } catch (const std::runtime_error& error) {
        announced.error = error.what();
    }
    capture.finish();
    announced.err = capture.err();
    return announced;
}

TEST(ParseAhead, HandsOutEachFileInOrderWithTheMessagesOfAParseInLine) {
    TempDir dir;
    const std::string a = dir.write("a/a.obj", triangle);
    const std::string b = dir.write("b/b.obj", warned);
    const std::string c = dir.write("c/c.obj", quad);
    const std::string missing = (dir.path() / "gone.obj").generic_string();
    ParseAhead ahead({{a, true}, {b, true}, {c, false}, {missing, true}});

    struct Case {
        std::string path;
        bool triangulate;
    };
    for (const Case& file : {Case{a, true}, Case{b, true}, Case{c, false}, Case{missing, true}}) {
        SCOPED_TRACE(file.path);
        std::optional<ObjParseResult> taken = ahead.take(file.path, file.triangulate);
        ASSERT_TRUE(taken.has_value());
        const Announced fromAhead = announce(std::move(*taken));
        const Announced inLine = announce(parseObjQuietly(file.path, file.triangulate));
        EXPECT_EQ(fromAhead.corners, inLine.corners);
        EXPECT_EQ(fromAhead.err, inLine.err);
        EXPECT_EQ(fromAhead.error, inLine.error);
        EXPECT_THAT(fromAhead.err, ::testing::StartsWith("loading obj from file...\n"));
    }
    EXPECT_FALSE(ahead.take(a, true).has_value()) << "the list is used up";
}

TEST(ParseAhead, AFileOutOfTurnEndsTheParsingAhead) {
    TempDir dir;
    const std::string a = dir.write("a.obj", triangle);
    const std::string b = dir.write("b.obj", triangle);
    struct Case {
        const char* name;
        std::string path;
        bool triangulate;
    };
    for (const Case& c : {Case{"another file", b, true}, Case{"other options", a, false}}) {
        ParseAhead ahead({{a, true}, {b, true}});
        EXPECT_FALSE(ahead.take(c.path, c.triangulate).has_value()) << c.name;
        EXPECT_FALSE(ahead.take(a, true).has_value()) << c.name << ": nothing is handed out after that";
    }
}

TEST(ParseAhead, StopsWhenDroppedBeforeEverythingWasTaken) {
    TempDir dir;
    const std::string a = dir.write("a.obj", triangle);
    ParseAhead ahead({{a, true}, {a, true}, {a, true}});
    ASSERT_TRUE(ahead.take(a, true).has_value());
    // The destructor joins the thread that waits to parse the next file.
}

TEST(ParseAhead, TheStartupFilesAreTheFolderScansInOrderAndSkipFoldersThatCannotBeListed) {
    TempDir dir;
    dir.write("triangulated/one/one.obj", triangle);
    dir.write("quads/two/two.obj", quad);
    const auto files = startupModelFiles(dir.path() / "triangulated", dir.path() / "quads");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path.filename(), "one.obj");
    EXPECT_TRUE(files[0].triangulate);
    EXPECT_EQ(files[1].path.filename(), "two.obj");
    EXPECT_FALSE(files[1].triangulate);

    dir.write("broken/plain.txt", "a plain file where folders belong");
    const auto skipped = startupModelFiles(dir.path() / "missing", dir.path() / "broken");
    EXPECT_TRUE(skipped.empty());
}

TEST(ParseAhead, CommandLineFilesAreTheTriangleModelsThenTheQuadModelsOfThePaths) {
    TempDir dir;
    const std::string tri = dir.write("tri.obj", triangle);
    const std::string four = dir.write("four.obj", quad);
    dir.write("folder/triangulated/a/a.obj", triangle);
    dir.write("folder/quads/b/b.obj", quad);

    const auto files = commandLineModelFiles({four, tri, (dir.path() / "folder").string()});
    std::vector<std::pair<std::string, bool>> got;
    for (const ParseAheadFile& file : files) got.emplace_back(file.path.filename().string(), file.triangulate);
    // A file whose faces are all quads is a triangle model and a quad model.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"four.obj", true}, {"tri.obj", true}, {"a.obj", true}, {"four.obj", false}, {"b.obj", false}};
    EXPECT_EQ(got, expected);

    // A path the viewer refuses gives nothing to parse ahead; the others still do.
    const auto beside = commandLineModelFiles({(dir.path() / "gone.obj").string(), tri});
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(beside[0].path, tri);
    EXPECT_TRUE(commandLineModelFiles({dir.write("notes.txt", "text")}).empty());
}

} // namespace
} // namespace quorvel
