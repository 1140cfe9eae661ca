// What the views draw for the shown model: the model itself, or, while the
// guard predicts even its lowest level over the budget, its simplified
// stand-in, made on first need on the second core.
#pragma once

#include "app/LevelGuard.hpp"
#include "model_loading/ModelList.hpp"
#include "shaders/TessSettings.hpp"

namespace quorvel {

struct DrawnModel {
    // Null: nothing of the model is drawn (no model, or its stand-in is
    // still being made).
    Model* model = nullptr;
    // The settings to draw `model` with: the panel's, except that a quad
    // model's stand-in is triangles drawn with the triangle programs.
    TessSettings settings;
    // The stand-in is being made: the frame shows nothing of the model.
    bool waitingForStandIn = false;
};

// Picks what the views draw of `entry` (the shown model, may be null) under
// `settings`, and tells `guard` the panel's line about it. With the guard
// on and standInTriangles (at the guard's time per primitive) asking for a
// stand-in, the entry's stand-in is started when it has none (current
// context needed) and drawn once it is ready; until then nothing is drawn.
// A stand-in that could not be made leaves the model drawn, and its failure
// on the panel's line. With the guard off, the model is drawn.
DrawnModel pickDrawnModel(ModelEntry* entry, const TessSettings& settings, LevelGuard& guard);

} // namespace quorvel
