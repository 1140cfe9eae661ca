// Saving the window's picture as a PNG file, and the screenshot file names.
#include "gpu/Screenshot.hpp"

#include "gpu/GlName.hpp"

#include "support/GlTest.hpp"

#include <stb_image.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::GlTest;
using Rgb = std::array<unsigned char, 3>;

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "marrowlight-shots-XXXXXX").string();
        // Throwing here leaves no object behind, so the destructor never runs with an unset root.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
        root = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The overload with an error code reports a failed removal through it instead of throwing,
        // which a destructor must not do.
        fs::remove_all(root, ignored);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // Only builds the path; the file itself is not created.
    std::string file(const char* name) const { return (root / name).string(); }

private:
    fs::path root;
};

// A PNG file as stb_image reads it, in the channels the file has.
struct PngFile {
    int width = 0, height = 0, channels = 0;
    // The deleter is a function pointer and has to be given here; when loading fails the pointer
    // stays null and nothing is freed.
    std::unique_ptr<unsigned char, decltype(&stbi_image_free)> pixels{nullptr, stbi_image_free};

    // The final 0 asks for the channels as stored. Asking for 3 would drop an alpha channel
    // unnoticed, and the channel check could not fail.
    explicit PngFile(const std::string& path) { pixels.reset(stbi_load(path.c_str(), &width, &height, &channels, 0)); }
    // Column x, row y counted from the top.
    Rgb at(int x, int y) const {
        // Needs a loaded picture with at least three channels. In a 256 wide RGB picture, at(255,
        // 1) starts at byte (1 * 256 + 255) * 3 = 1533. The cast comes first so that the whole
        // product is computed in size_t.
        const unsigned char* p = pixels.get() + (static_cast<std::size_t>(y) * width + x) * channels;
        return {p[0], p[1], p[2]};
    }
};

