// A model's GPU data: meshes, materials, textures, vertex format, and drawing.
#pragma once

#include "gpu/Buffer.hpp"
#include "gpu/Texture.hpp"
#include "gpu/VertexArray.hpp"
#include "model_loading/BaseMeshEdges.hpp"
#include "model_loading/NormalSource.hpp"
#include "model_loading/Vertex.hpp"
#include "shaders/TessSettings.hpp"

#include <glad/gl.h>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

// Value of a model's texture cache; `hasAlpha` is true when the image file had
// four channels.
struct TextureEntry {
    Texture texture;
    bool hasAlpha = false;
};

// Values a mesh is drawn with. The first two fields are the uniform block; the
// maps point into the owning model's texture cache (nullptr binds no texture).
struct Material {
    glm::vec4 diffuse{1.0f};                 // rgb: diffuse colour, w: shininess
    glm::vec4 specular{0.0f, 0.0f, 0.0f, 1.0f}; // rgb: specular colour, w: dissolve
    bool transparent = false;
    const TextureEntry* diffuseMap = nullptr;  // entries of the model's texture cache
    const TextureEntry* specularMap = nullptr;
    const TextureEntry* normalMap = nullptr;
};

// The 32 bytes of the material uniform block (binding 0).
struct MaterialBlock {
    glm::vec4 diffuse;
    glm::vec4 specular;
};
static_assert(sizeof(MaterialBlock) == 32);

// A run of faces sharing one material (of a long run, one piece: the import
// cuts runs into buffers of at most 2 MiB); non-indexed vertices.
struct Mesh {
    Buffer vertexBuffer;
    int32_t materialIndex = -1;
    // How each vertex bends the refined surface (glm::vec4 per vertex, read
    // as attribute 3 from binding 1; see bendingRecords); no buffer (id 0)
    // when the model's corners agree on their normals everywhere.
    Buffer bendBuffer;

    int32_t vertexCount() const { return vertexBuffer.getSize() / static_cast<int32_t>(sizeof(Vertex)); }
};

class Model {
public:
    // Bits of draw()'s pass mask.
    static constexpr uint32_t opaquePass = 1u;
    static constexpr uint32_t transparentPass = 2u;
    static constexpr uint32_t allPasses = 0xFFFFFFFFu;

    Model() = default;
    Model(Model&&) noexcept = default;
    Model& operator=(Model&&) noexcept = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Draws every mesh selected by the pass mask, as triangles, or as patches
    // of 3 or 4 vertices when the settings ask for tessellation.
    // Meshes are drawn in order; the material block goes to uniform binding 0
    // and the diffuse, specular and normal maps to texture units 0, 1 and 2.
    // Nothing is unbound afterwards.
    void draw(const TessSettings& settings, uint32_t passMask);

    // The material a mesh is drawn with: materials[materialIndex], or
    // defaultMaterial when the index names no element of `materials`.
    const Material& materialOf(const Mesh& mesh) const;

    // The base mesh: the model's own polygon edges as a line list of
    // positions (glm::vec3, two per edge); no buffer (id 0) when the model has
    // no edges. Drawn by BaseMeshDraw. Most models are never shown with it, so
    // the edges are found and uploaded the first time either of these is
    // called (a current context is needed then), from what the import kept
    // of the parse, which is let go of then.
    const Buffer& baseMeshEdges() const;
    // Vertices of the base-mesh line list: twice its edge count.
    int32_t baseMeshVertexCount() const {
        return baseMeshEdges().getSize() / static_cast<int32_t>(3 * sizeof(float));
    }
    // Hands the model what its edges will be found from.
    void keepBaseMeshSource(BaseMeshSource source) { pendingBaseMesh = std::move(source); }
    // Whether the edge buffer has been made (or the model was given nothing to make it from).
    bool baseMeshEdgesMade() const { return !pendingBaseMesh; }
    // Whether the faces close a consistently turned surface (isClosedSurface),
    // so that patches facing away from the camera are hidden behind it. Found
    // on first use from the same source as the edges; false for a model given
    // no source.
    bool closedSurface() const;

    // Declaration order is also the (reverse) release order.
    std::vector<Mesh> meshes;
    std::unordered_map<std::string, TextureEntry> textures; // node-based: entries never move
    VertexArray vertexArray;
    std::vector<Material> materials;
    std::vector<std::string> materialNames; // as the MTL libraries name them, one per element of `materials`
    Buffer materialBuffer;
    glm::vec3 boundsMin{std::numeric_limits<float>::max()};
    glm::vec3 boundsMax{std::numeric_limits<float>::lowest()};
    // Where the normals come from (see normalSourceOf), and whether some
    // corner had no usable normal in the file, so that importing it with
    // other normal options would change it.
    NormalSource normalSource = NormalSource::FromFile;
    bool hasCornersWithoutNormals = false;
    // Drawn for meshes whose faces have no material (index -1) or name one
    // that `materials` does not hold: white, opaque, no specular. The import
    // points its maps at the model's white texture.
    Material defaultMaterial;
    // What the import had to do without, one line each ("Warning: texture
    // NAME: REASON" for a picture replaced by the placeholder).
    std::vector<std::string> warnings;

private:
    // Found and uploaded on first use: see baseMeshEdges().
    mutable std::optional<BaseMeshSource> pendingBaseMesh;
    mutable Buffer baseMeshEdgeBuffer;
    mutable std::optional<bool> closed; // see closedSurface()
};

} // namespace quorvel
