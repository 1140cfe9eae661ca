/*
 * Checks that files parsed ahead of time are handed out just as if each had been parsed on the
 * spot. Each test writes small OBJ files into a temporary directory, gives a list of path and
 * triangulate pairs to the object under test, then takes results in or out of turn. A taken result
 * goes through a helper that turns it into plain values, so it can be compared with a fresh parse
 * of the same file. The list is used strictly from the front, and one mismatched request ends it.
 */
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
        // On failure this throws before the loop, so the corner count stays 0 and only the message
        // is kept.
        const ParsedObj reader = announceParse(std::move(result), test::console());
        for (const auto& shape : reader.GetShapes()) announced.corners += shape.mesh.indices.size();
    } catch (const std::runtime_error& error) {
        announced.error = error.what();
    }
    // Reached after success and after a caught failure alike; the capture is finished before its
    // text is read.
    capture.finish();
    announced.err = capture.err();
    return announced;
}

TEST(ParseAhead, HandsOutEachFileInOrderWithTheMessagesOfAParseInLine) {
    TempDir dir;
    const std::string a = dir.write("a/a.obj", triangle);
    const std::string b = dir.write("b/b.obj", warned);
    const std::string c = dir.write("c/c.obj", quad);
    // Never written to disk, yet it still uses up a turn: its failure travels inside the taken
    // result.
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
        // Each case breaks one half of the pair at the front: b comes one turn early, or a is
        // asked for with triangulate false.
        EXPECT_FALSE(ahead.take(c.path, c.triangulate).has_value()) << c.name;
        EXPECT_FALSE(ahead.take(a, true).has_value()) << c.name << ": nothing is handed out after that";
    }
}

TEST(ParseAhead, StopsWhenDroppedBeforeEverythingWasTaken) {
    TempDir dir;
    const std::string a = dir.write("a.obj", triangle);
    // The same file may be listed repeatedly; two entries are still untaken when the test ends.
    ParseAhead ahead({{a, true}, {a, true}, {a, true}});
    ASSERT_TRUE(ahead.take(a, true).has_value());
    // The destructor joins the thread that waits to parse the next file.
}

} // namespace
} // namespace quorvel
