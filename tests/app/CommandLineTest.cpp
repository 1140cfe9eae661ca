// The command line: options, values, paths and the texts it answers with.
#include "app/CommandLine.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Kind = CommandLineResult::Kind;

// Puts one space between arguments, so {"--alpha", "0"} becomes "--alpha 0". The tests use it to
// name the failing case.
std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
    return text;
}

// A case states only how its result differs from a default ViewerOptions. The comparison takes the
// options as a whole, so a case also fails when parsing changes something it did not ask for.
struct GoodCase {
    std::vector<std::string> arguments;
    // Changes the defaults into what the arguments must give.
    std::function<void(ViewerOptions&)> expect;
};

TEST(CommandLine, GoodArgumentsGiveTheOptionsToRunWith) {
    // The first case has no arguments and must leave the defaults untouched. Values are given both
    // as the next argument and after "=", and both spellings must parse alike.
    const GoodCase cases[] = {
        {{}, [](ViewerOptions&) {}},
        {{"bunny.obj"}, [](ViewerOptions& o) { o.paths = {"bunny.obj"}; }},
        // Paths keep their order, with options before, between and after them.
        {{"b.obj", "--outer", "8", "scans", "--quads", "a.obj"},
         [](ViewerOptions& o) {
             // The number 8 belongs to --outer and must not turn up among the paths, while
             // "scans", which follows it, must.
             o.paths = {"b.obj", "scans", "a.obj"};
             o.outer = 8;
             o.quads = true;
         }},
        {{"--alpha", "0"}, [](ViewerOptions& o) { o.alpha = 0.0f; }},
        {{"--alpha=1"}, [](ViewerOptions& o) { o.alpha = 1.0f; }},
        {{"--alpha", "0.25"}, [](ViewerOptions& o) { o.alpha = 0.25f; }},
        {{"--alpha=.5"}, [](ViewerOptions& o) { o.alpha = 0.5f; }},
        {{"--outer", "1", "--inner", "0"},
         [](ViewerOptions& o) {
             // These are the lowest levels accepted, and they differ: the outer level starts at 1,
             // the inner level at 0.
             o.outer = 1;
             o.inner = 0;
         }},
        {{"--outer=64", "--inner=64"},
         [](ViewerOptions& o) {
             // 64 is the highest value for both levels; the bad cases below try 65.
             o.outer = 64;
             o.inner = 64;
         }},
        {{"--levels", "fixed"}, [](ViewerOptions& o) { o.levels = LevelMode::Fixed; }},
        {{"--levels=distance"}, [](ViewerOptions& o) { o.levels = LevelMode::Distance; }},
        {{"--levels", "screen", "--pixels", "16"},
         [](ViewerOptions& o) {
             o.levels = LevelMode::Screen;
             o.pixels = 16;
         }},
        {{"--pixels=1"}, [](ViewerOptions& o) { o.pixels = 1; }},
        {{"--no-tessellation", "--smooth-normals", "--stats", "--follow", "--cull", "--no-guard", "--no-watertight"},
         [](ViewerOptions& o) {
             // Seven flags that take no value, given together: none of them may take the flag
             // after it as a value or switch another one off.
             o.noTessellation = o.smoothNormals = o.stats = o.follow = o.cull = o.noGuard = o.noWatertight = true;
         }},
        {{"--wireframe", "left"}, [](ViewerOptions& o) { o.wireframe = ViewSides::Left; }},
        {{"--wireframe=both", "--base-mesh", "right", "--colour-levels=left"},
         [](ViewerOptions& o) {
             // Each of the three options keeps its own choice of views, and the two ways of
             // writing a value can be mixed in one command line.
             o.wireframe = ViewSides::Both;
             o.baseMesh = ViewSides::Right;
             o.colourLevels = ViewSides::Left;
         }},
        {{"--surface", "pn", "--surface-left=phong"},
         [](ViewerOptions& o) {
             // Both values are stored as given. --surface-left does not overwrite surface; which
             // of the two counts for a view is settled later by leftSurface() and rightSurface().
             o.surface = SurfaceKind::Pn;
             o.surfaceLeft = SurfaceKind::Phong;
         }},
        {{"--surface-right", "pn"}, [](ViewerOptions& o) { o.surfaceRight = SurfaceKind::Pn; }},
        {{"--screenshot", "out.png", "--frames", "10", "model.obj"},
         [](ViewerOptions& o) {
             o.screenshot = "out.png";
             o.frames = 10;
             o.paths = {"model.obj"};
         }},
        {{"--screenshot=shots/Out.PNG", "--frames=1"},
         [](ViewerOptions& o) {
             // The ending is matched without regard to case, and the name is kept as typed, folder
             // included.
             o.screenshot = "shots/Out.PNG";
             o.frames = 1;
         }},
        {{"--frames", "2147483647"}, [](ViewerOptions& o) { o.frames = 2147483647; }},
        // A repeated option keeps its last value.
        {{"--outer", "4", "--outer", "9"}, [](ViewerOptions& o) { o.outer = 9; }},
        // "--" ends the options; a lone "-" is a path.
        {{"--quads", "--", "--outer", "-x.obj"},
         [](ViewerOptions& o) {
             // --quads comes before the "--" and still counts as an option. After it, "--outer" is
             // a plain path, so it neither needs a value nor raises an error.
             o.quads = true;
             o.paths = {"--outer", "-x.obj"};
         }},
        {{"-"}, [](ViewerOptions& o) { o.paths = {"-"}; }},
        // A value may start with one dash: it is then checked like any other.
        {{"--screenshot", "-shot.png"}, [](ViewerOptions& o) { o.screenshot = "-shot.png"; }},
        {{"--reference", "scans/Bunny.OBJ", "--best-alpha", "--export=out/refined.obj"},
         [](ViewerOptions& o) {
             // As with .png, the upper-case ending .OBJ is accepted and the spelling kept. The
             // reference and the export file are separate settings, and neither adds to the paths.
             o.reference = "scans/Bunny.OBJ";
             o.bestAlpha = true;
             o.exportFile = "out/refined.obj";
         }},
        {{"--simplify", "0.02", "--colour-distance=left"},
         [](ViewerOptions& o) {
             // The fraction must lie strictly between 0 and 1: 0.02 and 0.999 pass, while 0 and 1
             // are refused in the bad cases.
             o.simplify = 0.02f;
             o.colourDistance = ViewSides::Left;
         }},
        {{"--simplify=0.999"}, [](ViewerOptions& o) { o.simplify = 0.999f; }},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const CommandLineResult result = parseArguments(c.arguments);
        // The text is printed on failure because it holds the reason when good arguments are
        // refused. The assertion ends the whole test, so later cases do not run after such a
        // failure.
        ASSERT_EQ(result.kind, Kind::Run) << result.text;
        ViewerOptions expected;
        // Starts from fresh defaults for each case, so nothing carries over from the one before.
        c.expect(expected);
        EXPECT_TRUE(result.options == expected);
        EXPECT_EQ(result.exitStatus(), 0);
    }
}

