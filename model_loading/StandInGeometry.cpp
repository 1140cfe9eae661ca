/*
 * Simplifies the runs, then flattens the result into one list of corners, run after run.
 * Positions, normals, welded indices and bending records all keep that order, which StandIn's
 * upload relies on when it steps through the records. A cancel is looked at during and right after
 * the simplification; the steps that follow run to their end.
 */
#include "model_loading/StandInGeometry.hpp"

#include "model_loading/NormalGeneration.hpp"
#include "model_loading/SurfaceBending.hpp"

#include <chrono>

namespace quorvel {

StandInGeometry makeStandInGeometry(const std::vector<TriangleRun>& runs, std::size_t targetTriangles,
                                    float creaseAngleDegrees, const std::string& path,
                                    const std::atomic<bool>* cancelled) {
    const auto start = std::chrono::steady_clock::now();
    StandInGeometry geometry;
    geometry.simplified = simplifyTriangles(runs, targetTriangles, cancelled);
    if (cancelled != nullptr && *cancelled) return geometry;

    std::size_t corners = 0;
    for (const TriangleRun& run : geometry.simplified.runs) corners += run.vertices.size();
    BaseMeshSource& source = geometry.baseMesh;
    source.faceSize = 3;
    source.path = path;
    source.positions.reserve(3 * corners);
    std::vector<glm::vec3> normals;
    normals.reserve(corners);
    for (const TriangleRun& run : geometry.simplified.runs)
        for (const Vertex& vertex : run.vertices) {
            source.positions.insert(source.positions.end(), {vertex.position.x, vertex.position.y, vertex.position.z});
            normals.push_back(vertex.normal);
        }
    // Two triangles A B C and C B D give 0 1 2 2 1 5: repeated corners name the first one, while
    // `positions` keeps all six.
    source.cornerPositions = weldPositions(source.positions.data(), corners);
    geometry.bending =
        bendingRecords(source.cornerPositions, source.positions, normals, source.faceSize, creaseAngleDegrees);
    geometry.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return geometry;
}

} // namespace quorvel
