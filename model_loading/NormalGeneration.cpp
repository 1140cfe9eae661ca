#include "model_loading/NormalGeneration.hpp"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace quorvel {

bool unitFileNormal(const float* xyz, glm::vec3& unit) {
    const glm::dvec3 n(xyz[0], xyz[1], xyz[2]);
    const double length = glm::length(n);
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    unit = glm::vec3(n / length);
    return true;
}

NormalGenerator::Rule NormalGenerator::ruleFor(const std::vector<tinyobj::shape_t>& shapes,
                                               bool fileHasSmoothingLines) {
    for (const tinyobj::shape_t& shape : shapes)
        for (const unsigned int group : shape.mesh.smoothing_group_ids)
            if (group != 0) return Rule::SmoothingGroups;
    return fileHasSmoothingLines ? Rule::SmoothingGroups : Rule::CreaseAngle;
}

namespace {

// Whether every face of the shape has `faceSize` corners, as the mesh
// building demands; other shapes are left out here.
bool usable(const tinyobj::mesh_t& mesh, std::size_t faceSize) {
    const std::size_t n = mesh.indices.size();
    return n % faceSize == 0 && n / faceSize == mesh.num_face_vertices.size() &&
           std::all_of(mesh.num_face_vertices.begin(), mesh.num_face_vertices.end(),
                       [faceSize](unsigned int corners) { return corners == faceSize; });
}

// The angle between two edges leaving a corner, from the length of their
// cross product and their dot product (accurate at every angle).
float cornerAngle(float crossLength, float dot) { return std::atan2(crossLength, dot); }

// The unit normal of a face and its angles at its corners. A face without
// area (or with non-finite positions) gets a zero normal and zero angles, so
// that it adds nothing to its neighbours' normals.
struct FaceShape {
    glm::vec3 normal{0.0f};
    std::array<float, 4> angles{};
};

FaceShape triangleShape(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    FaceShape shape;
    const glm::vec3 n = glm::cross(b - a, c - a);
    const float length = glm::length(n);
    if (!(length > 0.0f) || !std::isfinite(length)) return shape;
    shape.normal = n / length;
    // Twice the area is the cross product's length at every corner.
    shape.angles[0] = cornerAngle(length, glm::dot(b - a, c - a));
    shape.angles[1] = cornerAngle(length, glm::dot(c - b, a - b));
    shape.angles[2] = cornerAngle(length, glm::dot(a - c, b - c));
    return shape;
}

FaceShape quadShape(const std::array<glm::vec3, 4>& p) {
    FaceShape shape;
    // The cross product of the diagonals is twice the quad's area vector,
    // also for a quad whose corners do not lie in one plane.
    const glm::vec3 n = glm::cross(p[2] - p[0], p[3] - p[1]);
    const float length = glm::length(n);
    if (!(length > 0.0f) || !std::isfinite(length)) return shape;
    shape.normal = n / length;
    for (std::size_t i = 0; i < 4; ++i) {
        const glm::vec3 next = p[(i + 1) % 4] - p[i];
        const glm::vec3 previous = p[(i + 3) % 4] - p[i];
        const float angle = cornerAngle(glm::length(glm::cross(next, previous)), glm::dot(next, previous));
        shape.angles[i] = std::isfinite(angle) ? angle : 0.0f;
    }
    return shape;
}

} // namespace

std::vector<uint32_t> weldPositions(const float* xyz, std::size_t count) {
    // An open-addressed hash table keeps it linear.
    std::vector<uint32_t> weld(count);
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    constexpr uint32_t empty = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> table(size, empty);
    const auto bits = [](float value) {
        uint32_t b;
        const float f = value == 0.0f ? 0.0f : value; // -0 hashes as 0
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    for (std::size_t v = 0; v < count; ++v) {
        const float* p = xyz + 3 * v;
        weld[v] = static_cast<uint32_t>(v);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        uint64_t h = (static_cast<uint64_t>(bits(p[0])) << 32 | bits(p[1])) ^
                     (static_cast<uint64_t>(bits(p[2])) * 0x9E3779B97F4A7C15ull);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        for (std::size_t slot = static_cast<std::size_t>(h) & (size - 1);; slot = (slot + 1) & (size - 1)) {
            const uint32_t other = table[slot];
            if (other == empty) {
                table[slot] = static_cast<uint32_t>(v);
                break;
            }
            const float* q = xyz + 3 * static_cast<std::size_t>(other);
            if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) {
                weld[v] = other;
                break;
            }
        }
    }
    return weld;
}

namespace {

// `sum` made unit length, or zero when it has no direction.
glm::vec3 unitOrZero(const glm::vec3& sum) {
    const float length = glm::length(sum);
    if (!(length > 0.0f) || !std::isfinite(length)) return glm::vec3(0.0f);
    return sum / length;
}

} // namespace

