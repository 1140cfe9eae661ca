// "colour by distance": the left view's refined surface as it was last
// measured, each point coloured by its distance to the reference on a ramp
// from blue (none) to red (the scale's top, the largest distance measured),
// drawn in a view in place of the model.
#pragma once

#include "gpu/Buffer.hpp"
#include "gpu/ShaderProgram.hpp"
#include "gpu/VertexArray.hpp"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// The ramp's colour at `t` (0 to 1), linear, as the fragment stage computes it
// (for the panel's legend).
glm::vec3 distanceRampColour(float t);
// The same as the framebuffer shows it (sRGB), for the panel's legend.
glm::vec3 distanceRampColourSrgb(float t);

class DistanceColouring {
public:
    // Needs a current context; builds the program.
    DistanceColouring();

    // The surface to draw: corner positions (three a triangle) and each
    // corner's distance, both as fractions of the reference's diagonal, and
    // the distance the ramp's top stands for.
    void upload(const std::vector<glm::vec3>& positions, const std::vector<float>& distances, float scaleTop);
    bool empty() const { return vertexCount == 0; }
    float scale() const { return scaleTop; }

    // Draws it with the camera block the view uploaded (binding 1), into the
    // view's viewport, with the view's depth test.
    void draw() const;

private:
    ShaderProgram program;
    VertexArray vertexArray;
    Buffer vertices;
    int32_t vertexCount = 0;
    float scaleTop = 0.0f;
};

} // namespace quorvel