// Fills a rectangle of the default framebuffer (window coordinates, from the
// bottom left) with an exact 8-bit colour.
void fill(GLint x, GLint y, GLsizei w, GLsizei h, Rgb colour) {
    // glClear respects the scissor box only while GL_SCISSOR_TEST is enabled, which the caller has
    // to see to; otherwise each fill would cover the whole window.
    glScissor(x, y, w, h);
    glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Draws a picture with known pixels into the back buffer and checks a PNG against it. Drawing
// counts rows from the bottom and the PNG from the top, so window row size - 1 has to come out as
// row 0.
class ScreenshotTest : public GlTest {
protected:
    // Four quadrants of different colours, and a single pixel of its own in
    // each corner of the window, so that a flip or a shifted row shows.
    void drawKnownPicture() {
        // The clears depend on this state: the target framebuffer and buffer, no sRGB encoding
        // that would shift the 8-bit values, and a colour mask that lets every channel through.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnable(GL_SCISSOR_TEST);
        fill(0, 0, half, half, bottomLeft);
        fill(half, 0, half, half, bottomRight);
        fill(0, half, half, half, topLeft);
        fill(half, half, half, half, topRight);
        // The corner pixels come after the quadrants, which would otherwise paint over them.
        fill(0, size - 1, 1, 1, topLeftPixel);
        fill(size - 1, size - 1, 1, 1, topRightPixel);
        fill(0, 0, 1, 1, bottomLeftPixel);
        fill(size - 1, 0, 1, 1, bottomRightPixel);
        glDisable(GL_SCISSOR_TEST);
    }
    void expectKnownPicture(const PngFile& png) {
        // A failed ASSERT leaves this function at once, so the pixel reads below never touch a
        // null pointer.
        ASSERT_NE(png.pixels, nullptr) << stbi_failure_reason();
        EXPECT_EQ(png.width, size);
        EXPECT_EQ(png.height, size);
        EXPECT_EQ(png.channels, 3) << "an RGB picture without alpha";
        EXPECT_EQ(png.at(0, 0), topLeftPixel);
        EXPECT_EQ(png.at(size - 1, 0), topRightPixel);
        EXPECT_EQ(png.at(0, size - 1), bottomLeftPixel);
        EXPECT_EQ(png.at(size - 1, size - 1), bottomRightPixel);
        // Directly beside the corner pixel, so a corner colour that spread or moved by one column
        // is noticed.
        EXPECT_EQ(png.at(1, 0), topLeft);
        // These four pixels meet at the centre, (127,127) to (128,128), and fix both quadrant
        // borders to the exact row and column.
        EXPECT_EQ(png.at(half - 1, half - 1), topLeft);
        EXPECT_EQ(png.at(half, half - 1), topRight);
        EXPECT_EQ(png.at(half - 1, half), bottomLeft);
        EXPECT_EQ(png.at(half, half), bottomRight);
        EXPECT_EQ(png.at(size - 2, size - 1), bottomRight);
    }

    const GLint size = 256;
    const GLint half = 128;
    const Rgb topLeft{255, 0, 0}, topRight{0, 255, 0}, bottomLeft{0, 0, 255}, bottomRight{64, 128, 192};
    // The bottom right pixel has three different small values, so swapped channels or a rounding
    // error of one step would show.
    const Rgb topLeftPixel{255, 255, 0}, topRightPixel{0, 255, 255}, bottomLeftPixel{255, 0, 255},
        bottomRightPixel{1, 2, 3};
    ScratchFolder folder;
};

TEST_F(ScreenshotTest, TheBackBufferIsSavedRightSideUpAsAnRgbPng) {
    // The expected picture is built for 256 x 256; a window of another size would put the corners
    // elsewhere.
    ASSERT_EQ(window().width, 256u);
    ASSERT_EQ(window().height, 256u);
    drawKnownPicture();
    const std::string file = folder.file("back.png");
    saveWindowPicture(file, size, size);
    expectKnownPicture(PngFile(file));
}

TEST_F(ScreenshotTest, ReadingLeavesThePackStateAsItWas) {
    drawKnownPicture();
    const auto framebuffer = GlName<GlKind::Framebuffer>::create();
    const auto packBuffer = GlName<GlKind::Buffer>::create();
    // This framebuffer has no attachments and cannot be read from, so the picture can only come
    // out right if the reader binds the window's framebuffer itself.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.id());
    // While a pack buffer is bound, glReadPixels takes its pointer as an offset into that buffer,
    // so the reader has to unbind it for the call.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer.id());
    // With these two values a row would take 300 * 3 = 900 bytes, rounded up to 904, instead of
    // the tight 256 * 3 = 768.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 300);

    const RgbPicture picture = readWindowPicture(size, size);
    EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(size * size * 3));
    // The first bytes belong to the top left pixel, so the rows are already in top-down order
    // here. The extra brackets keep the commas of the initializer from splitting the macro's
    // arguments.
    EXPECT_EQ((Rgb{picture.pixels[0], picture.pixels[1], picture.pixels[2]}), topLeftPixel);

    GLint readFramebuffer = 0, boundPack = 0, alignment = 0, rowLength = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &boundPack);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(static_cast<GLuint>(readFramebuffer), framebuffer.id());
    EXPECT_EQ(static_cast<GLuint>(boundPack), packBuffer.id());
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(rowLength, 300);

    // Back to the plain state, tight rows included, before the two objects are deleted at the end
    // of the scope.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

TEST_F(ScreenshotTest, AFileThatCannotBeWrittenFailsNamingIt) {
    drawKnownPicture();
    // The parent folder does not exist, so opening the file fails whatever the permissions are.
    const std::string file = folder.file("no-such-folder/shot.png");
    try {
        saveWindowPicture(file, size, size);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write the screenshot " + file);
    }
    EXPECT_FALSE(fs::exists(file));
    // A picture without any columns is refused with the same exception type.
    EXPECT_THROW(readWindowPicture(0, size), std::runtime_error);
}

TEST(ScreenshotFileName, IsMadeFromTheLocalDateAndTime) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char* name;
    };
    const Case cases[] = {
        {2026, 12, 17, 4, 5, 9, "marrowlight-20261217-040509.png"},
        {1999, 1, 1, 0, 0, 0, "marrowlight-19990101-000000.png"},
        {2030, 10, 31, 23, 59, 59, "marrowlight-20301031-235959.png"},
    };
    for (const Case& c : cases) {
        std::tm time{};
        // std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and
        // 11; days start at 1.
        time.tm_year = c.year - 1900;
        time.tm_mon = c.month - 1;
        time.tm_mday = c.day;
        time.tm_hour = c.hour;
        time.tm_min = c.minute;
        time.tm_sec = c.second;
        EXPECT_EQ(screenshotFileName(time), c.name);
    }
    // The clock moves between two calls, so only the length is compared, which still catches a
    // field without its leading zeros.
    EXPECT_EQ(screenshotFileNameNow().size(), std::string("marrowlight-YYYYMMDD-HHMMSS.png").size());
}

} // namespace
} // namespace quorvel