NormalGenerator::NormalGenerator(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                                 int faceSize, Rule chosenRule, float creaseAngleDegrees, const std::string& path)
    : rule(chosenRule) {
    if (faceSize != 3 && faceSize != 4) throw std::invalid_argument("NormalGenerator: faceSize must be 3 or 4");
    corners = static_cast<uint32_t>(faceSize);
    const std::size_t positionCount = attrib.vertices.size() / 3;

    // Faces whose normals differ by at most the crease angle smooth together;
    // at 180 degrees every face does, whatever the rounding.
    const float crease = std::clamp(creaseAngleDegrees, 0.0f, 180.0f);
    const float cosLimit = crease >= 180.0f ? -2.0f : std::cos(glm::radians(crease));

    std::size_t faceCount = 0;
    for (const tinyobj::shape_t& shape : shapes) faceCount += shape.mesh.indices.size() / corners;
    if (faceCount * corners >= std::numeric_limits<uint32_t>::max() ||
        positionCount >= std::numeric_limits<uint32_t>::max())
        throw std::runtime_error(path + ": too many faces to generate normals for");

    const auto validFace = [&](const tinyobj::index_t* face) {
        for (std::size_t i = 0; i < corners; ++i)
            if (face[i].vertex_index < 0 || static_cast<std::size_t>(face[i].vertex_index) >= positionCount)
                return false;
        return true;
    };

    const float* positions = attrib.vertices.data();
    const std::vector<uint32_t> weld = weldPositions(positions, positionCount);
    const auto positionAt = [positions](int v) {
        const float* p = positions + 3 * static_cast<std::size_t>(v);
        return glm::vec3(p[0], p[1], p[2]);
    };

    // Per face: its normal and its position indices; per corner: its angle.
    // Then count the corners at every welded position (shifted by one).
    constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
    cornerPositions.assign(faceCount * corners, none);
    cornerNormals.assign(faceCount * corners, glm::vec3(0.0f));
    std::vector<glm::vec3> faceNormals(faceCount, glm::vec3(0.0f)); // unit, or zero without area
    std::vector<float> cornerAngles(faceCount * corners, 0.0f);     // radians; 0 for faces without a normal
    if (rule == Rule::SmoothingGroups) faceGroups.assign(faceCount, 0);
    std::vector<uint32_t> firstOf(positionCount + 1, 0);
    uint32_t faceBase = 0;
    for (const tinyobj::shape_t& shape : shapes) {
        const tinyobj::mesh_t& mesh = shape.mesh;
        const std::size_t shapeFaces = mesh.indices.size() / corners;
        if (usable(mesh, corners)) {
            const bool grouped = rule == Rule::SmoothingGroups && mesh.smoothing_group_ids.size() == shapeFaces;
            for (std::size_t k = 0; k < shapeFaces; ++k) {
                const tinyobj::index_t* face = &mesh.indices[k * corners];
                if (!validFace(face)) continue;
                const std::size_t id = faceBase + k;
                FaceShape faceShape;
                if (corners == 3) {
                    faceShape = triangleShape(positionAt(face[0].vertex_index), positionAt(face[1].vertex_index),
                                              positionAt(face[2].vertex_index));
                } else {
                    faceShape = quadShape({positionAt(face[0].vertex_index), positionAt(face[1].vertex_index),
                                           positionAt(face[2].vertex_index), positionAt(face[3].vertex_index)});
                }
                faceNormals[id] = faceShape.normal;
                if (grouped) faceGroups[id] = mesh.smoothing_group_ids[k];
                for (std::size_t i = 0; i < corners; ++i) {
                    const auto v = static_cast<uint32_t>(face[i].vertex_index);
                    cornerPositions[id * corners + i] = v;
                    cornerAngles[id * corners + i] = faceShape.angles[i];
                    ++firstOf[static_cast<std::size_t>(weld[v]) + 1];
                }
            }
        }
        faceBase += static_cast<uint32_t>(shapeFaces);
    }
    for (std::size_t v = 0; v < positionCount; ++v) firstOf[v + 1] += firstOf[v];

    // The corners at each welded position, in face order, using firstOf[v]
    // as the position's write cursor; afterwards every cursor stands on the
    // next position's first entry, so shifting by one restores the starts.
    std::vector<uint32_t> around(firstOf[positionCount]);
    for (uint32_t c = 0; c < cornerPositions.size(); ++c)
        if (cornerPositions[c] != none) around[firstOf[weld[cornerPositions[c]]]++] = c;
    for (std::size_t v = positionCount; v > 0; --v) firstOf[v] = firstOf[v - 1];
    firstOf[0] = 0;

    // Dividing by a constant is a multiplication, by a variable a division.
    const auto faceOf = [this](uint32_t corner) { return corners == 3 ? corner / 3 : corner / 4; };
    const auto smoothEdge = [&](uint32_t f, uint32_t g) {
        if (f == g) return true; // a face that meets a position twice is one piece there
        const glm::vec3& a = faceNormals[f];
        const glm::vec3& b = faceNormals[g];
        const bool hasNormals = (a.x != 0.0f || a.y != 0.0f || a.z != 0.0f) && (b.x != 0.0f || b.y != 0.0f || b.z != 0.0f);
        return hasNormals && glm::dot(a, b) >= cosLimit;
    };

    // Around each position, the clusters come from a union-find over its
    // corners. Corners are joined through keys sorted so that equal ones
    // stand together: under CreaseAngle the welded position at the other end
    // of each of the corner's two edges (corners of faces sharing an edge
    // share that key), under SmoothingGroups the face's group. The buffers
    // are reused from position to position.
    std::vector<uint64_t> keys;
    std::vector<uint32_t> faces;
    std::vector<uint32_t> parent;
    std::vector<glm::vec3> sums;
    const auto find = [&parent](uint32_t j) {
        while (parent[j] != j) j = parent[j] = parent[parent[j]];
        return j;
    };
    const auto join = [&](uint32_t a, uint32_t b) {
        a = find(a);
        b = find(b);
        parent[std::max(a, b)] = std::min(a, b);
    };
    for (std::size_t v = 0; v < positionCount; ++v) {
        const uint32_t* const at = around.data() + firstOf[v];
        const auto count = static_cast<uint32_t>(firstOf[v + 1] - firstOf[v]);
        if (count == 0) continue;
        parent.resize(count);
        faces.resize(count);
        keys.clear();
        for (uint32_t j = 0; j < count; ++j) {
            parent[j] = j;
            const uint32_t face = faces[j] = faceOf(at[j]);
            if (rule == Rule::SmoothingGroups) {
                if (faceGroups[face] != 0) keys.push_back(static_cast<uint64_t>(faceGroups[face]) << 32 | j);
                continue;
            }
            const uint32_t first = face * corners, last = first + corners - 1;
            const uint32_t previous = weld[cornerPositions[at[j] == first ? last : at[j] - 1]];
            const uint32_t next = weld[cornerPositions[at[j] == last ? first : at[j] + 1]];
            keys.push_back(static_cast<uint64_t>(previous) << 32 | j);
            if (next != previous) keys.push_back(static_cast<uint64_t>(next) << 32 | j);
        }
        std::sort(keys.begin(), keys.end());
        for (std::size_t r = 0; r < keys.size();) {
            std::size_t end = r + 1;
            while (end < keys.size() && keys[end] >> 32 == keys[r] >> 32) ++end;
            for (std::size_t x = r; x < end; ++x) {
                const auto a = static_cast<uint32_t>(keys[x]);
                if (rule == Rule::SmoothingGroups) {
                    join(a, static_cast<uint32_t>(keys[r]));
                    continue;
                }
                // Usually two faces share an edge; every pair is tried so
                // that an edge of more faces joins those that are smooth.
                for (std::size_t y = x + 1; y < end; ++y) {
                    const auto b = static_cast<uint32_t>(keys[y]);
                    if (smoothEdge(faces[a], faces[b])) join(a, b);
                }
            }
            r = end;
        }
        // Each cluster's sum gathers its corners in file order, so that where
        // all faces at a position form one cluster the normal is, to the last
        // bit, the plain angle-weighted sum over the position's faces.
        sums.assign(count, glm::vec3(0.0f));
        for (uint32_t j = 0; j < count; ++j) sums[find(j)] += cornerAngles[at[j]] * faceNormals[faces[j]];
        for (uint32_t j = 0; j < count; ++j)
            if (parent[j] == j) sums[j] = unitOrZero(sums[j]);
        for (uint32_t j = 0; j < count; ++j) cornerNormals[at[j]] = sums[find(j)];
    }
}

bool NormalGenerator::smooths(uint32_t face) const {
    return rule == Rule::CreaseAngle || faceGroups[face] != 0;
}

glm::vec3 NormalGenerator::normalAt(uint32_t face, int position, const glm::vec3& flat) const {
    const std::size_t first = static_cast<std::size_t>(face) * corners;
    for (std::size_t c = first; c < first + corners; ++c) {
        if (cornerPositions[c] != static_cast<uint32_t>(position)) continue;
        const glm::vec3& n = cornerNormals[c];
        return n.x == 0.0f && n.y == 0.0f && n.z == 0.0f ? flat : n;
    }
    return flat;
}

} // namespace quorvel
