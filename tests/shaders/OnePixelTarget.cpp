#include "OnePixelTarget.hpp"

namespace quorvel::test {

OnePixelTarget::OnePixelTarget()
    : renderbuffer(GlName<GlKind::Renderbuffer>::create()), framebuffer(GlName<GlKind::Framebuffer>::create()) {
    glGetIntegerv(GL_VIEWPORT, savedViewport.data());
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer.id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_SRGB8_ALPHA8, 1, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer.id());
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

// The framebuffer and renderbuffer are deleted after this, in that order.
OnePixelTarget::~OnePixelTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
}

GLint OnePixelTarget::encoding() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &value);
    return value;
}

std::array<GLubyte, 4> OnePixelTarget::render(const std::function<void()>& draw) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
    glViewport(0, 0, 1, 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    draw();
    std::array<GLubyte, 4> pixel{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    glUseProgram(0);
    return pixel;
}

} // namespace quorvel::test
