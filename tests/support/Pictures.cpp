#include "support/Pictures.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace quorvel::test {

namespace fs = std::filesystem;

std::array<uint8_t, 4> Picture::rgba(int x, int y) const {
    const uint8_t* p = at(x, y);
    return {p[0], p[1], p[2], channels == 4 ? p[3] : uint8_t{255}};
}

Picture readPixels(int x, int y, int width, int height) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    GLint alignment = 4, rowLength = 0, packBuffer = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    return picture;
}

OffscreenTarget::OffscreenTarget(int w, int h, GLenum colourFormat, bool depth)
    : width(w), height(h), colour(GlName<GlKind::Renderbuffer>::create()),
      framebuffer(GlName<GlKind::Framebuffer>::create()) {
    glBindRenderbuffer(GL_RENDERBUFFER, colour.id());
    glRenderbufferStorage(GL_RENDERBUFFER, colourFormat, width, height);
    if (depth) {
        depthBuffer = GlName<GlKind::Renderbuffer>::create();
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer.id());
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour.id());
    if (depth) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer.id());
}

// The names go with the members; the window's framebuffer is bound again first.
OffscreenTarget::~OffscreenTarget() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

void OffscreenTarget::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id()); }

bool OffscreenTarget::complete() const {
    bind();
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

Picture OffscreenTarget::pixels() const {
    bind();
    return readPixels(0, 0, width, height);
}

GLint OffscreenTarget::encoding() const {
    bind();
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &value);
    return value;
}

void writePng(const Picture& picture, const fs::path& file) {
    const auto rowBytes = static_cast<std::size_t>(picture.width) * picture.channels;
    std::vector<uint8_t> topDown(picture.pixels.size());
    for (int row = 0; row < picture.height; ++row) {
        const int from = picture.bottomUp ? picture.height - 1 - row : row;
        std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(from * rowBytes), rowBytes,
                    topDown.begin() + static_cast<std::ptrdiff_t>(row * rowBytes));
    }
    if (stbi_write_png(file.c_str(), picture.width, picture.height, picture.channels, topDown.data(),
                       static_cast<int>(rowBytes)) == 0)
        throw std::runtime_error("cannot write " + file.string());
}

std::optional<Picture> differencePicture(const Picture& actual, const Picture& expected, int tolerance) {
    if (actual.width != expected.width || actual.height != expected.height) return std::nullopt;
    Picture difference;
    difference.width = actual.width;
    difference.height = actual.height;
    difference.channels = 4;
    difference.bottomUp = actual.bottomUp;
    difference.pixels.reserve(static_cast<std::size_t>(actual.width) * actual.height * 4);
    for (int y = 0; y < actual.height; ++y) {
        // The same row of the picture, however each stores its rows.
        const int expectedRow = actual.bottomUp == expected.bottomUp ? y : actual.height - 1 - y;
        for (int x = 0; x < actual.width; ++x) {
            const std::array<uint8_t, 4> a = actual.rgba(x, y);
            const std::array<uint8_t, 4> e = expected.rgba(x, expectedRow);
            bool differs = false;
            for (int c = 0; c < 4; ++c) differs = differs || std::abs(a[c] - e[c]) > tolerance;
            const std::array<uint8_t, 4> shown =
                differs ? std::array<uint8_t, 4>{255, 0, 0, 255}
                        : std::array<uint8_t, 4>{static_cast<uint8_t>(e[0] / 4), static_cast<uint8_t>(e[1] / 4),
                                                 static_cast<uint8_t>(e[2] / 4), 255};
            difference.pixels.insert(difference.pixels.end(), shown.begin(), shown.end());
        }
    }
    return difference;
}

fs::path failurePictureFolder() { return fs::path(MARROWLIGHT_BUILD_DIR) / "tests" / "pictures"; }

namespace {

// Letters, digits, '.', '_' and '-' as they are, anything else as '_'.
std::string fileSafe(const std::string& text) {
    std::string safe = text;
    for (char& c : safe)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    return safe;
}

std::size_t failedParts() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return 0;
    const ::testing::TestResult* result = info->result();
    std::size_t failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed() ? 1 : 0;
    return failed;
}

} // namespace

FailurePictures::FailurePictures(const std::string& caseName) : failuresBefore(failedParts()) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "outside-a-test";
    if (!caseName.empty()) name += "-" + caseName;
    stem = failurePictureFolder() / fileSafe(name);
    trace.emplace(__FILE__, __LINE__, "pictures of a failure here are kept as " + stem.string() + "*.png");
}

FailurePictures::~FailurePictures() {
    if (failedParts() == failuresBefore || entries.empty()) return;
    try {
        fs::create_directories(stem.parent_path());
        for (const Entry& entry : entries) {
            const std::string base = stem.string() + (entry.label.empty() ? "" : "-" + fileSafe(entry.label));
            writePng(entry.actual, base + ".actual.png");
            if (!entry.expected) continue;
            writePng(*entry.expected, base + ".expected.png");
            if (const std::optional<Picture> difference = differencePicture(entry.actual, *entry.expected, entry.tolerance))
                writePng(*difference, base + ".diff.png");
        }
    } catch (const std::exception& error) {
        std::cerr << "the failure's pictures could not be kept: " << error.what() << '\n';
    }
}

void FailurePictures::add(const std::string& label, const Picture& actual) {
    entries.push_back({label, actual, std::nullopt, 0});
}

void FailurePictures::add(const std::string& label, const Picture& actual, const Picture& expected, int tolerance) {
    entries.push_back({label, actual, expected, tolerance});
}

} // namespace quorvel::test
