#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstddef>

namespace quorvel {

// Application-side copy of the `transformations` uniform block (binding 1).
// Uploaded whole; the members sit at the std140 offsets of the block.
struct Transformations {
    glm::mat4 view{1.0f};                  // camera whose view is drawn
    glm::mat4 viewOtherCamera{1.0f};       // camera that drives distance-based levels
    glm::mat4 projection{1.0f};            // camera whose view is drawn
    glm::mat4 projectionOtherCamera{1.0f}; // camera that drives distance-based levels
    glm::vec3 position{0.0f};              // eye of the camera whose view is drawn
};

static_assert(sizeof(Transformations) == 268);
static_assert(offsetof(Transformations, viewOtherCamera) == 64);
static_assert(offsetof(Transformations, projection) == 128);
static_assert(offsetof(Transformations, projectionOtherCamera) == 192);
static_assert(offsetof(Transformations, position) == 256);

inline constexpr unsigned transformationsBinding = 1;
inline constexpr unsigned tessSettingsBinding = 2;
inline constexpr unsigned materialBinding = 0;

} // namespace quorvel
