// What a simplified stand-in is drawn from, made on any thread out of a
// model's triangles: the simplified triangles, the base mesh they form and
// how their corners bend the refined surface. No OpenGL here.
#pragma once

#include "model_loading/BaseMeshEdges.hpp"
#include "model_loading/MeshSimplification.hpp"

#include <glm/vec4.hpp>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

struct StandInGeometry {
    SimplifiedModel simplified;
    // The stand-in's triangles as the base mesh: one position per corner,
    // each corner naming the first corner at bitwise the same position, so
    // the overlay and the closed-surface test see shared edges.
    BaseMeshSource baseMesh;
    // One record per corner of the runs in order (see bendingRecords), or
    // empty when the corners agree on their normals everywhere.
    std::vector<glm::vec4> bending;
    // Time the simplification and the rest took.
    double milliseconds = 0.0;
};

// Simplifies `runs` to about `targetTriangles` (simplifyTriangles) and finds
// the base mesh and the bending of the result; hard edges are found with
// `creaseAngleDegrees`, as the import found them. `path` names the model in
// errors. With `cancelled` set, the result may be empty.
StandInGeometry makeStandInGeometry(const std::vector<TriangleRun>& runs, std::size_t targetTriangles,
                                    float creaseAngleDegrees, const std::string& path,
                                    const std::atomic<bool>* cancelled = nullptr);

} // namespace quorvel
