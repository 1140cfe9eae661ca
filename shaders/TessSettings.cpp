#include "shaders/TessSettings.hpp"

#include <glad/gl.h>

namespace quorvel {

void TessSettings::applyPolygonMode(bool wireframe) { glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL); }

} // namespace quorvel
