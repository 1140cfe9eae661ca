#include "OnePixelTarget.hpp"

namespace quorvel::test {

namespace {

std::array<GLint, 4> currentViewport() {
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

} // namespace

OnePixelTarget::OnePixelTarget()
    : savedViewport(currentViewport()), target(1, 1, GL_SRGB8_ALPHA8),
      status(glCheckFramebufferStatus(GL_FRAMEBUFFER)) {}

OnePixelTarget::~OnePixelTarget() {
    glDisable(GL_FRAMEBUFFER_SRGB);
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
}

std::array<GLubyte, 4> OnePixelTarget::render(const std::function<void()>& draw) {
    target.bind();
    glViewport(0, 0, 1, 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    draw();
    const std::array<GLubyte, 4> pixel = target.pixels().rgba(0, 0);
    glUseProgram(0);
    return pixel;
}

} // namespace quorvel::test
