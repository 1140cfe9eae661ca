#include "shaders/SceneFrame.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

SceneFrame sceneFrameOf(const glm::vec3& boundsMin, const glm::vec3& boundsMax) {
    SceneFrame frame;
    if (!finite(boundsMin) || !finite(boundsMax)) return frame;
    if (boundsMin.x > boundsMax.x || boundsMin.y > boundsMax.y || boundsMin.z > boundsMax.z) return frame;

    const glm::vec3 half = 0.5f * (boundsMax - boundsMin);
    const float largest = std::max({half.x, half.y, half.z});
    // Nearest on a log scale: 0.8 and 1.2 both give 1, 0.7 gives 0.5.
    if (largest > 0.0f && std::isfinite(largest)) frame.unit = std::exp2(std::round(std::log2(largest)));

    const glm::vec3 centre = 0.5f * boundsMin + 0.5f * boundsMax;
    frame.centre = glm::vec3(std::round(centre.x / frame.unit), std::round(centre.y / frame.unit),
                             std::round(centre.z / frame.unit)) *
                   frame.unit;
    // Small negative centres round to -0: adding +0 keeps the origin plain.
    frame.centre += glm::vec3(0.0f);
    return frame;
}

void setSceneFrame(GLuint program, const SceneFrame& frame) {
    glProgramUniform4f(program, glGetUniformLocation(program, "sceneFrame"), frame.centre.x, frame.centre.y,
                       frame.centre.z, frame.unit);
}

} // namespace quorvel
