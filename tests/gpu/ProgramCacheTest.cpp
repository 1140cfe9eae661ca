/*
 * Links small programs through the cache on a real GL context and checks both the outcome it
 * reports and the pixels the program draws. One cache object stores a program binary in a scratch
 * folder, and a later object that shares nothing with it but that folder has to load it. Changed
 * sources, damaged files and unusable folders must lead back to compiling. The sources take their
 * red value from a define, so a wrong binary shows up as a wrong pixel. The last test needs no
 * context and works on the process environment instead.
 */
#include "gpu/ProgramCache.hpp"

#include "support/GlTest.hpp"
#include "gpu/GlName.hpp"
#include "support/Pictures.hpp"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::GlTest;

// A full-screen triangle whose colour comes from the LEVEL define, so that a
// program from a binary can be told apart from another one by its pixels.
ProgramSources colourSources(const char* level) {
    ProgramSources sources;
    // The corners (-1,-1), (3,-1) and (-1,3) come from gl_VertexID alone, so the draw needs no
    // vertex buffer.
    sources.vertex = "#version 440 core\n"
                     "void main() {\n"
                     "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
                     "  gl_Position = vec4(p, 0.0, 1.0);\n"
                     "}\n";
    sources.fragment = "#version 440 core\n"
                       "out vec4 colour;\n"
                       "void main() { colour = vec4(LEVEL, 0.25, 1.0, 1.0); }\n";
    sources.defines = {{"LEVEL", level}};
    return sources;
}

class ProgramCacheTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/program_cache_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    // Draws the program into a small off-screen target and reads one pixel.
    std::array<unsigned char, 4> drawnPixel(const ShaderProgram& program) {
        const test::OffscreenTarget target(4, 4);
        // A core profile refuses to draw without a bound vertex array, even when the shader reads
        // no attributes.
        const auto vertexArray = GlName<GlKind::VertexArray>::create();
        glViewport(0, 0, 4, 4);
        glDisable(GL_DEPTH_TEST);
        // With sRGB encoding on, a written 0.5 would be stored as about 188 instead of 128.
        glDisable(GL_FRAMEBUFFER_SRGB);
        // Clearing to zero, alpha included, keeps a draw that produced nothing from passing as the
        // expected colour.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        program.use();
        glBindVertexArray(vertexArray.id());
        glDrawArrays(GL_TRIANGLES, 0, 3);
        const std::array<unsigned char, 4> pixel = target.pixels().rgba(1, 1);
        // GL only flags a program for deletion while it is in use, so unbinding lets the caller's
        // object really go.
        glUseProgram(0);
        return pixel;
    }

    static std::string contentsOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        // Stream buffer iterators copy raw bytes, white space included; a file that cannot be
        // opened gives an empty string.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void writeContents(const fs::path& file, const std::string& contents) {
        // The temporary stream is flushed and closed at the end of this statement, so a cache that
        // opens the file next sees all the bytes.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
    }

    fs::path folder;
};

TEST_F(ProgramCacheTest, TheDriverOffersProgramBinaries) {
    // Without a binary format the cache could never hit; llvmpipe has one.
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    EXPECT_GE(formats, 1);
}

TEST_F(ProgramCacheTest, TheSecondLinkLoadsTheStoredBinaryAndDrawsTheSame) {
    const ProgramSources sources = colourSources("0.5");
    ProgramCache first(folder);
    const ShaderProgram compiled = first.link(sources);
    EXPECT_EQ(first.lastOutcome(), ProgramCache::Outcome::Compiled);
    EXPECT_TRUE(compiled.isLinked());
    EXPECT_TRUE(fs::is_regular_file(first.fileFor(sources)));
    EXPECT_EQ(first.fileFor(sources).parent_path(), folder);

    ProgramCache second(folder); // as on the next start
    const ShaderProgram loaded = second.link(sources);
    EXPECT_EQ(second.lastOutcome(), ProgramCache::Outcome::Loaded);
    EXPECT_TRUE(loaded.isLinked());
    // 0.5 * 255 = 127.5 may round either way and 0.25 * 255 = 63.75 gives 64, hence the tolerance
    // of 1; blue is exactly 1.0 and has to match.
    const auto expected = std::array<unsigned char, 4>{128, 64, 255, 255};
    for (const auto& pixel : {drawnPixel(compiled), drawnPixel(loaded)}) {
        EXPECT_NEAR(pixel[0], expected[0], 1);
        EXPECT_NEAR(pixel[1], expected[1], 1);
        EXPECT_EQ(pixel[2], expected[2]);
    }
    // Only the binary is left behind: no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(ProgramCacheTest, ChangedSourcesOrDefinesCompileAndDrawTheirOwnResult) {
    ProgramCache cache(folder);
    // Stores a binary first, so that a key which ignored the define or the text would find it
    // below and report Loaded.
    cache.link(colourSources("0.5"));
    const ShaderProgram changedDefine = cache.link(colourSources("1.0"));
    EXPECT_EQ(cache.lastOutcome(), ProgramCache::Outcome::Compiled);
    EXPECT_EQ(drawnPixel(changedDefine)[0], 255);

    ProgramSources changedText = colourSources("0.5");
    // The replacement has the same length, so only the content of the text differs; green becomes
    // 0.75 * 255 = 191.25.
    changedText.fragment.replace(changedText.fragment.find("0.25"), 4, "0.75");
    const ShaderProgram changedSource = cache.link(changedText);
    EXPECT_EQ(cache.lastOutcome(), ProgramCache::Outcome::Compiled);
    EXPECT_NEAR(drawnPixel(changedSource)[1], 191, 1);
    EXPECT_NE(cache.fileFor(changedText), cache.fileFor(colourSources("0.5")));
}

