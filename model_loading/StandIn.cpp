/*
 * Makes the simplified copy in two halves. The constructor reads the triangles back on the calling
 * thread and gives them to the second core; ready() or finish() later collects the geometry, and
 * upload() turns it into buffers on the thread that calls. `made` and `failureText` hold the
 * outcome, and once either is set both methods return without touching the task.
 */
#include "model_loading/StandIn.hpp"

#include "model_loading/TriangleReadback.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

// Vertices per buffer: whole triangles, and byte sizes far from the 32-bit limit.
constexpr std::size_t standInPieceVertices = 3 * 21845;

} // namespace

StandIn::StandIn(const Model& original, int cornersPerFace, std::size_t targetTriangles, float creaseAngleDegrees,
                 const std::string& name)
    : label(name + ": stand-in"), target(targetTriangles) {
    copy.materials = original.materials;
    copy.materialNames = original.materialNames;
    copy.defaultMaterial = original.defaultMaterial;
    copy.boundsMin = original.boundsMin;
    copy.boundsMax = original.boundsMax;
    copy.normalSource = original.normalSource;
    try {
        // Shared by the copies of the work that std::function and std::async
        // make; the work moves the corners out, so they go with it.
        auto runs = std::make_shared<std::vector<TriangleRun>>(readTriangleRuns(original, cornersPerFace));
        // The work captures copies and never `this`, so the StandIn may be moved while the
        // simplification runs.
        task = SecondCoreTask<StandInGeometry>(
            [runs, targetTriangles, creaseAngleDegrees, name](const std::atomic<bool>& cancelled) {
                const std::vector<TriangleRun> corners = std::move(*runs);
                return makeStandInGeometry(corners, targetTriangles, creaseAngleDegrees, name, &cancelled);
            });
    } catch (const std::exception& error) {
        failureText = std::string("could not make a simplified copy: ") + error.what();
    }
}

bool StandIn::ready() {
    // When no thread could be started, the task counts as ready from the beginning and the
    // simplification runs inside finish(), on this thread.
    if (made || failed() || !task.ready()) return made;
    return finish();
}

bool StandIn::finish() {
    if (made || failed() || !task.valid()) return made;
    try {
        upload(task.get());
        // Set only after upload() has returned, so model() does not hand out a half-filled copy.
        made = true;
    } catch (const std::exception& error) {
        failureText = std::string("could not make a simplified copy: ") + error.what();
        // An upload that threw part way may have left some meshes behind.
        copy.meshes.clear();
    }
    task = {};
    return made;
}

void StandIn::upload(StandInGeometry geometry) {
    milliseconds = geometry.milliseconds;
    triangleCount = geometry.simplified.triangles;
    copy.materialBuffer =
        Buffer(GL_UNIFORM_BUFFER, static_cast<int32_t>(sizeof(MaterialBlock)), nullptr, GL_DYNAMIC_STORAGE_BIT);
    copy.materialBuffer.label(label + " materials");
    copy.vertexArray.label(label + " vertex format");
    std::size_t corner = 0; // into the bending records, which follow the runs' vertices
    for (const TriangleRun& run : geometry.simplified.runs) {
        // A run of 70,002 vertices becomes pieces of 65,535 and 4,467, both multiples of 3, so no
        // triangle is split between two buffers.
        for (std::size_t first = 0; first < run.vertices.size(); first += standInPieceVertices) {
            const std::size_t count = std::min(standInPieceVertices, run.vertices.size() - first);
            Mesh mesh{Buffer(GL_ARRAY_BUFFER, static_cast<int32_t>(count * sizeof(Vertex)), run.vertices.data() + first,
                             0),
                      run.materialIndex, Buffer{}};
            const std::string index = std::to_string(copy.meshes.size());
            mesh.vertexBuffer.label(label + " vertices " + index);
            if (!geometry.bending.empty()) {
                mesh.bendBuffer = Buffer(GL_ARRAY_BUFFER, static_cast<int32_t>(count * sizeof(glm::vec4)),
                                         geometry.bending.data() + corner, 0);
                mesh.bendBuffer.label(label + " bending " + index);
            }
            // `first` restarts with each run while `corner` goes on over all of them: after a run
            // of 300 vertices, the next run's records begin at index 300.
            corner += count;
            copy.meshes.push_back(std::move(mesh));
        }
    }
    if (!geometry.bending.empty()) copy.vertexArray.setAttribFormat(1, 3, GL_FLOAT, 4, 0);
    // Attributes 0 to 2 share one binding, at bytes 0, 12 and 24 of a vertex; a change to the
    // layout of Vertex has to be repeated here.
    copy.vertexArray.setAttribFormat(0, 0, GL_FLOAT, 3, 0);
    copy.vertexArray.setAttribFormat(0, 1, GL_FLOAT, 3, 12);
    copy.vertexArray.setAttribFormat(0, 2, GL_FLOAT, 2, 24);
    copy.keepBaseMeshSource(std::move(geometry.baseMesh));
}

} // namespace quorvel
