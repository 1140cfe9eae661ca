#pragma once

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>

namespace quorvel {

// The frame a model is seen in. The scene's scale-dependent quantities (the
// light's place and fall-off, the near and far planes, the distances of the
// distance-based levels, the start pose's offset, the camera speed) are
// written for models about two units across at the origin; a model of
// another size or place is shown with each of them taken into its frame: a
// point p to centre + unit * p, a length l to unit * l.
struct SceneFrame {
    glm::vec3 centre{0.0f};
    float unit = 1.0f;

    glm::vec3 toWorld(const glm::vec3& p) const { return centre + unit * p; }
    bool operator==(const SceneFrame&) const = default;
};

// The frame of a model with these bounds: the unit is the power of two
// nearest (on a log scale) the box's largest half-extent, the centre the
// box's centre rounded to a multiple of the unit. So a model about two units
// across near the origin keeps the identity frame, and a model scaled by a
// power of two, or moved by whole units, keeps the same picture. A box of no
// size, an empty box (min above max) or one that is not finite gets unit 1
// (and the origin, when its centre is not finite).
// (No OpenGL here: the import, which is built without it, uses it too.)
inline SceneFrame sceneFrameOf(const glm::vec3& boundsMin, const glm::vec3& boundsMax) {
    SceneFrame frame;
    const auto finite = [](const glm::vec3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    if (!finite(boundsMin) || !finite(boundsMax)) return frame;
    if (boundsMin.x > boundsMax.x || boundsMin.y > boundsMax.y || boundsMin.z > boundsMax.z) return frame;

    const glm::vec3 half = 0.5f * (boundsMax - boundsMin);
    const float largest = std::max({half.x, half.y, half.z});
    // Nearest on a log scale: 0.8 and 1.2 both give 1, 0.7 gives 0.5.
    if (largest > 0.0f && std::isfinite(largest)) frame.unit = std::exp2(std::round(std::log2(largest)));

    const glm::vec3 centre = 0.5f * boundsMin + 0.5f * boundsMax;
    // Small negative centres round to -0: adding +0 keeps the origin plain.
    frame.centre = glm::round(centre / frame.unit) * frame.unit + glm::vec3(0.0f);
    return frame;
}

} // namespace quorvel
