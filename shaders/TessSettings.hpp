#pragma once

#include <glm/vec2.hpp>

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvel {

// The refined surface a view shows: Phong tessellation or curved PN
// triangles (bicubic PN patches for quads).
enum class Surface : int32_t { Phong = 0, PN = 1 };

// The patches the tessellation programs draw, and the model list they draw
// from.
enum class PatchType : int32_t { Triangles = 0, Quads = 1 };

// What one view shows besides the shared settings.
struct ViewSettings {
    Surface surface = Surface::Phong;
    bool wireframe = false;
    bool baseMesh = false;      // the model's own polygon edges over the surface
    bool colourByLevel = false; // fragments tinted by their tessellation level
    bool colourByDistance = false; // the refined surface coloured by its distance to the reference

    bool operator==(const ViewSettings&) const = default;
};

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

// Everything the user sets about drawing: the uploaded block first, then the
// flags and the two views' own settings, which never reach the GPU as they
// are. The command line writes it, the panel and the keys edit it, and the
// views draw from it.
class TessSettings {
public:
    static constexpr std::size_t left = 0;
    static constexpr std::size_t right = 1;

    // Range of the screen-space levels and of pixelsPerSegment.
    static constexpr float minScreenLevel = 1.0f;
    static constexpr float maxScreenLevel = 64.0f;

    int32_t& tessLevelOuter() { return block.tessLevelOuter; }
    int32_t& tessLevelInner() { return block.tessLevelInner; }
    float& alpha() { return block.alpha; }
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
    // The surface whose bound the facing-away test uses (a Surface); the
    // views set it per view in the copy they upload, tests set it here.
    int32_t& boundSurface() { return block.surface; }
    // "watertight": on by default.
    bool watertight() const { return block.watertight != 0; }
    void setWatertight(bool value) { block.watertight = value ? 1 : 0; }
    // "cull hidden patches": off by default. The views upload it per view:
    // both tests in filled views, the frustum test alone in wireframe views.
    bool& cullHiddenPatches() { return cullHiddenPatchesFlag; }
    bool cullHiddenPatches() const { return cullHiddenPatchesFlag; }
    bool& tessellationShader() { return tessellationShaderFlag; }
    PatchType& patchType() { return patchTypeValue; }
    ViewSettings& view(std::size_t index) { return views[index]; }

    bool tessellationShader() const { return tessellationShaderFlag; }
    PatchType patchType() const { return patchTypeValue; }
    const ViewSettings& view(std::size_t index) const { return views[index]; }
    LevelMode levelMode() const { return static_cast<LevelMode>(block.levelMode); }

    // The corners of a patch: 3 for triangle patches, 4 for quads. The one
    // place that decides it; the models are drawn, counted and guarded by it.
    int32_t patchCorners() const { return patchTypeValue == PatchType::Quads ? 4 : 3; }
    // Whether the views draw the quad list: tessellation on, quad patches.
    bool drawsQuads() const { return tessellationShaderFlag && patchTypeValue == PatchType::Quads; }
    // Vertices the draw call submits per primitive: a patch's corners, or the
    // three of a triangle without tessellation.
    int32_t verticesPerPrimitive() const { return tessellationShaderFlag ? patchCorners() : 3; }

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
    bool cullHiddenPatchesFlag = false;
    PatchType patchTypeValue = PatchType::Triangles;
    std::array<ViewSettings, 2> views{};
};

} // namespace quorvel
