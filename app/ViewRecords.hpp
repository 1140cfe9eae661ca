// What each view is drawn from: the model the views show and the uniform
// record of one view, decided here and nowhere else.
#pragma once

#include "model_loading/ModelList.hpp"
#include "shaders/TessSettings.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>

namespace quorvel {

// The list the views draw from: the quad list while the tessellation shaders
// draw quad patches, the triangle list otherwise.
ModelList& shownList(const TessSettings& settings, ModelList& triangles, ModelList& quads);

// The model the views show: the entry at `selection` in the shown list,
// clamped into the list so that a position chosen in the other list never
// reads past the end. Null for an empty list.
ModelEntry* shownModel(const TessSettings& settings, int32_t selection, ModelList& triangles, ModelList& quads);

// The settings record view `view` is drawn with: `base` (the settings'
// block, or the guard's capped copy) with the left view's size in pixels,
// which screen-space levels measure in, the view's surface, and the culling
// tests the view allows: none while "cull hidden patches" is off; otherwise
// the frustum test, and in a filled view whose model hides its back (see
// backHiddenFrom) also the test for patches facing away (in a wireframe view
// the lines of the far side show).
TessUniforms uniformsForView(const TessUniforms& base, const TessSettings& settings, std::size_t view,
                             glm::vec2 leftViewSize, bool backHidden);

// Whether every part of the model facing away from `eye` is hidden behind a
// part facing it, so that culling it changes nothing: the faces close a
// surface turned outwards (Model::closedSurface), no material lets what is
// behind show through, and the eye is outside the model's box widened by
// how far the refined surface (at `alpha`) and the near plane (at
// `nearPlane`) may reach; inside, or with the near plane cutting into the
// model, the inside of the far side shows.
bool backHiddenFrom(const Model& model, glm::vec3 eye, float nearPlane, float alpha);

} // namespace quorvel
