// A simplified copy of a model's triangles (a stand-in drawn while even the
// lowest tessellation level is over the frame budget), made with
// meshoptimizer on any thread. No OpenGL here.
#pragma once

#include "model_loading/Vertex.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

// Triangles sharing one material, as the import writes them: every three
// vertices are one triangle, corners are not shared.
struct TriangleRun {
    std::vector<Vertex> vertices;
    int32_t materialIndex = -1;
};

struct SimplifiedModel {
    // One run per material, in the order the materials first appear in the
    // input; a material none of whose triangles is left has no run.
    std::vector<TriangleRun> runs;
    std::size_t triangles = 0; // over all runs
    // True when the topology-keeping simplifier stopped far above the target
    // and the grid-based one made the result instead (see below).
    bool sloppy = false;
};

// Simplifies all runs together, so that neighbouring runs stay joined, to
// about `targetTriangles` triangles.
//
// - Corners whose position, normal, texture coordinate and material are
//   bitwise equal (-0 counting as +0) become one vertex; corners at one
//   position that differ in anything else stay apart, and the simplifier
//   keeps such seams (texture seams, hard normal edges, the borders between
//   materials) in place, moving their vertices only along them. A flat-shaded
//   surface is therefore seams everywhere and cannot be simplified so.
// - Output vertices are input vertices, with their own normals and texture
//   coordinates; nothing is interpolated or generated.
// - When the topology-keeping simplifier leaves more than twice the target,
//   a grid-based one that ignores seams makes the result, `sloppy` is set, and
//   a triangle whose corners then come from different materials takes the
//   material most of them have (the first corner's on a three-way tie).
// - Triangles with two corners on one vertex are dropped, before and after.
// - Never more triangles than the input. A target at or above the input's
//   triangle count returns the input's triangles unchanged (degenerate ones
//   too), grouped by material as above.
// - Empty input (no runs, or only empty ones) gives an empty result.
// - When `cancelled` is set (checked between the steps), returns an empty
//   result.
//
// Throws std::runtime_error when a run's vertex count is not a multiple of 3
// or the input has 2^32 corners or more.
SimplifiedModel simplifyTriangles(const std::vector<TriangleRun>& runs, std::size_t targetTriangles,
                                  const std::atomic<bool>* cancelled = nullptr);

} // namespace quorvel
