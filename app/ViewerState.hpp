#pragma once

#include "model_loading/ImportOptions.hpp"
#include "shaders/SceneFrame.hpp"

#include <cstdint>
#include <string>

namespace quorvel {

// The interface state besides the drawing settings (TessSettings): the
// selection, the panel's choices, what the last action said. The scene owns
// one; the panel edits it.
struct ViewerState {
    static constexpr std::size_t left = 0;
    static constexpr std::size_t right = 1;

    // Position of the selected entry in the list the views draw (see
    // shownModel); the panel keeps it inside that list.
    int32_t selectedModel = 0;
    // The camera radio buttons: 0 left, 1 right. The panel sets it from the
    // cameras every frame, so it follows a click in a view as well.
    int32_t cameraChoice = 0;
    // Shown by the "distance based tesselation" checkbox; decides which drags appear.
    bool distanceBasedChoice = false;
    // Shown by the "screen space tesselation" checkbox.
    bool screenSpaceChoice = false;

    // The right camera takes the left camera's pose every frame.
    bool followLeft = false;
    // How models are imported; the scene re-imports the models it concerns
    // when the panel changes it.
    ImportOptions importOptions{};
    // The scene frame of the model the views show; the scene keeps it in step
    // with the selection, and the views light the model in it.
    SceneFrame sceneFrame{};
    // Set by the panel's button; the scene frames the selected model and clears it.
    bool frameRequested = false;
    // What the last action that went wrong or was done said (the files a
    // drop could not open, a saved screenshot), one line each, joined by
    // '\n'; empty when there is none.
    std::string status;

    // Measuring against a reference: the panel's lines (empty without a
    // reference) and its buttons, which the scene answers and clears.
    std::string referenceLine; // "reference: NAME"
    std::string distanceLine;  // "distance to reference: rms R %, max M %"
    bool referenceRequested = false; // "use as reference": the shown model
    bool bestAlphaRequested = false; // "best alpha"
    bool exportRequested = false;    // "export refined surface"
    float simplifyTo = 0.1f;         // "simplify to" F
    // The distance "colour by distance" shows in red (a fraction of the
    // reference's diagonal); 0 while nothing is coloured.
    float distanceScaleTop = 0.0f;
    bool simplifyRequested = false;  // its button
};

} // namespace quorvel
