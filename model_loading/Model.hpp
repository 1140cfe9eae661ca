#pragma once

#include "gpu/Buffer.hpp"
#include "gpu/Texture.hpp"
#include "shaders/TessSettings.hpp"

#include <glad/gl.h>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

// One face corner as the vertex stages read it (locations 0, 1, 2).
struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec2 texCoord{0.0f};
};
static_assert(sizeof(Vertex) == 32);

// Owns one vertex array object.
class VertexArray {
public:
    VertexArray();
    ~VertexArray();
    VertexArray(const VertexArray&) = delete;
    VertexArray& operator=(const VertexArray&) = delete;
    VertexArray(VertexArray&& other) noexcept;
    VertexArray& operator=(VertexArray&& other) noexcept;

    // Describes one attribute read from `bindingIndex` (integer types use the
    // I form, GL_DOUBLE the L form, everything else the float form).
    void setAttribFormat(GLuint bindingIndex, GLuint attribIndex, GLenum type, GLint count, GLuint relativeOffset);
    void bind() const;
    GLuint getId() const { return id; }

private:
    GLuint id = 0;
};

struct TextureEntry {
    Texture texture;
    bool hasAlpha = false;
};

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

// A run of faces sharing one material; non-indexed vertices.
struct Mesh {
    Buffer vertexBuffer;
    int32_t materialIndex = -1;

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
    void draw(const TessSettings& settings, uint32_t passMask);

    // Declaration order is also the (reverse) release order.
    std::vector<Mesh> meshes;
    std::unordered_map<std::string, TextureEntry> textures; // node-based: entries never move
    VertexArray vertexArray;
    std::vector<Material> materials;
    Buffer materialBuffer;
    glm::vec3 boundsMin{std::numeric_limits<float>::max()};
    glm::vec3 boundsMax{std::numeric_limits<float>::lowest()};
};

} // namespace quorvel
