/*
 * Measures how far a refined surface lies from a reference mesh and, on request, searches for the
 * alpha that brings it closest. frame() takes in a finished result, compares the inputs with those
 * last measured and starts a new run when they differ and none is under way; finish() does the
 * same but waits. start() captures the surface and reads the reference on the calling thread, then
 * hands the points to a SecondCoreTask. That task holds values and shared pointers, not the object
 * itself, and its outcome enters the members only through take().
 */
#include "app/RefinementMeasure.hpp"

#include "model_loading/GoldenSection.hpp"
#include "model_loading/TriangleReadback.hpp"

#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

namespace quorvel {

namespace {

// The record with what does not move the surface's points cleared: alpha
// (blended afterwards) and the culling bits (a measurement sees the whole
// surface).
TessUniforms shapeOnly(TessUniforms uniforms) {
    // With alpha fixed on both sides of the comparison, a change of alpha alone leaves sameShape()
    // true, and the captured ends are blended again instead of captured again.
    uniforms.alpha = 0.0f;
    uniforms.cullPatches = cullNone;
    return uniforms;
}

// Compares representation, not value: 0.0 and -0.0 count as different, which costs no more than
// another measurement.
bool sameBytes(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

} // namespace

std::vector<glm::vec3> AlphaEnds::at(float alpha) const {
    std::vector<glm::vec3> blended(curved.size());
    // Alpha 0 gives the curved point and 1 the flat one: from 2 to 4, alpha 0.25 gives 2.5. Both
    // vectors must hold the same corners in the same order, since flat is read at each index of
    // curved.
    for (std::size_t i = 0; i < curved.size(); ++i) blended[i] = curved[i] + alpha * (flat[i] - curved[i]);
    return blended;
}

BestAlpha searchBestAlpha(const AlphaEnds& ends, const std::vector<glm::vec3>& reference, std::size_t samplesEachWay,
                          float tolerance, const std::atomic<bool>* cancelled) {
    BestAlpha best;
    const double alpha = goldenSectionMinimum(
        [&](double a) {
            // Once cancelled, the remaining trials cost nothing and the search runs out quickly;
            // its alpha then means nothing.
            if (cancelled && *cancelled) return 0.0;
            return measureDistance(ends.at(static_cast<float>(a)), reference, samplesEachWay, cancelled).rms();
        },
        0.0, 1.0, tolerance, &best.evaluations);
    best.alpha = static_cast<float>(alpha);
    // The search hands back only the alpha, so the distance there is measured once more, outside
    // the evaluation count.
    best.distance = measureDistance(ends.at(best.alpha), reference, samplesEachWay, cancelled);
    return best;
}

RefinementMeasure::RefinementMeasure(std::size_t samplesEachWay) : samples(samplesEachWay) {}

// Hands the alpha out once; later calls give nothing until another search has finished.
std::optional<float> RefinementMeasure::takeBestAlpha() { return std::exchange(foundAlpha, std::nullopt); }

bool RefinementMeasure::sameShape(const MeasureInput& input) const {
    if (!measured) return false;
    const TessSettings& settings = *input.settings;
    if (input.model != measuredModel || input.surface != measuredSurface ||
        settings.tessellationShader() != measuredTessellated || settings.patchType() != measuredPatchType)
        return false;
    const TessUniforms now = shapeOnly(input.uniforms), then = shapeOnly(measuredUniforms);
    if (!sameBytes(&now, &then, sizeof(TessUniforms))) return false;
    // Levels that follow the camera change the surface when it moves.
    return settings.levelMode() == LevelMode::Fixed ||
           sameBytes(&input.camera, &measuredCamera, sizeof(Transformations));
}

bool RefinementMeasure::differs(const MeasureInput& input) const {
    // Adds what sameShape() leaves out: another reference or alpha needs new figures but no new
    // capture.
    return !sameShape(input) || input.reference != measuredReference ||
           input.uniforms.alpha != measuredUniforms.alpha;
}

void RefinementMeasure::take() {
    if (!running.valid() || !running.ready()) return;
    Outcome outcome = running.get();
    // Assigned after each run, so a run that succeeds clears an earlier message.
    failure = outcome.failure;
    if (outcome.corners) {
        latestCorners = std::move(outcome.corners);
        ++cornerSets;
    }
    if (outcome.best) {
        // If the caller now passes this alpha, differs() finds nothing new; any other alpha is
        // measured again.
        foundAlpha = outcome.best->alpha;
        latestDistance = outcome.best->distance;
        // The figures are those at the alpha found, which the caller sets.
        measuredUniforms.alpha = outcome.best->alpha;
    } else if (outcome.distance) {
        latestDistance = outcome.distance;
    }
}

void RefinementMeasure::start(const MeasureInput& input) {
    const TessSettings& settings = *input.settings;
    // Has to be decided before the measured members are overwritten below: afterwards sameShape()
    // would compare the input with itself.
    const bool reuseEnds = ends && sameShape(input);
    measured = true;
    measuredModel = input.model;
    measuredReference = input.reference;
    measuredSurface = input.surface;
    measuredUniforms = input.uniforms;
    measuredCamera = input.camera;
    measuredTessellated = settings.tessellationShader();
    measuredPatchType = settings.patchType();
    stale = false;
    try {
        if (!reuseEnds) {
            SurfaceCapture& capture = *input.capture;
            TessUniforms curved = input.uniforms, flat = input.uniforms;
            curved.alpha = 0.0f;
            flat.alpha = 1.0f;
            curved.cullPatches = flat.cullPatches = cullNone;
            auto fresh = std::make_shared<AlphaEnds>();
            // Two captures, at alpha 0 and 1, serve every alpha between them. They are gathered in
            // `fresh` first, so `ends` never holds one without the other.
            fresh->curved = capture.capture(*input.model, settings, input.surface, curved, input.camera).positions();
            fresh->flat = capture.capture(*input.model, settings, input.surface, flat, input.camera).positions();
            ends = std::move(fresh);
        }
        if (input.reference != referenceOf || !referencePositions) {
            auto positions = std::make_shared<std::vector<glm::vec3>>();
            for (const TriangleRun& run : readTriangleRuns(*input.reference, input.referenceCorners))
                for (const Vertex& vertex : run.vertices) positions->push_back(vertex.position);
            referencePositions = std::move(positions);
            referenceOf = input.reference;
        }
    } catch (const std::exception& error) {
        failure = error.what();
        // The measured members already describe the new input, so old ends kept here would pass
        // sameShape() next time and be blended for the wrong shape.
        ends.reset();
        return;
    }
    // The request is used up only after the captures succeeded; if they fail, it stays for a later
    // start.
    const bool search = std::exchange(bestAlphaWanted, false);
    running = SecondCoreTask<Outcome>(
        [surface = ends, reference = referencePositions, alpha = input.uniforms.alpha, search, count = samples,
         corners = cornersWanted](const std::atomic<bool>& cancelled) {
            Outcome outcome;
            try {
                float measuredAlpha = alpha;
                if (search) {
                    outcome.best = searchBestAlpha(*surface, *reference, count, 0.005f, &cancelled);
                    measuredAlpha = outcome.best->alpha;
                } else {
                    outcome.distance = measureDistance(surface->at(alpha), *reference, count, &cancelled);
                }
                if (corners && !cancelled) {
                    // Every corner against the reference: what the colours show.
                    auto found = std::make_shared<CornerDistances>();
                    // Taken at the alpha found when a search ran, so the corners belong to the
                    // same surface as the figures.
                    found->positions = surface->at(measuredAlpha);
                    const DistanceIndex index(*reference);
                    const double diagonal = boundingDiagonal(*reference);
                    found->distances.reserve(found->positions.size());
                    // Distances are stored as fractions of the reference's diagonal, in the order
                    // of the positions: 0.02 at a diagonal of 4 gives 0.005. A reference without
                    // extent gives 0 instead of a division by zero.
                    for (const glm::vec3& p : found->positions)
                        found->distances.push_back(diagonal > 0.0 ? static_cast<float>(index.distance(p) / diagonal)
                                                                  : 0.0f);
                    outcome.corners = std::move(found);
                }
            } catch (const std::exception& error) {
                outcome.failure = error.what();
            }
            return outcome;
        });
}

void RefinementMeasure::frame(const MeasureInput& input) {
    take();
    // Noted before the early return, so that statusText() falls silent once the reference is gone.
    hasReference = input.reference != nullptr;
    if (input.model == nullptr || input.reference == nullptr) return;
    // The flag outlives a run under way: changes made meanwhile lead to a single new run, with the
    // inputs of the frame that starts it.
    if (differs(input) || bestAlphaWanted || (cornersWanted && !latestCorners)) stale = true;
    if (stale && !running.valid()) start(input);
}

void RefinementMeasure::finish(const MeasureInput& input) {
    // With nothing running, the first round starts the measurement and the second collects it. A
    // run still under way for older inputs takes up one round more.
    for (int round = 0; round < 3; ++round) {
        if (running.valid()) {
            (void)running.waitFor(std::chrono::hours(1));
            take();
        }
        if (input.model == nullptr || input.reference == nullptr) return;
        if (!differs(input) && !bestAlphaWanted) return;
        start(input);
        if (!running.valid()) return; // the capture failed: said in failure
    }
}

std::string RefinementMeasure::statusText() const {
    if (!hasReference) return {};
    // A failure goes before the figures, which may still be those of an earlier run.
    if (!failure.empty()) return "distance to reference: " + failure;
    if (!latestDistance) return "measuring the distance to the reference...";
    char text[96];
    // The distances are fractions, shown as percentages: an rms of 0.00125 reads 0.125 %.
    std::snprintf(text, sizeof text, "distance to reference: rms %.3f %%, max %.3f %%", 100.0 * latestDistance->rms(),
                  100.0 * latestDistance->max());
    return text;
}

} // namespace quorvel
