/*
 * Turns a prepared model into OpenGL buffers over repeated step calls, each held to a byte budget.
 * The constructor begins the model and adds up the bytes that fraction measures against. Each step
 * continues from nextMesh, and the call that uploads the last mesh also finishes the model,
 * whatever it has spent; then take can move it out.
 */
#include "model_loading/ModelUpload.hpp"

#include "model_loading/ObjImport.hpp"

#include <filesystem>
#include <stdexcept>
#include <utility>

namespace quorvel {

ModelUpload::ModelUpload(PreparedModel ready, ImportListener* importListener)
    : prepared(std::move(ready)), listener(importListener),
      name(std::filesystem::path(prepared.path).filename().string()) {
    beginModel(model, name);
    for (const PreparedMesh& mesh : prepared.meshes) totalBytes += mesh.vertices.size() * sizeof(Vertex);
    // The bending records and the materials count as a last slice of their own.
    totalBytes += prepared.bending.size() * sizeof(glm::vec4) + 1;
}

bool ModelUpload::step(std::size_t byteBudget) {
    if (finished) return true;
    std::size_t spent = 0;
    // The budget is checked between meshes, so a call can overshoot: with a budget of 100 and
    // meshes of 60 bytes, two go up.
    while (nextMesh < prepared.meshes.size() && (spent == 0 || spent < byteBudget)) {
        PreparedMesh& piece = prepared.meshes[nextMesh];
        const std::size_t bytes = piece.vertices.size() * sizeof(Vertex);
        model.meshes.push_back(Mesh{Buffer(GL_ARRAY_BUFFER, static_cast<int32_t>(bytes), piece.vertices.data(), 0),
                                    piece.materialIndex, Buffer{}});
        model.meshes.back().vertexBuffer.label(name + ": vertices " + std::to_string(nextMesh));
        piece.vertices = {};
        spent += bytes;
        uploadedBytes += bytes;
        ++nextMesh;
    }
    if (nextMesh < prepared.meshes.size()) return false;
    attachBending(model, prepared.bending, name);
    prepared.bending = {};
    finishModel(model, prepared.built, std::move(prepared.baseMesh), prepared.materials, prepared.pictures,
                prepared.options, listener);
    uploadedBytes = totalBytes;
    finished = true;
    return true;
}

double ModelUpload::fraction() const {
    // Two 600-byte meshes without bending records total 1201, so after the first this is 600 /
    // 1201, just under a half.
    return totalBytes == 0 ? 1.0 : static_cast<double>(uploadedBytes) / static_cast<double>(totalBytes);
}

Model ModelUpload::take() {
    if (!finished) throw std::logic_error("ModelUpload::take before the upload is done");
    return std::move(model);
}

} // namespace quorvel
