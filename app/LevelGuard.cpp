#include "app/LevelGuard.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel {

int32_t oddSegments(float level) {
    // Written as a negation so that NaN also counts as discarded.
    if (!(level > 0.0f)) return 0;
    const auto clamped = static_cast<int32_t>(std::ceil(std::clamp(level, 1.0f, 63.0f)));
    // Even counts go up by one: level 4 gives 5 segments. The result stays within 63 because the
    // clamp's upper end is itself odd.
    return clamped % 2 == 1 ? clamped : clamped + 1;
}

namespace {

// Negative counts become 0 instead of wrapping to huge unsigned values.
uint64_t u64(int32_t value) { return static_cast<uint64_t>(std::max(value, 0)); }

} // namespace

// Sums the triangles ring by ring, from the outer edges to the centre. With all levels at 5 the
// outer ring gives 3 * (5 + 3) = 24, the next 3 * (3 + 1) = 12 and the centre 1, so 37.
uint64_t trianglePatchPrimitives(const std::array<float, 3>& outer, float inner) {
    std::array<int32_t, 3> edges{};
    for (std::size_t i = 0; i < 3; ++i) {
        edges[i] = oddSegments(outer[i]);
        if (edges[i] == 0) return 0;
    }
    // An inner level below 1 is raised to 1, so only an outer level can discard the patch.
    int32_t rings = oddSegments(std::max(inner, 1.0f));
    const bool allOne = edges[0] == 1 && edges[1] == 1 && edges[2] == 1;
    if (rings == 1) {
        if (allOne) return 1;
        rings = 3; // an inner level of 1 with a finer outer edge counts as 1 + epsilon
    }
    // Outer ring: each outer edge against the inner ring's edge of rings - 2 segments.
    uint64_t count = 0;
    for (int32_t e : edges) count += u64(e) + u64(rings - 2);
    // Inner rings: a ring of a segments per edge around one of a - 2.
    int32_t a = rings - 2;
    for (; a >= 2; a -= 2) count += 3 * (u64(a) + u64(a - 2));
    // Since rings is odd, a steps down to 1 and the centre is a single triangle.
    if (a == 1) count += 1;
    return count;
}

// Adds the border strips along t, those along s, then two triangles per inner grid cell. With all
// levels at 3 that is 8 + 8 + 2 = 18.
uint64_t quadPatchPrimitives(const std::array<float, 4>& outer, const std::array<float, 2>& inner) {
    std::array<int32_t, 4> edges{};
    for (std::size_t i = 0; i < 4; ++i) {
        edges[i] = oddSegments(outer[i]);
        if (edges[i] == 0) return 0;
    }
    int32_t alongS = oddSegments(std::max(inner[0], 1.0f));
    int32_t alongT = oddSegments(std::max(inner[1], 1.0f));
    const bool allOne = edges[0] == 1 && edges[1] == 1 && edges[2] == 1 && edges[3] == 1;
    if (alongS == 1 && alongT == 1 && allOne) return 2;
    // An inner level of 1 beside any finer level still needs an inner grid, so it counts as 3 and
    // the subtractions of 2 below stay positive.
    if (alongS == 1) alongS = 3;
    if (alongT == 1) alongT = 3;
    // Edges s = 0 and s = 1 run along t; t = 0 and t = 1 run along s.
    uint64_t count = u64(edges[0]) + u64(edges[2]) + 2 * u64(alongT - 2);
    count += u64(edges[1]) + u64(edges[3]) + 2 * u64(alongS - 2);
    count += 2 * u64(alongS - 2) * u64(alongT - 2);
    return count;
}

float highestLevel(const TessUniforms& uniforms) {
    switch (static_cast<LevelMode>(uniforms.levelMode)) {
    case LevelMode::Distance:
        // Takes the larger of the two because nothing here requires minTessLvl to be the smaller.
        return static_cast<float>(std::max(uniforms.minTessLvl, uniforms.maxTessLvl));
    case LevelMode::Screen:
        return std::clamp(uniforms.levelCap, TessSettings::minScreenLevel, TessSettings::maxScreenLevel);
    default:
        return static_cast<float>(std::max(uniforms.tessLevelOuter, uniforms.tessLevelInner));
    }
}

uint64_t predictPrimitives(uint64_t patches, PatchType patchType, const TessUniforms& uniforms) {
    float outer = 0.0f;
    float inner = 0.0f;
    if (static_cast<LevelMode>(uniforms.levelMode) == LevelMode::Fixed) {
        outer = static_cast<float>(uniforms.tessLevelOuter);
        inner = static_cast<float>(uniforms.tessLevelInner);
    } else {
        outer = inner = highestLevel(uniforms);
    }
    const uint64_t perPatch = patchType == PatchType::Triangles ? trianglePatchPrimitives({outer, outer, outer}, inner)
                                             : quadPatchPrimitives({outer, outer, outer, outer}, {inner, inner});
    return patches * perPatch;
}

TessUniforms capLevels(TessUniforms uniforms, int32_t cap) {
    uniforms.tessLevelOuter = std::min(uniforms.tessLevelOuter, cap);
    uniforms.tessLevelInner = std::min(uniforms.tessLevelInner, cap);
    uniforms.minTessLvl = std::min(uniforms.minTessLvl, cap);
    uniforms.maxTessLvl = std::min(uniforms.maxTessLvl, cap);
    uniforms.levelCap = std::min(uniforms.levelCap, static_cast<float>(cap));
    return uniforms;
}

