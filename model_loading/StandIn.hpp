// A simplified copy of a model, drawn in its place while even the model's
// lowest tessellation level is over the frame budget.
//
// The copy is made from the model's triangles read back from its vertex
// buffers when it is asked for, rather than kept from the import: only a
// model shown over the budget pays for a copy of its corners (32 bytes each,
// 192 MB for 2 million triangles), and only until the simplification on the
// second core is done.
//
// The copy draws with the model's own materials, whose maps point into the
// model's texture cache: it must not outlive the model (ModelEntry holds
// both and lets the copy go first).
//
// A quad model's copy is triangles (each quad split in two), drawn with the
// triangle programs: the simplifier works on triangles only, and at the size
// of a stand-in staying interactive matters more than the quad patches' own
// shape.
#pragma once

#include "model_loading/Model.hpp"
#include "model_loading/SecondCoreTask.hpp"
#include "model_loading/StandInGeometry.hpp"

#include <cstddef>
#include <string>

namespace quorvel {

class StandIn {
public:
    // Reads `original`'s faces back (current context needed; see
    // readTriangleRuns for `cornersPerFace`) and starts simplifying them to
    // about `targetTriangles` on the second core, hard edges found with
    // `creaseAngleDegrees`. `name` labels the copy's objects. A failure to
    // read is kept (failed()), never thrown.
    StandIn(const Model& original, int cornersPerFace, std::size_t targetTriangles, float creaseAngleDegrees,
            const std::string& name);
    StandIn(StandIn&&) noexcept = default;
    StandIn& operator=(StandIn&&) noexcept = default;

    // Whether the copy can be drawn. Never waits: the first call after the
    // simplification finished uploads the copy (current context needed).
    bool ready();
    // Waits for the simplification, then as ready().
    bool finish();

    // The copy, once ready; null before and after a failure.
    Model* model() { return made ? &copy : nullptr; }
    std::size_t targetTriangles() const { return target; }
    // The copy's triangles, once ready.
    std::size_t triangles() const { return triangleCount; }
    // How long making the copy took on the second core.
    double simplifyMilliseconds() const { return milliseconds; }
    // Why no copy could be made, for the user; empty while none failed.
    const std::string& failure() const { return failureText; }
    bool failed() const { return !failureText.empty(); }

private:
    void upload(StandInGeometry geometry);

    Model copy; // materials, maps and bounds of the original; meshes once made
    SecondCoreTask<StandInGeometry> task;
    std::string label;
    std::size_t target = 0;
    std::size_t triangleCount = 0;
    double milliseconds = 0.0;
    bool made = false;
    std::string failureText;
};

} // namespace quorvel
