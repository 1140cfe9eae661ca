#include "shaders/SceneFrameUniform.hpp"

namespace quorvel {

void setSceneFrame(GLuint program, const SceneFrame& frame) {
    glProgramUniform4f(program, glGetUniformLocation(program, "sceneFrame"), frame.centre.x, frame.centre.y,
                       frame.centre.z, frame.unit);
}

} // namespace quorvel