// The line is the exact text expected, without a newline; reportCommandLineResult adds that when
// it prints.
struct BadCase {
    std::vector<std::string> arguments;
    std::string line;
};

TEST(CommandLine, BadArgumentsGiveOneLineNamingTheOptionAndWhatItAccepts) {
    // Option names are case-sensitive, and an unknown one is reported without its value:
    // "--wire=left" names "--wire". An argument starting with two dashes is not taken as a value,
    // so "--outer --quads" reports a missing value, whereas "-1" is taken and then refused by the
    // range. "--outer=" does supply a value, an empty one, and gets the "accepts" message instead
    // of "needs a value". 2147483648 is one more than the largest --frames value accepted above.
    const BadCase cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"model.obj", "--Outer", "8"}, "unknown option \"--Outer\""},
        {{"--wire=left"}, "unknown option \"--wire\""},
        {{"-x"}, "unknown option \"-x\""},
        {{"--outer"}, "--outer needs a value: a whole number from 1 to 64"},
        {{"--outer", "--quads"}, "--outer needs a value: a whole number from 1 to 64"},
        {{"--outer", "0"}, "--outer accepts a whole number from 1 to 64, not \"0\""},
        {{"--outer", "65"}, "--outer accepts a whole number from 1 to 64, not \"65\""},
        {{"--outer=8.0"}, "--outer accepts a whole number from 1 to 64, not \"8.0\""},
        {{"--outer=eight"}, "--outer accepts a whole number from 1 to 64, not \"eight\""},
        {{"--outer", " 8"}, "--outer accepts a whole number from 1 to 64, not \" 8\""},
        {{"--outer="}, "--outer accepts a whole number from 1 to 64, not \"\""},
        {{"--outer", "99999999999999999999"},
         "--outer accepts a whole number from 1 to 64, not \"99999999999999999999\""},
        {{"--inner", "-1"}, "--inner accepts a whole number from 0 to 64, not \"-1\""},
        {{"--inner", "65"}, "--inner accepts a whole number from 0 to 64, not \"65\""},
        {{"--alpha", "1.01"}, "--alpha accepts a number from 0 to 1, not \"1.01\""},
        {{"--alpha", "-0.1"}, "--alpha accepts a number from 0 to 1, not \"-0.1\""},
        {{"--alpha", "nan"}, "--alpha accepts a number from 0 to 1, not \"nan\""},
        {{"--alpha", "0.5x"}, "--alpha accepts a number from 0 to 1, not \"0.5x\""},
        {{"--alpha", "0,5"}, "--alpha accepts a number from 0 to 1, not \"0,5\""},
        {{"--alpha"}, "--alpha needs a value: a number from 0 to 1"},
        {{"--levels", "slow"}, "--levels accepts fixed, distance or screen, not \"slow\""},
        {{"--levels", "Fixed"}, "--levels accepts fixed, distance or screen, not \"Fixed\""},
        {{"--pixels", "0"}, "--pixels accepts a whole number from 1 to 64, not \"0\""},
        {{"--pixels", "65"}, "--pixels accepts a whole number from 1 to 64, not \"65\""},
        {{"--wireframe", "top"}, "--wireframe accepts left, right or both, not \"top\""},
        {{"--base-mesh"}, "--base-mesh needs a value: left, right or both"},
        {{"--colour-levels=all"}, "--colour-levels accepts left, right or both, not \"all\""},
        {{"--surface", "bezier"}, "--surface accepts phong or pn, not \"bezier\""},
        {{"--surface-left", "PN"}, "--surface-left accepts phong or pn, not \"PN\""},
        {{"--surface-right="}, "--surface-right accepts phong or pn, not \"\""},
        {{"--screenshot", "out.jpg"}, "--screenshot accepts a file name ending in .png, not \"out.jpg\""},
        {{"--screenshot", "out"}, "--screenshot accepts a file name ending in .png, not \"out\""},
        {{"--screenshot", ".png"}, "--screenshot accepts a file name ending in .png, not \".png\""},
        {{"--screenshot", "shots/.png"}, "--screenshot accepts a file name ending in .png, not \"shots/.png\""},
        {{"--screenshot"}, "--screenshot needs a value: a file name ending in .png"},
        {{"--simplify", "0"}, "--simplify accepts a number above 0 and below 1, not \"0\""},
        {{"--simplify", "1"}, "--simplify accepts a number above 0 and below 1, not \"1\""},
        {{"--simplify", "-0.5"}, "--simplify accepts a number above 0 and below 1, not \"-0.5\""},
        {{"--reference", "scan.ply"}, "--reference accepts an .obj file, not \"scan.ply\""},
        {{"--reference"}, "--reference needs a value: an .obj file"},
        {{"--export", "refined.png"}, "--export accepts a file name ending in .obj, not \"refined.png\""},
        {{"--export", "out/.obj"}, "--export accepts a file name ending in .obj, not \"out/.obj\""},
        {{"--frames", "0"}, "--frames accepts a whole number, 1 or more, not \"0\""},
        {{"--frames", "2147483648"}, "--frames accepts a whole number, 1 or more, not \"2147483648\""},
        {{"--quads=yes"}, "--quads takes no value"},
        {{"--no-guard="}, "--no-guard takes no value"},
        {{"--version=2"}, "--version takes no value"},
        // The first fault is the one reported.
        {{"--outer", "0", "--inner", "99"}, "--outer accepts a whole number from 1 to 64, not \"0\""},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const CommandLineResult result = parseArguments(c.arguments);
        // Stops at the first case of the wrong kind, since the text and status checked next would
        // then say little.
        ASSERT_EQ(result.kind, Kind::UsageError);
        // Compares the full line, so changing the wording of a range or of a message means
        // changing this table too.
        EXPECT_EQ(result.text, c.line);
        EXPECT_EQ(result.exitStatus(), 2);
    }
}

