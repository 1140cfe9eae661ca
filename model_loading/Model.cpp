/*
 * Draws a model's meshes and derives, on demand, its edge lines and whether its surface is closed.
 * Drawing sets the material block, maps and vertex buffers anew for each mesh that passes the
 * mask. The edge lines and the closed test share one kept source, which is dropped once both
 * results are stored.
 */
#include "model_loading/Model.hpp"

#include "model_loading/SurfaceClosure.hpp"

#include <filesystem>
#include <stdexcept>
#include <utility>

namespace quorvel {

namespace {

void bindMap(const TextureEntry* entry, GLuint unit) {
    if (entry != nullptr) {
        entry->texture.bind(unit);
    } else {
        // Unit state outlives a draw, so without this the previous mesh's map would still be
        // sampled here.
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

} // namespace

const Material& Model::materialOf(const Mesh& mesh) const {
    const auto index = mesh.materialIndex;
    if (index >= 0 && static_cast<std::size_t>(index) < materials.size())
        return materials[static_cast<std::size_t>(index)];
    return defaultMaterial;
}

void Model::draw(const TessSettings& settings, uint32_t passMask) {
    vertexArray.bind();
    for (const Mesh& mesh : meshes) {
        const Material& material = materialOf(mesh);
        const uint32_t pass = material.transparent ? transparentPass : opaquePass;
        if ((passMask & pass) == 0) continue;

        const MaterialBlock block{material.diffuse, material.specular};
        materialBuffer.subDataUpdate(block, 0);
        bindMap(material.diffuseMap, 0);
        bindMap(material.specularMap, 1);
        bindMap(material.normalMap, 2);
        glBindVertexBuffer(0, mesh.vertexBuffer.getId(), 0, static_cast<GLsizei>(sizeof(Vertex)));
        if (mesh.bendBuffer.getId() != 0)
            glBindVertexBuffer(1, mesh.bendBuffer.getId(), 0, static_cast<GLsizei>(sizeof(glm::vec4)));
        else
            glVertexAttrib4f(3, 0.0f, 0.0f, 0.0f, 1.0f); // bend with the shading normals

        GLenum mode = GL_TRIANGLES;
        if (settings.tessellationShader()) {
            glPatchParameteri(GL_PATCH_VERTICES, settings.patchCorners());
            mode = GL_PATCHES;
        }
        glDrawArrays(mode, 0, mesh.vertexCount());
    }
}

const Buffer& Model::baseMeshEdges() const {
    // No source means the edges were made earlier or none was ever handed over; the buffer then
    // has id 0 if there was nothing to draw.
    if (!pendingBaseMesh) return baseMeshEdgeBuffer;
    const BaseMeshEdgePlan plan = planBaseMeshEdges(*pendingBaseMesh);
    if (plan.lineVertexCount() > 0) {
        // Sized exactly: 12 edges give 24 vertices of 12 bytes, 288 in all, and
        // baseMeshVertexCount() divides that size back to 24.
        Buffer edges(GL_ARRAY_BUFFER, static_cast<int32_t>(plan.lineVertexCount() * sizeof(glm::vec3)), nullptr,
                     GL_MAP_WRITE_BIT);
        edges.label(std::filesystem::path(pendingBaseMesh->path).filename().string() + ": base-mesh edges");
        void* mapped = edges.mapForWriting();
        if (mapped == nullptr) throw std::runtime_error("cannot map the base-mesh edge buffer for writing");
        writeBaseMeshEdges(plan, *pendingBaseMesh, static_cast<glm::vec3*>(mapped));
        if (!edges.unmap()) throw std::runtime_error("the driver lost the base-mesh edge buffer while it was written");
        // Stored only after a successful unmap. If a step above throws, the source is still held
        // and the next call starts over.
        baseMeshEdgeBuffer = std::move(edges);
    }
    // The source goes now; what else is found from it must be found first.
    closedSurface();
    pendingBaseMesh.reset();
    return baseMeshEdgeBuffer;
}

bool Model::closedSurface() const {
    // The answer is kept after the first call, including the false given without a source, so
    // keepBaseMeshSource() has to come before it.
    if (!closed) closed = pendingBaseMesh && isClosedSurface(*pendingBaseMesh);
    return *closed;
}

} // namespace quorvel
