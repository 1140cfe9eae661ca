// A one-pixel sRGB framebuffer for shader tests that check the colour of a
// single fragment: it draws with the state those tests need (no depth test,
// blending or culling; sRGB encoding on) and reads the pixel back.
#pragma once

#include "support/Pictures.hpp"

#include <glad/gl.h>

#include <array>
#include <functional>

namespace quorvel::test {

class OnePixelTarget {
public:
    // Needs a current context; check complete() before drawing.
    OnePixelTarget();
    // Deletes the framebuffer and restores the default one, the viewport and
    // GL_FRAMEBUFFER_SRGB.
    ~OnePixelTarget();
    OnePixelTarget(const OnePixelTarget&) = delete;
    OnePixelTarget& operator=(const OnePixelTarget&) = delete;

    bool complete() const { return status == GL_FRAMEBUFFER_COMPLETE; }
    // GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING of the pixel (GL_SRGB).
    GLint encoding() const { return target.encoding(); }

    // Clears the pixel to transparent black, runs `draw` (which binds its
    // program and issues the draw call) and returns the pixel as RGBA8; the
    // program is unbound afterwards.
    std::array<GLubyte, 4> render(const std::function<void()>& draw);

private:
    std::array<GLint, 4> savedViewport{};
    OffscreenTarget target;
    GLenum status = 0;
};

} // namespace quorvel::test
