#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// The 32 bytes of the `TessShaderSettings` uniform block (binding 2), in the
// block's std140 order.
struct TessUniforms {
    int32_t tessLevelOuter = 1;
    int32_t tessLevelInner = 0;
    float alpha = 0.45f;
    int32_t distanceBased = 0; // GLSL bool: 0 or 1
    int32_t minTessLvl = 1;
    int32_t maxTessLvl = 5;
    float minTessDistance = 1.0f;
    float maxTessDistance = 10.0f;
};
static_assert(sizeof(TessUniforms) == 32);
static_assert(offsetof(TessUniforms, alpha) == 8);
static_assert(offsetof(TessUniforms, distanceBased) == 12);
static_assert(offsetof(TessUniforms, minTessDistance) == 24);
static_assert(offsetof(TessUniforms, maxTessDistance) == 28);

// Everything the user sets about tessellation: the uploaded block first, then
// the panel's flags, which never reach the GPU.
class TessSettings {
public:
    int32_t& tessLevelOuter() { return block.tessLevelOuter; }
    int32_t& tessLevelInner() { return block.tessLevelInner; }
    float& alpha() { return block.alpha; }
    int32_t& distanceBased() { return block.distanceBased; }
    int32_t& minTessLvl() { return block.minTessLvl; }
    int32_t& maxTessLvl() { return block.maxTessLvl; }
    float& minTessDistance() { return block.minTessDistance; }
    float& maxTessDistance() { return block.maxTessDistance; }
    bool& tessellationShader() { return tessellationShaderFlag; }
    bool& wireframeLeft() { return wireframeLeftFlag; }
    bool& wireframeRight() { return wireframeRightFlag; }
    int32_t& patchType() { return patchTypeValue; }

    bool tessellationShader() const { return tessellationShaderFlag; }
    int32_t patchType() const { return patchTypeValue; }
    bool wireframeLeft() const { return wireframeLeftFlag; }
    bool wireframeRight() const { return wireframeRightFlag; }

    // Stores 1 for true and 0 for false: the shaders never see another value.
    void setDistanceBased(bool value) { block.distanceBased = value ? 1 : 0; }
    // glPolygonMode for both faces: GL_LINE when the flag is set, GL_FILL otherwise.
    static void applyPolygonMode(bool wireframe);
    static void toggle(bool& flag) { flag = !flag; }

    // Read-only view of the 32 uploaded bytes.
    const TessUniforms& uniforms() const { return block; }

private:
    // Compile-time checks of the record's layout (defined where the class is complete).
    static void checkLayout();

    TessUniforms block;
    bool tessellationShaderFlag = true;
    bool wireframeLeftFlag = false;
    bool wireframeRightFlag = false;
    int32_t patchTypeValue = 0; // 0: triangles, patches of 3; otherwise quads, patches of 4
};

} // namespace quorvel