TEST_F(ProgramCacheTest, ADamagedOrForeignFileFallsBackToCompilingAndIsReplaced) {
    const ProgramSources sources = colourSources("0.5");
    ProgramCache writer(folder);
    writer.link(sources);
    const fs::path file = writer.fileFor(sources);
    const std::string good = contentsOf(file);
    // The edits below count back 7 and 10 bytes from the end and need a file longer than that.
    ASSERT_GT(good.size(), 64u);

    struct Case {
        const char* name;
        std::string contents;
    };
    std::string flipped = good;
    // XOR with a nonzero value is certain to change the byte, and the file keeps its size.
    flipped[flipped.size() - 10] = static_cast<char>(flipped[flipped.size() - 10] ^ 0x5a);
    std::string otherDriver = good;
    // The file starts with text lines: driverAt is the start of the second one, and the
    // replacement overwrites the first four characters of the third. The size and the binary stay
    // as they were, so the text alone must cause the rejection.
    const std::size_t driverAt = otherDriver.find('\n') + 1;
    otherDriver.replace(otherDriver.find('\n', driverAt) + 1, 4, "Acme");
    const Case cases[] = {
        {"empty file", ""},
        {"garbage", "not a program binary at all"},
        {"truncated binary", good.substr(0, good.size() - 7)},
        {"one byte of the binary changed", flipped},
        {"written by another driver", otherDriver},
        {"extra bytes after the binary", good + "x"},
    };
    for (const Case& c : cases) {
        writeContents(file, c.contents);
        // A new object for each case, so that the outcome depends on the file and not on anything
        // an earlier link left in memory.
        ProgramCache cache(folder);
        const ShaderProgram program = cache.link(sources);
        EXPECT_EQ(cache.lastOutcome(), ProgramCache::Outcome::Compiled) << c.name;
        EXPECT_NEAR(drawnPixel(program)[0], 128, 1) << c.name;
        // The fresh binary replaced the damaged file.
        ProgramCache next(folder);
        next.link(sources);
        EXPECT_EQ(next.lastOutcome(), ProgramCache::Outcome::Loaded) << c.name;
    }
}

TEST_F(ProgramCacheTest, WithoutAUsableFolderEveryLinkCompilesAndNothingFails) {
    // Braces are needed here: with round brackets this line would declare a function.
    ProgramCache none{fs::path()};
    none.link(colourSources("0.5"));
    EXPECT_EQ(none.lastOutcome(), ProgramCache::Outcome::Compiled);
    EXPECT_TRUE(none.fileFor(colourSources("0.5")).empty());

    // A folder that cannot be made: below a plain file.
    writeContents(folder / "plain", "x");
    // A path below a plain file cannot be created by any user, whereas a folder closed by
    // permissions would still be open to root.
    ProgramCache blocked(folder / "plain" / "cache");
    // The second round would report Loaded if the first had managed to keep a binary somewhere.
    for (int i = 0; i < 2; ++i) {
        const ShaderProgram program = blocked.link(colourSources("0.5"));
        EXPECT_EQ(blocked.lastOutcome(), ProgramCache::Outcome::Compiled);
        EXPECT_TRUE(program.isLinked());
    }
}

TEST(ProgramCacheFolder, FollowsXdgCacheHomeThenHome) {
    // Copies the value, because a later setenv may invalidate the pointer from getenv, and keeps
    // an unset variable apart from an empty one.
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    // Also sets up the cases below; nullopt removes the variable.
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    };
    const auto xdg = saved("XDG_CACHE_HOME");
    const auto home = saved("HOME");
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An absolute XDG_CACHE_HOME wins, otherwise HOME with .cache is used. With neither, the
    // folder is empty, the same value that makes the cache compile every time in the test above.
    const Case cases[] = {
        {"/x/cache", "/home/a", "/x/cache/marrowlight"},
        {nullptr, "/home/a", "/home/a/.cache/marrowlight"},
        {"relative/cache", "/home/a", "/home/a/.cache/marrowlight"}, // relative values are ignored
        {"", "/home/a", "/home/a/.cache/marrowlight"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        restore("XDG_CACHE_HOME", c.xdg ? std::optional<std::string>(c.xdg) : std::nullopt);
        restore("HOME", c.home ? std::optional<std::string>(c.home) : std::nullopt);
        EXPECT_EQ(ProgramCache::defaultFolder(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
    // The checks in the loop are EXPECTs, which do not leave the test early, so the environment is
    // put back for later tests even after a failure.
    restore("XDG_CACHE_HOME", xdg);
    restore("HOME", home);
}

} // namespace
} // namespace quorvel
