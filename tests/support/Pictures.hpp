// Pictures in tests: an off-screen framebuffer to draw into, reading pixels
// back, PNG files, and keeping the pictures of a test that fails.
#pragma once

#include "gpu/GlName.hpp"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

// Pixels with 3 (RGB) or 4 (RGBA) bytes each, row after row: from the bottom
// as OpenGL reads them, or from the top as picture files and X keep them.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 4;
    bool bottomUp = true;
    std::vector<uint8_t> pixels;

    // Column x of row y, rows counted the way the picture stores them.
    const uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * channels];
    }
    std::array<uint8_t, 4> rgba(int x, int y) const;
};

// The w x h rectangle at (x, y) of the framebuffer bound for reading, as RGBA8
// from the bottom row up. Packs tightly whatever the pack state was, and
// restores it.
Picture readPixels(int x, int y, int width, int height);

// A framebuffer of its own with one colour renderbuffer (`colourFormat`) and,
// when asked, a 24-bit depth renderbuffer; bound for drawing and reading
// while it lives. Going, it binds the default framebuffer again.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height, GLenum colourFormat = GL_RGBA8, bool depth = false);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // Binds it again (after something else was bound).
    void bind() const;
    bool complete() const;
    // The whole target.
    Picture pixels() const;
    // GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING of the colour attachment.
    GLint encoding() const;

    const int width;
    const int height;

private:
    GlName<GlKind::Renderbuffer> colour;
    GlName<GlKind::Renderbuffer> depthBuffer;
    GlName<GlKind::Framebuffer> framebuffer;
};

// Writes `picture` as a PNG file (top row first, whichever way it is stored);
// throws std::runtime_error naming the file when it cannot.
void writePng(const Picture& picture, const std::filesystem::path& file);

// Red where the two pictures differ by more than `tolerance` in any channel,
// `expected` darkened elsewhere; nothing when their sizes differ.
std::optional<Picture> differencePicture(const Picture& actual, const Picture& expected, int tolerance = 0);

// Where failing tests leave their pictures: <build folder>/tests/pictures.
std::filesystem::path failurePictureFolder();

// The pictures a test (or one case of it) looked at, kept when it fails.
// While it lives, every failure message says where its pictures go; when a
// failure was recorded in its lifetime, it writes each picture added as
//     <Suite>.<Test>[-case][-label].actual.png
// and, for a picture added with the one it was compared with, also
// .expected.png and .diff.png, in failurePictureFolder().
class FailurePictures {
public:
    explicit FailurePictures(const std::string& caseName = {});
    ~FailurePictures();
    FailurePictures(const FailurePictures&) = delete;
    FailurePictures& operator=(const FailurePictures&) = delete;

    void add(const std::string& label, const Picture& actual);
    // The difference shows what differs by more than `tolerance`.
    void add(const std::string& label, const Picture& actual, const Picture& expected, int tolerance = 0);

    // The path every file starts with ("-label.actual.png" follows).
    const std::filesystem::path& prefix() const { return stem; }

private:
    struct Entry {
        std::string label;
        Picture actual;
        std::optional<Picture> expected;
        int tolerance = 0;
    };
    std::filesystem::path stem;
    std::size_t failuresBefore = 0;
    std::vector<Entry> entries;
    std::optional<::testing::ScopedTrace> trace;
};

} // namespace quorvel::test
