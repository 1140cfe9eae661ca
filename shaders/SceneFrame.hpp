#pragma once

#include <glad/gl.h>
#include <glm/vec3.hpp>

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
SceneFrame sceneFrameOf(const glm::vec3& boundsMin, const glm::vec3& boundsMax);

// Sets the frame the fragment stage places its light in, on one linked
// program (every program that lights fragments has the uniform; the identity
// frame is its default). The value stays with the program, so a view sets it
// right before drawing.
void setSceneFrame(GLuint program, const SceneFrame& frame);

} // namespace quorvel
