// The vertex record shared by the OBJ import and the model's GPU data.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>

namespace quorvel {

// One face corner as the vertex stages read it (locations 0, 1, 2), tightly
// packed: position at byte 0, normal at 12, texture coordinate at 24.
struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec2 texCoord{0.0f};
};
static_assert(sizeof(Vertex) == 32);
static_assert(offsetof(Vertex, normal) == 12);
static_assert(offsetof(Vertex, texCoord) == 24);

} // namespace quorvel
