#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::modelgen {

// Whether a shape is written as triangles only or as quads only.
enum class FaceKind { Triangles, Quads };

// A polygon model as it is written to an OBJ file. Every vertex carries its
// own normal (the OBJ `v` and `vn` lists run in step), so a position never has
// two normals: Phong tessellation then moves the points of a shared edge the
// same way on both sides and the refined surface stays closed. Texture
// coordinates are kept apart, so a seam in the texture mapping can reuse the
// vertex with a second coordinate.
struct PolyMesh {
    struct Corner {
        uint32_t vertex = 0;
        uint32_t texCoord = 0;
    };
    struct Face {
        std::array<Corner, 4> corners{};
        uint32_t size = 0;     // 3 or 4
        uint32_t material = 0; // index into `materials`
    };

    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals; // unit length, one per position
    std::vector<glm::vec2> texCoords;
    std::vector<Face> faces;
    std::vector<std::string> materials; // names used by `usemtl`; may be empty

    // Adds a vertex; the normal is normalized here.
    uint32_t addVertex(const glm::vec3& position, const glm::vec3& normal);
    // Adds a texture coordinate, reusing an equal one.
    uint32_t addTexCoord(const glm::vec2& texCoord);
    void addTriangle(Corner a, Corner b, Corner c, uint32_t material);
    // Counter-clockwise seen from outside. With FaceKind::Triangles the quad is
    // split along its a-c diagonal.
    void addQuad(FaceKind kind, Corner a, Corner b, Corner c, Corner d, uint32_t material);

    // Writes the OBJ text; faces are written in order, with a `usemtl` line
    // wherever the material changes (none when `materials` is empty). An
    // empty `mtlLibrary` writes no `mtllib` line.
    void writeObj(const std::filesystem::path& file, const std::string& mtlLibrary, const std::string& comment) const;

private:
    std::map<std::pair<float, float>, uint32_t> texCoordIndex;
};

// One material of an MTL library.
struct MaterialDesc {
    std::string name;
    glm::vec3 diffuse{1.0f};
    glm::vec3 specular{0.5f};
    float shininess = 32.0f;
    std::string diffuseMap; // file name next to the MTL file
};

void writeMtl(const std::filesystem::path& file, const std::vector<MaterialDesc>& materials);

// Fixed-point text of a float with at most six decimals, trailing zeros cut
// and no negative zero, so that the files are stable and small.
std::string formatFloat(double value);

} // namespace quorvel::modelgen
