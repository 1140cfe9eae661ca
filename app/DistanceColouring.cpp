/*
 * Draws a measured surface as unindexed triangles whose corners carry a ramp value, and computes a
 * five-stop ramp on the CPU. The constructor builds the program and vertex format once; each
 * upload replaces the buffer, corner count and scale, which draw then reads.
 */
#include "app/DistanceColouring.hpp"

#include "shaders/ShaderSources.hpp"

#include <glad/gl.h>
#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace quorvel {

namespace {

// One corner: its position and its distance on the ramp (0 to 1).
struct RampVertex {
    glm::vec3 position;
    float ramp;
};
// The format offsets and the draw stride rely on this layout: position in bytes 0 to 11, ramp
// value from byte 12.
static_assert(sizeof(RampVertex) == 16);

} // namespace

glm::vec3 distanceRampColour(float t) {
    const std::array<glm::vec3, 5> stops{glm::vec3(0.05f, 0.15f, 0.9f), glm::vec3(0.0f, 0.75f, 0.9f),
                                         glm::vec3(0.1f, 0.8f, 0.15f), glm::vec3(0.95f, 0.85f, 0.05f),
                                         glm::vec3(0.9f, 0.08f, 0.05f)};
    const float x = std::clamp(t, 0.0f, 1.0f) * 4.0f;
    // Held at 3 so that t = 1 (x = 4) blends fully to the last stop instead of reading past it; t
    // = 0.6 gives x = 2.4, which is 0.4 of the way from stop 2 to stop 3.
    const int i = std::min(static_cast<int>(x), 3);
    return glm::mix(stops[static_cast<std::size_t>(i)], stops[static_cast<std::size_t>(i) + 1], x - static_cast<float>(i));
}

glm::vec3 distanceRampColourSrgb(float t) {
    const glm::vec3 linear = distanceRampColour(t);
    glm::vec3 encoded;
    for (int i = 0; i < 3; ++i)
        encoded[i] = linear[i] <= 0.0031308f ? 12.92f * linear[i] : 1.055f * std::pow(linear[i], 1.0f / 2.4f) - 0.055f;
    return encoded;
}

DistanceColouring::DistanceColouring() {
    program.label("colour by distance").addVertexShader(distanceVertex).addFragmentShader(distanceFragment).link();
    vertexArray.label("colour by distance: vertex format");
    vertexArray.setAttribFormat(0, 0, GL_FLOAT, 3, 0);
    vertexArray.setAttribFormat(0, 1, GL_FLOAT, 1, 12);
}

void DistanceColouring::upload(const std::vector<glm::vec3>& positions, const std::vector<float>& distances,
                               float top) {
    if (positions.size() != distances.size())
        throw std::invalid_argument("DistanceColouring::upload: one distance per position");
    // The byte size is passed as int32_t, so at 16 bytes a corner at most 134,217,727 corners fit.
    // Both checks come before any member changes, so a throw leaves the previous surface drawable.
    if (positions.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) / sizeof(RampVertex))
        throw std::runtime_error("the refined surface is too large to colour by distance");
    std::vector<RampVertex> ramp(positions.size());
    // A top of 0 or less puts every corner at the ramp's start instead of dividing by zero.
    const float inverse = top > 0.0f ? 1.0f / top : 0.0f;
    for (std::size_t i = 0; i < positions.size(); ++i) ramp[i] = {positions[i], distances[i] * inverse};
    vertexCount = static_cast<int32_t>(ramp.size());
    scaleTop = top;
    if (ramp.empty()) {
        vertices = Buffer();
        return;
    }
    vertices = Buffer(GL_ARRAY_BUFFER, static_cast<int32_t>(ramp.size() * sizeof(RampVertex)), ramp.data(), 0);
    vertices.label("colour by distance: surface");
}

void DistanceColouring::draw() const {
    if (vertexCount == 0) return;
    program.use();
    vertexArray.bind();
    glBindVertexBuffer(0, vertices.getId(), 0, static_cast<GLsizei>(sizeof(RampVertex)));
    glDrawArrays(GL_TRIANGLES, 0, vertexCount);
}

} // namespace quorvel
