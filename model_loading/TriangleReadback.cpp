#include "model_loading/TriangleReadback.hpp"

#include <glad/gl.h>

#include <stdexcept>

namespace quorvel {

namespace {

void appendQuadsAsTriangles(const std::vector<Vertex>& quads, std::vector<Vertex>& into) {
    into.reserve(into.size() + quads.size() / 4 * 6);
    for (std::size_t q = 0; q + 4 <= quads.size(); q += 4) {
        const Vertex* c = &quads[q];
        into.insert(into.end(), {c[0], c[1], c[2], c[0], c[2], c[3]});
    }
}

} // namespace

std::vector<TriangleRun> readTriangleRuns(const Model& model, int cornersPerFace) {
    if (cornersPerFace != 3 && cornersPerFace != 4)
        throw std::invalid_argument("readTriangleRuns: faces must have 3 or 4 corners");
    std::vector<TriangleRun> runs;
    // Each run's room is made once: growing it mesh by mesh copied a large
    // model's corners over and over (140 ms of a 2M-triangle read-back).
    std::vector<std::size_t> runVertices;
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        if (m == 0 || model.meshes[m].materialIndex != model.meshes[m - 1].materialIndex) runVertices.push_back(0);
        const auto count = static_cast<std::size_t>(model.meshes[m].vertexCount());
        runVertices.back() += cornersPerFace == 3 ? count : count / 4 * 6;
    }
    std::vector<Vertex> quads;
    for (const Mesh& mesh : model.meshes) {
        if (runs.empty() || runs.back().materialIndex != mesh.materialIndex) {
            runs.emplace_back();
            runs.back().materialIndex = mesh.materialIndex;
            runs.back().vertices.reserve(runVertices[runs.size() - 1]);
        }
        const auto count = static_cast<std::size_t>(mesh.vertexCount());
        std::vector<Vertex>& into = cornersPerFace == 3 ? runs.back().vertices : quads;
        const std::size_t first = into.size();
        into.resize(first + count);
        // Immutable storage made for writing only still reads back through glGetBufferSubData.
        glBindBuffer(GL_COPY_READ_BUFFER, mesh.vertexBuffer.getId());
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(Vertex)), into.data() + first);
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        if (cornersPerFace == 4) {
            appendQuadsAsTriangles(quads, runs.back().vertices);
            quads.clear();
        }
    }
    return runs;
}

} // namespace quorvel
