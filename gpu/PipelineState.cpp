#include "gpu/PipelineState.hpp"

namespace quorvel {

namespace {
void toggle(GLenum capability, bool enabled) {
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}
GLboolean glBool(bool value) { return value ? GL_TRUE : GL_FALSE; }
} // namespace

void PipelineState::apply() const {
    toggle(GL_CULL_FACE, cullFace);
    glFrontFace(frontFace);
    glCullFace(cullFaceMode);
    toggle(GL_DEPTH_TEST, depthTest);
    glDepthFunc(depthFunc);
    glDepthMask(glBool(depthMask));
    toggle(GL_STENCIL_TEST, stencilTest);
    glStencilOp(stencilFail, stencilDepthFail, stencilPass);
    glStencilFunc(stencilFunc, stencilRef, 0xFF);
    toggle(GL_BLEND, blend);
    glBlendFunc(blendSrc, blendDst);
    glBlendEquation(blendEquation);
    toggle(GL_SAMPLE_ALPHA_TO_COVERAGE, alphaToCoverage);
    toggle(GL_COLOR_LOGIC_OP, logicOp);
    // Logic operations and dithering do not mix; dithering is left off once a
    // logic op has been used.
    if (logicOp) glDisable(GL_DITHER);
    glLogicOp(logicOpMode);
    toggle(GL_RASTERIZER_DISCARD, rasterizerDiscard);
    glColorMask(glBool(colorMask[0]), glBool(colorMask[1]), glBool(colorMask[2]), glBool(colorMask[3]));
    toggle(GL_FRAMEBUFFER_SRGB, framebufferSrgb);
    toggle(GL_SCISSOR_TEST, scissorTest);
    glScissor(scissorRect[0], scissorRect[1], scissorRect[2], scissorRect[3]);
}

} // namespace quorvel
