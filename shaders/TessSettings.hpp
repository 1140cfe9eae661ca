#pragma once

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>

namespace quorvel {

// How the control stages choose the tessellation levels (`levelMode` of the
// settings block).
enum class LevelMode : int32_t {
    Fixed = 0,    // gl_TessLevelOuter and gl_TessLevelInner from the settings
    Distance = 1, // falling with the distance from the left camera
    Screen = 2,   // each edge's length on the left view's screen over pixelsPerSegment
};

// The bytes of the `TessShaderSettings` uniform block (binding 2), in the
// block's std140 order. The first 32 bytes are the original block; members
// added later are appended so that those offsets never move.
struct TessUniforms {
    int32_t tessLevelOuter = 1;
    int32_t tessLevelInner = 0;
    float alpha = 0.45f;
    int32_t levelMode = 0; // a LevelMode
    int32_t minTessLvl = 1;
    int32_t maxTessLvl = 5;
    float minTessDistance = 1.0f;
    float maxTessDistance = 10.0f;
    // Size in pixels of the left view; the application sets it every frame.
    glm::vec2 levelViewportSize{0.0f, 0.0f};
    float pixelsPerSegment = 8.0f;
    // A PatchCulling: which hidden patches the control stages discard.
    int32_t cullPatches = 0;
    // Highest level the screen-space mode gives an edge (1 to 64); the guard
    // against slow frames lowers it, and the fixed and distance levels, in the
    // copy it uploads.
    float levelCap = 64.0f;
    // "watertight": 1 bends the surface with the corners' bending normals and
    // keeps hard edges straight, so that patches sharing an edge meet; 0 bends
    // it with the shading normals alone, cracks included.
    int32_t watertight = 1;
    // The drawn view's surface (a Surface), for the facing-away test, whose
    // bound depends on it; the views set it in the copy they upload.
    int32_t surface = 0;
};
static_assert(sizeof(TessUniforms) == 60);
static_assert(offsetof(TessUniforms, alpha) == 8);
static_assert(offsetof(TessUniforms, levelMode) == 12);
static_assert(offsetof(TessUniforms, minTessDistance) == 24);
static_assert(offsetof(TessUniforms, maxTessDistance) == 28);
static_assert(offsetof(TessUniforms, levelViewportSize) == 32); // std140: a vec2 sits on 8 bytes
static_assert(offsetof(TessUniforms, pixelsPerSegment) == 40);
static_assert(offsetof(TessUniforms, cullPatches) == 44);
static_assert(offsetof(TessUniforms, levelCap) == 48);
static_assert(offsetof(TessUniforms, watertight) == 52);
static_assert(offsetof(TessUniforms, surface) == 56);

// Bits of `cullPatches`. Patches facing away are only hidden where the model's
// front faces cover them: in filled views, not in wireframe ones.
enum PatchCulling : int32_t {
    cullNone = 0,
    cullOutsideFrustum = 1,
    cullFacingAway = 2,
};

// Everything the user sets about tessellation: the uploaded block first, then
// the panel's flags, which never reach the GPU.
class TessSettings {
public:
    // Range of the screen-space levels and of pixelsPerSegment.
    static constexpr float minScreenLevel = 1.0f;
    static constexpr float maxScreenLevel = 64.0f;

    int32_t& tessLevelOuter() { return block.tessLevelOuter; }
    int32_t& tessLevelInner() { return block.tessLevelInner; }
    float& alpha() { return block.alpha; }
    int32_t& levelMode() { return block.levelMode; }
    int32_t& minTessLvl() { return block.minTessLvl; }
    int32_t& maxTessLvl() { return block.maxTessLvl; }
    float& minTessDistance() { return block.minTessDistance; }
    float& maxTessDistance() { return block.maxTessDistance; }
    glm::vec2& levelViewportSize() { return block.levelViewportSize; }
    float& pixelsPerSegment() { return block.pixelsPerSegment; }
    // The uploaded culling bits (PatchCulling) and screen-level cap; the views
    // and the guard set them in the copy they upload, tests set them here.
    int32_t& cullPatches() { return block.cullPatches; }
    float& levelCap() { return block.levelCap; }
    // The surface the facing-away test bounds (a Surface); the views set it
    // per view in the copy they upload, tests set it here.
    int32_t& surface() { return block.surface; }
    // "watertight": on by default.
    bool watertight() const { return block.watertight != 0; }
    void setWatertight(bool value) { block.watertight = value ? 1 : 0; }
    // "cull hidden patches": off by default. The views upload it per view:
    // both tests in filled views, the frustum test alone in wireframe views.
    bool& cullHiddenPatches() { return cullHiddenPatchesFlag; }
    bool cullHiddenPatches() const { return cullHiddenPatchesFlag; }
    bool& tessellationShader() { return tessellationShaderFlag; }
    bool& wireframeLeft() { return wireframeLeftFlag; }
    bool& wireframeRight() { return wireframeRightFlag; }
    int32_t& patchType() { return patchTypeValue; }

    bool tessellationShader() const { return tessellationShaderFlag; }
    int32_t patchType() const { return patchTypeValue; }
    bool wireframeLeft() const { return wireframeLeftFlag; }
    bool wireframeRight() const { return wireframeRightFlag; }
    int32_t levelMode() const { return block.levelMode; }

    void setLevelMode(LevelMode mode) { block.levelMode = static_cast<int32_t>(mode); }
    // Distance mode when true, fixed levels when false.
    void setDistanceBased(bool value) { setLevelMode(value ? LevelMode::Distance : LevelMode::Fixed); }
    // glPolygonMode for both faces: GL_LINE when the flag is set, GL_FILL otherwise.
    static void applyPolygonMode(bool wireframe);
    static void toggle(bool& flag) { flag = !flag; }

    // Read-only view of the uploaded bytes.
    const TessUniforms& uniforms() const { return block; }

private:
    // Compile-time checks of the record's layout (defined where the class is complete).
    static void checkLayout();

    TessUniforms block;
    bool tessellationShaderFlag = true;
    bool wireframeLeftFlag = false;
    bool wireframeRightFlag = false;
    int32_t patchTypeValue = 0; // 0: triangles, patches of 3; otherwise quads, patches of 4
    bool cullHiddenPatchesFlag = false;
};

} // namespace quorvel