// For 1000 triangle patches at fixed levels 16, 0.0035 ms per primitive and a 250 ms budget, a cap
// of 6 makes 7 segments, 73 triangles a patch and 255.5 ms; a cap of 5 makes 37 triangles and
// 129.5 ms, so 5 is returned.
std::optional<int32_t> fittingCap(uint64_t patches, PatchType patchType, const TessUniforms& uniforms,
                                  double millisecondsPerPrimitive, double budgetMilliseconds) {
    auto fits = [&](const TessUniforms& u) {
        return static_cast<double>(predictPrimitives(patches, patchType, u)) * millisecondsPerPrimitive <=
               budgetMilliseconds;
    };
    if (fits(uniforms)) return std::nullopt;
    // The count grows with the cap: search the largest one that fits.
    int32_t low = 1;
    int32_t high = 63;
    while (low < high) {
        // Rounding up keeps the search moving: with low = 1 and high = 2 it tries 2, whereas
        // rounding down would retry 1 forever.
        const int32_t middle = (low + high + 1) / 2;
        if (fits(capLevels(uniforms, middle)))
            low = middle;
        else
            high = middle - 1;
    }
    // Nothing fits, but the levels are at 1 already: a cap would hold nothing
    // back, so none is claimed.
    if (static_cast<float>(low) >= highestLevel(uniforms)) return std::nullopt;
    return low;
}

std::string cappedLevelsText(int32_t cap) { return "levels capped at " + std::to_string(cap) + " to stay interactive"; }

std::optional<uint64_t> standInTriangles(uint64_t patches, PatchType patchType, double millisecondsPerPrimitive,
                                         double budgetMilliseconds) {
    const uint64_t lowest = predictPrimitives(patches, patchType, capLevels(TessUniforms{}, 1));
    // Returning here for a cost of 0 also keeps the division below from dividing by zero, given a
    // budget that is not negative.
    if (static_cast<double>(lowest) * millisecondsPerPrimitive <= budgetMilliseconds) return std::nullopt;
    // The stand-in is triangles: one primitive per triangle and view at level 1.
    const double fitting =
        budgetMilliseconds * standInBudgetShare / millisecondsPerPrimitive / static_cast<double>(guardViewCount);
    // A 250 ms budget at 0.0035 ms per primitive gives 125 / 0.0035 / 2, about 17,857 triangles;
    // at 0.1 ms it gives 625, which the minimum raises to 1000.
    return std::max(static_cast<uint64_t>(fitting), minimumStandInTriangles);
}

std::string standInShownText(std::size_t triangles) {
    return "showing a simplified copy (" + std::to_string(triangles) + " triangles) to stay interactive";
}

std::string standInPendingText() { return "making a simplified copy to stay interactive..."; }

double LevelGuard::millisecondsPerPrimitive() const {
    if (sampleCount == 0) return guardStartMillisecondsPerPrimitive;
    double sum = 0.0;
    // Slots fill from index 0, so the first sampleCount entries are the valid ones even before the
    // array is full.
    for (std::size_t i = 0; i < sampleCount; ++i) sum += samples[i];
    return sum / static_cast<double>(sampleCount);
}

// Call once per drawn frame, since each call may move the cap by a step. Lowering is immediate
// while raising is gradual, so a wrong low estimate cannot release the full cost in one frame.
TessUniforms LevelGuard::uniformsToUpload(const TessSettings& settings, uint64_t patches) {
    const TessUniforms& uniforms = settings.uniforms();
    if (!enabledFlag || !settings.tessellationShader()) {
        currentCap.reset();
        return uniforms;
    }
    const std::optional<int32_t> target =
        fittingCap(patches, settings.patchType(), uniforms, millisecondsPerPrimitive());
    if (!currentCap) {
        currentCap = target; // engages at once, from the first frame
    } else {
        // A cap of 20 may rise to 25, but a target of 22 stops it at 22. Below 8 the quarter
        // rounds down to 1 or 0, so the step is 1.
        const int32_t step = std::max(1, *currentCap / 4);
        const int32_t lifted = *currentCap + step;
        if (target && *target <= *currentCap)
            currentCap = target; // lowers at once
        else if (!target && static_cast<float>(lifted) >= highestLevel(uniforms))
            currentCap.reset(); // the settings fit without a cap
        else
            currentCap = std::min(lifted, target.value_or(lifted));
    }
    return currentCap ? capLevels(uniforms, *currentCap) : uniforms;
}

void LevelGuard::recordFrame(double milliseconds, uint64_t primitives) {
    // The negated test rejects NaN as well as zero and negative times, which would spoil the mean.
    if (primitives < minimumMeasuredPrimitives || !(milliseconds > 0.0)) return;
    samples[nextSample] = milliseconds / static_cast<double>(primitives);
    // The index wraps, so once all eight slots are filled each new sample replaces the oldest.
    nextSample = (nextSample + 1) % measuredFrames;
    sampleCount = std::min(sampleCount + 1, measuredFrames);
}

std::string LevelGuard::statusText() const {
    if (!standInLine.empty()) return standInLine;
    return currentCap ? cappedLevelsText(*currentCap) : std::string();
}

} // namespace quorvel
