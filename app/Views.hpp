#pragma once

#include "app/LevelGuard.hpp"
#include "app/ViewerState.hpp"
#include "gpu/Buffer.hpp"
#include "gpu/PipelineState.hpp"
#include "gpu/Query.hpp"
#include "gpu/ShaderProgram.hpp"
#include "gpu/Texture.hpp"
#include "model_loading/BaseMeshDraw.hpp"
#include "model_loading/ModelList.hpp"
#include "shaders/TessSettings.hpp"
#include "window/Camera.hpp"
#include "window/Viewport.hpp"

#include <cstdint>

namespace quorvel {

// The three programs, in the order they are built.
struct ViewPrograms {
    ShaderProgram& triangles;
    ShaderProgram& quads;
    ShaderProgram& plain;
    // The PN surface's programs; without them a view asking for PN draws Phong.
    ShaderProgram* trianglesPN = nullptr;
    ShaderProgram* quadsPN = nullptr;
};

// The program and model list the views draw with for the given settings.
struct ViewSelection {
    ShaderProgram* program;
    ModelList* list;
};
// The list the views draw from: the triangle list while the tessellation
// shaders are off or draw triangle patches, the quad list otherwise.
ModelList& viewedList(const TessSettings& settings, ModelList& triangles, ModelList& quads);

ViewSelection chooseProgramAndList(const TessSettings& settings, const ViewPrograms& programs, ModelList& triangles,
                                   ModelList& quads, Surface surface = Surface::Phong);

// What the views report to or draw besides the model; each may be absent.
struct ViewExtras {
    // Primitives and GPU time of each view's model (not of its overlays).
    QueryRing* queries = nullptr;
    // Draws the base mesh over the views whose choices ask for it.
    const BaseMeshDraw* baseMesh = nullptr;
    // Caps the levels drawn when the frame would take too long.
    LevelGuard* guard = nullptr;
};

// The entry the views draw from `list`: the one at `position`, clamped into
// the list so that a position chosen in the other list never reads past the
// end. Null for an empty list.
ModelEntry* selectedEntry(ModelList& list, int32_t position);

// The settings record one view is drawn with: `base` (the settings' uniforms
// or the guard's capped copy) with the culling tests the view allows and the
// view's surface: no test while "cull hidden patches" is off; otherwise the
// frustum test, and in a filled view whose model hides its back (see
// backHiddenFrom) also the test for patches facing away (in a wireframe view
// the lines of the far side show).
TessUniforms uniformsForView(const TessUniforms& base, bool cullHiddenPatches, bool wireframe, bool backHidden,
                             Surface surface = Surface::Phong);

// Whether every part of the model facing away from `eye` is hidden behind a
// part facing it, so that culling it changes nothing: the faces close a
// surface turned outwards (Model::closedSurface), no material lets what is
// behind show through, and the eye is outside the model's box widened by
// how far the refined surface (at `alpha`) and the near plane (at
// `nearPlane`) may reach; inside, or with the near plane cutting into the
// model, the inside of the far side shows.
bool backHiddenFrom(const Model& model, glm::vec3 eye, float nearPlane, float alpha);

// Draws the left view, then the right view. Distance-based and screen-space
// levels follow the left camera in both views; the settings block (with the
// left view's size for screen-space levels) is uploaded before the left view,
// and again before the right view only when that view's record differs (the
// culling tests of a wireframe view). With a guard, the views are drawn with
// the record the guard hands out for the selected model's patches in both
// views; without one (the default), with the settings as they are.
void drawViews(Camera& leftCamera, Camera& rightCamera, const Viewport& leftViewport, const Viewport& rightViewport,
               const ViewPrograms& programs, TessSettings& settings, const ViewerState& state,
               ModelList& triangleModels,
               ModelList& quadModels, Buffer& transformationsBuffer, Buffer& settingsBuffer,
               const PipelineState& pipelineState, const Sampler& sampler, const ViewExtras& extras = {});

} // namespace quorvel
