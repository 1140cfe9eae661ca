// Keeps the viewer interactive under settings that would take seconds per
// frame: predicts the views' primitive count and time from the settings and
// the time per primitive measured over recent frames, and caps the levels the
// views are drawn with until the prediction fits the budget. The panel's
// values are never touched: the guard hands out a capped copy of the uniform
// record to upload.
#pragma once

#include "shaders/TessSettings.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quorvel {

// Frame budget the guard keeps the predicted time under.
inline constexpr double guardBudgetMilliseconds = 250.0;
// Time per primitive assumed until frames with enough primitives have been
// measured: 1.4 times what a level-16 frame of two views costs per primitive
// on a software renderer (about 2.5 microseconds), so that level 8 on the
// shipped models (69,696 primitives) still fits without a cap.
inline constexpr double guardStartMillisecondsPerPrimitive = 0.0035;

// Segments the tessellator makes of a level under fractional_odd_spacing (the
// spacing of every evaluation stage): clamped into [1, 63] and rounded up to
// an odd number. Levels of 0 or less give 0 (the patch is discarded).
int32_t oddSegments(float level);

// Triangles the tessellator makes of one triangle patch with these outer and
// inner levels, and of one quad patch (outer levels for the edges s = 0,
// t = 0, s = 1, t = 1; inner levels along s and along t).
uint64_t trianglePatchPrimitives(const std::array<float, 3>& outer, float inner);
uint64_t quadPatchPrimitives(const std::array<float, 4>& outer, const std::array<float, 2>& inner);

// The largest level the control stages can give an edge with these uniforms:
// the fixed outer and inner levels, the larger of the distance mode's levels,
// or the screen-space mode's maximum (the uniforms' level cap, at most 64).
float highestLevel(const TessUniforms& uniforms);

// Primitives the views generate from `patches` patches (the sum over the
// views) of the given type (0: triangles, otherwise quads) with these
// uniforms. Exact for fixed levels; for the distance and screen modes a bound:
// every edge at the highest level of the mode.
uint64_t predictPrimitives(uint64_t patches, PatchType patchType, const TessUniforms& uniforms);

// The uniforms with every level limited to `cap`: the fixed levels, both
// distance levels and the screen-space cap.
TessUniforms capLevels(TessUniforms uniforms, int32_t cap);

// The largest cap in [1, 63] under which the predicted time (primitives times
// `millisecondsPerPrimitive`) fits `budgetMilliseconds`, or nothing when the
// uncapped uniforms already fit. A cap of 1 is returned when nothing fits,
// unless no level is above 1 (a cap would change nothing): then nothing.
std::optional<int32_t> fittingCap(uint64_t patches, PatchType patchType, const TessUniforms& uniforms,
                                  double millisecondsPerPrimitive,
                                  double budgetMilliseconds = guardBudgetMilliseconds);

// "levels capped at N to stay interactive"
std::string cappedLevelsText(int32_t cap);

// The views that draw the shown model, each all of it.
inline constexpr uint64_t guardViewCount = 2;
// Share of the budget a stand-in is sized to fill: the panel, the frame's
// fixed cost (about 45 ms on a software renderer) and a time per primitive
// that was measured on other work take the rest.
inline constexpr double standInBudgetShare = 0.5;
// Fewer triangles than this lose the model's shape; a stand-in never aims lower.
inline constexpr uint64_t minimumStandInTriangles = 1000;

// When even level 1 of the model (a cap of 1, and drawing without
// tessellation, both draw a triangle patch as one primitive and a quad patch
// as two) is predicted over the budget: the triangles a simplified stand-in
// may have so that every view drawing it at level 1 fits
// `standInBudgetShare` of the budget (at least minimumStandInTriangles).
// Nothing while level 1 fits. `patches` is summed over the views, as for
// predictPrimitives.
std::optional<uint64_t> standInTriangles(uint64_t patches, PatchType patchType, double millisecondsPerPrimitive,
                                         double budgetMilliseconds = guardBudgetMilliseconds);

// "showing a simplified copy (N triangles) to stay interactive"
std::string standInShownText(std::size_t triangles);
// While the stand-in is made and the views draw nothing of the model.
std::string standInPendingText();

// The guard's state between frames: whether it is on, the cap in effect and
// the recent measurements of the time per primitive.
class LevelGuard {
public:
    // Frames with fewer primitives than this measure mostly the frame's fixed
    // cost; they do not update the time per primitive.
    static constexpr uint64_t minimumMeasuredPrimitives = 20000;
    // Number of recent measurements the time per primitive is averaged over.
    static constexpr std::size_t measuredFrames = 8;

    bool& enabled() { return enabledFlag; }
    bool enabled() const { return enabledFlag; }

    // The record to upload for this frame: the settings' uniforms, capped when
    // the prediction for `patches` (summed over the views) exceeds the budget.
    // A cap that is no longer needed is raised step by step, by a quarter of
    // its level at least one, so that one step never multiplies the frame's
    // cost by more than about 1.6.
    TessUniforms uniformsToUpload(const TessSettings& settings, uint64_t patches);

    // A drawn frame: its time and the primitives the views generated.
    void recordFrame(double milliseconds, uint64_t primitives);

    // The cap the last uniformsToUpload applied, if any.
    std::optional<int32_t> cap() const { return currentCap; }
    // The panel's line: the stand-in's while one is made or drawn, otherwise
    // the cap's while it holds, otherwise empty.
    std::string statusText() const;
    // Set each frame by whoever picks the model the views draw: the line
    // about the stand-in, empty when the model itself is drawn.
    void setStandInText(std::string text) { standInLine = std::move(text); }
    // The time per primitive the next prediction uses.
    double millisecondsPerPrimitive() const;

private:
    bool enabledFlag = true;
    std::optional<int32_t> currentCap;
    std::string standInLine;
    std::array<double, measuredFrames> samples{};
    std::size_t sampleCount = 0;
    std::size_t nextSample = 0;
};

} // namespace quorvel