TEST(CommandLine, AUsageErrorPrintsItsLineAndTheHintOnStandardErrorWithStatus2) {
    std::ostringstream out, err;
    // The streams are passed in, which lets the test read what would go to standard output and
    // standard error.
    const int status = reportCommandLineResult(parseArguments({"--outer", "99"}), out, err);
    EXPECT_EQ(status, 2);
    // Nothing may reach standard output on an error, so a caller that reads it does not mistake
    // the message for a result.
    EXPECT_EQ(out.str(), "");
    // The hint is added when the result is reported; result.text holds just the first line.
    EXPECT_EQ(err.str(), "--outer accepts a whole number from 1 to 64, not \"99\"\nsee marrowlight --help\n");
}

TEST(CommandLine, HelpAndVersionPrintOnStandardOutputWithStatus0AndWinOverEverythingElse) {
    struct Case {
        std::vector<std::string> arguments;
        std::string text;
    };
    // A request for help or the version wins even over faults that stand before it: "--outer 99"
    // and "--bogus" are not reported here. When both are asked for, help wins although --version
    // comes first.
    const Case cases[] = {
        {{"--help"}, usageText()},
        {{"--version"}, versionText()},
        {{"model.obj", "--outer", "99", "--help"}, usageText()},
        {{"--bogus", "--version"}, versionText()},
        {{"--version", "--help"}, usageText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const CommandLineResult result = parseArguments(c.arguments);
        // Print is a kind of its own, apart from Run, so a caller can tell that there is nothing
        // to draw.
        ASSERT_EQ(result.kind, Kind::Print);
        std::ostringstream out, err;
        EXPECT_EQ(reportCommandLineResult(result, out, err), 0);
        // The text must come out exactly as the function returns it, with nothing added before or
        // after.
        EXPECT_EQ(out.str(), c.text);
        EXPECT_EQ(err.str(), "");
    }
    // After "--" they are paths.
    const CommandLineResult paths = parseArguments({"--", "--help"});
    // The same word that asks for help above now gives an ordinary run, with "--help" as its one
    // path.
    ASSERT_EQ(paths.kind, Kind::Run);
    EXPECT_EQ(paths.options.paths, std::vector<std::string>{"--help"});
    // rfind with position 0 can match only at the very start, so this checks that the text begins
    // with the program name and a space.
    EXPECT_EQ(versionText().rfind("marrowlight ", 0), 0u);
}

TEST(CommandLine, TheUsageTextListsEveryOptionWithWhatItAccepts) {
    const std::string text = usageText();
    EXPECT_EQ(text.rfind("usage: marrowlight [OPTIONS] [PATH ...]\n", 0), 0u) << text;
    // Pieces that end in a newline require the option and the name of its value to close their
    // line. What the value accepts is looked for separately, so the layout may change as long as
    // the wording stays the same.
    const std::vector<std::string> expected = {
        "--help\n",
        "--version\n",
        "--alpha A\n",
        "A: a number from 0 to 1",
        "--outer N\n",
        "N: a whole number from 1 to 64",
        "--inner N\n",
        "N: a whole number from 0 to 64",
        "--levels MODE\n",
        "MODE: fixed, distance or screen",
        "--pixels N\n",
        "--no-tessellation\n",
        "--quads\n",
        "--wireframe VIEWS\n",
        "VIEWS: left, right or both",
        "--smooth-normals\n",
        "--surface KIND\n",
        "--surface-left KIND\n",
        "--surface-right KIND\n",
        "KIND: phong or pn",
        "--base-mesh VIEWS\n",
        "--colour-levels VIEWS\n",
        "--follow\n",
        "--cull\n",
        "--no-watertight\n",
        "--no-guard\n",
        "--stats\n",
        "--screenshot FILE.png\n",
        "FILE.png: a file name ending in .png",
        "--frames N\n",
        "N: a whole number, 1 or more",
        "(default 3)",
    };
    // Each piece is searched for on its own, so their order is not checked. A failure prints the
    // missing piece and the whole text.
    for (const std::string& piece : expected) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
}

TEST(CommandLine, ArgvSkipsTheProgramNameAndDerivedValuesFollowTheirRules) {
    const char* const argv[] = {"/usr/bin/marrowlight", "--surface", "pn", "--surface-left", "phong", "a.obj"};
    // The count of 6 includes the program name, which must not end up among the paths.
    const CommandLineResult result = parseCommandLine(6, argv);
    ASSERT_EQ(result.kind, Kind::Run) << result.text;
    EXPECT_EQ(result.options.paths, std::vector<std::string>{"a.obj"});
    // The left view has its own option and uses it; the right view has none and falls back to
    // --surface.
    EXPECT_EQ(result.options.leftSurface(), SurfaceKind::Phong);
    EXPECT_EQ(result.options.rightSurface(), SurfaceKind::Pn);
    // Without --frames, 3 frames are drawn, the same number the usage text gives as its default.
    EXPECT_EQ(result.options.framesToDraw(), 3);

    // The view's own option wins over --surface in either order.
    const ViewerOptions reversed = parseArguments({"--surface-left=phong", "--surface=pn"}).options;
    // Here --surface comes last and still does not replace the left view's own choice, unlike a
    // repeated option, where the last value counts.
    EXPECT_EQ(reversed.leftSurface(), SurfaceKind::Phong);
    EXPECT_EQ(reversed.rightSurface(), SurfaceKind::Pn);
    // With neither option given the result is empty, not Phong, so a caller can tell "not chosen"
    // from a choice.
    EXPECT_EQ(ViewerOptions{}.leftSurface(), std::nullopt);

    const char* const programOnly[] = {"marrowlight"};
    // With nothing but the program name, the result equals the plain defaults.
    EXPECT_TRUE(parseCommandLine(1, programOnly).options == ViewerOptions{});

    struct SidesCase {
        ViewSides sides;
        bool left, right;
    };
    // Both must count as left and as right, and a single side must exclude the other.
    for (const SidesCase& c : {SidesCase{ViewSides::Left, true, false}, SidesCase{ViewSides::Right, false, true},
                               SidesCase{ViewSides::Both, true, true}}) {
        EXPECT_EQ(includesLeft(c.sides), c.left);
        EXPECT_EQ(includesRight(c.sides), c.right);
    }
}

} // namespace
} // namespace quorvel
