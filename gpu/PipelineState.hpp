#pragma once

#include <glad/gl.h>

#include <array>
#include <cstdint>

namespace quorvel {

// Fixed-function state a draw depends on. apply() pushes every field to
// OpenGL unconditionally, in a fixed order, whatever state was left before.
struct PipelineState {
    bool cullFace = false;
    GLenum frontFace = GL_CCW;
    GLenum cullFaceMode = GL_BACK;
    bool depthTest = true;
    GLenum depthFunc = GL_LESS;
    bool depthMask = true;
    bool stencilTest = false;
    GLenum stencilFail = GL_KEEP;
    GLenum stencilDepthFail = GL_KEEP;
    GLenum stencilPass = GL_KEEP;
    GLenum stencilFunc = GL_ALWAYS;
    int32_t stencilRef = 0;
    bool blend = false;
    GLenum blendSrc = GL_ONE;
    GLenum blendDst = GL_ZERO;
    GLenum blendEquation = GL_FUNC_ADD;
    bool alphaToCoverage = false;
    bool logicOp = false;
    GLenum logicOpMode = GL_COPY;
    bool rasterizerDiscard = false;
    std::array<bool, 4> colorMask{true, true, true, true};
    bool framebufferSrgb = true;
    bool scissorTest = false;
    std::array<int32_t, 4> scissorRect{0, 0, 0, 0};

    void apply() const;
};

} // namespace quorvel
