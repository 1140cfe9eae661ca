// How close the left view's refined surface comes to a reference surface
// (usually the dense model a coarse one was made from), measured on the
// second core so that no frame waits for it; and the alpha at which it comes
// closest. The refined surface is linear in alpha (every evaluation stage
// blends its curved point with the flat one), so it is captured once at
// alpha 0 and once at 1, and any alpha is their blend: searching alpha needs
// no drawing at all.
#pragma once

#include "app/SurfaceCapture.hpp"
#include "model_loading/Model.hpp"
#include "model_loading/SecondCoreTask.hpp"
#include "model_loading/SurfaceDistance.hpp"
#include "shaders/TessSettings.hpp"
#include "shaders/Transformations.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// What the left view draws, and what it is measured against.
struct MeasureInput {
    Model* model = nullptr; // drawn in the left view; null: nothing to measure
    const TessSettings* settings = nullptr;
    Surface surface = Surface::Phong;
    TessUniforms uniforms;   // the record the left view was drawn with
    Transformations camera;  // the left view's camera block
    const Model* reference = nullptr;
    int referenceCorners = 3; // corners per face of the reference's meshes
    SurfaceCapture* capture = nullptr; // reads the surface back (needed with a model and a reference)
};

// The refined surface's corner positions at alpha 0 and 1 (same order).
struct AlphaEnds {
    std::vector<glm::vec3> curved;
    std::vector<glm::vec3> flat;

    // The surface at `alpha`: the blend of the two.
    std::vector<glm::vec3> at(float alpha) const;
};

// The alpha in [0, 1] with the smallest RMS distance to `reference`, found by
// golden-section search to within `tolerance`, with its distance.
struct BestAlpha {
    float alpha = 0.0f;
    TwoSidedDistance distance;
    int evaluations = 0;
};
BestAlpha searchBestAlpha(const AlphaEnds& ends, const std::vector<glm::vec3>& reference, std::size_t samplesEachWay,
                          float tolerance = 0.005f, const std::atomic<bool>* cancelled = nullptr);

// The refined surface as measured, with each corner's distance to the
// reference (both as fractions of the reference's diagonal), for colouring.
struct CornerDistances {
    std::vector<glm::vec3> positions;
    std::vector<float> distances;
};

class RefinementMeasure {
public:
    // Points sampled on each surface per measurement.
    static constexpr std::size_t defaultSamples = defaultDistanceSamples;

    explicit RefinementMeasure(std::size_t samplesEachWay = defaultSamples);

    // Once a frame, after the views were drawn (context current): takes a
    // finished measurement; starts one when what the left view draws (model,
    // surface, levels, the camera where the levels follow it, alpha) or the
    // reference changed since the last and none is under way.
    void frame(const MeasureInput& input);

    // Whether measurements also find every corner's distance (see corners()).
    void wantCornerDistances(bool wanted) { cornersWanted = wanted; }
    // The corners of the latest measurement, when they were wanted; the
    // generation changes with each new set.
    const std::shared_ptr<const CornerDistances>& corners() const { return latestCorners; }
    uint64_t cornersGeneration() const { return cornerSets; }

    // The next measurement also searches the best alpha (see takeBestAlpha).
    void requestBestAlpha() { bestAlphaWanted = true; }
    // Once the search is done: the alpha found, handed out once (the caller
    // sets it; the distance in latest() is the one at that alpha).
    std::optional<float> takeBestAlpha();

    // Whether a measurement is under way, or one is due for what was drawn.
    bool busy() const { return running.valid() || stale; }
    // Waits for the measurement under way, starting one first if the latest
    // is not of `input` (for the end of a run).
    void finish(const MeasureInput& input);

    // The latest figures, when there are any.
    const std::optional<TwoSidedDistance>& latest() const { return latestDistance; }
    // The panel's line: "distance to reference: rms R %, max M %", while
    // measuring "measuring the distance to the reference...", or what went
    // wrong; empty without a reference.
    std::string statusText() const;
    // Whether the last attempt went wrong (said in statusText()).
    bool failed() const { return !failure.empty(); }

private:
    struct Outcome {
        std::optional<TwoSidedDistance> distance;
        std::optional<BestAlpha> best;
        std::shared_ptr<const CornerDistances> corners;
        std::string failure;
    };
    void take();
    void start(const MeasureInput& input);
    // Whether the surface to measure has the points of the last one (alpha aside).
    bool sameShape(const MeasureInput& input) const;
    bool differs(const MeasureInput& input) const;

    std::size_t samples;
    SecondCoreTask<Outcome> running;
    bool stale = false;
    bool bestAlphaWanted = false;
    std::optional<float> foundAlpha;

    // What the latest measurement (or the one under way) was of.
    bool measured = false;
    Model* measuredModel = nullptr;
    const Model* measuredReference = nullptr;
    Surface measuredSurface = Surface::Phong;
    TessUniforms measuredUniforms;
    Transformations measuredCamera;
    bool measuredTessellated = true;
    PatchType measuredPatchType = PatchType::Triangles;

    // Kept between measurements: capturing is the frame's cost, blending free.
    std::shared_ptr<AlphaEnds> ends;
    std::shared_ptr<std::vector<glm::vec3>> referencePositions;
    const Model* referenceOf = nullptr;

    std::optional<TwoSidedDistance> latestDistance;
    bool cornersWanted = false;
    std::shared_ptr<const CornerDistances> latestCorners;
    uint64_t cornerSets = 0;
    std::string failure;
    bool hasReference = false;
};

} // namespace quorvel
