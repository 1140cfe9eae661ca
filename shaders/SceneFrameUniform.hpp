#pragma once

#include "shaders/SceneFrame.hpp"

#include <glad/gl.h>

namespace quorvel {

// Sets the frame the fragment stage places its light in, on one linked
// program (every program that lights fragments has the uniform; the identity
// frame is its default). The value stays with the program, so a view sets it
// right before drawing.
void setSceneFrame(GLuint program, const SceneFrame& frame);

} // namespace quorvel
