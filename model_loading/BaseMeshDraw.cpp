#include "model_loading/BaseMeshDraw.hpp"

#include "shaders/ShaderSources.hpp"

#include <glad/gl.h>

#include <cmath>

namespace quorvel {

namespace {

// Uniform locations fixed by the stages.
constexpr GLint colourLocation = 0;
constexpr GLint depthPullLocation = 1;
constexpr GLint bulgeLocation = 2;
// The unit of the edge buffer's texels; units 0 to 2 hold the materials' maps.
constexpr GLuint edgeEndsUnit = 3;

// The state draw() changes, read before and put back after.
class SavedState {
public:
    SavedState() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        glActiveTexture(GL_TEXTURE0 + edgeEndsUnit);
        glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &bufferTexture);
        glActiveTexture(static_cast<GLenum>(activeTexture));
    }
    ~SavedState() {
        // A program deleted while it was current lives only as long as it
        // stays current: once draw() replaced it, it is gone.
        const auto previous = static_cast<GLuint>(program);
        glUseProgram(previous != 0 && glIsProgram(previous) ? previous : 0);
        glBindVertexArray(static_cast<GLuint>(vertexArray));
        if (depthTest != GL_FALSE)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthFunc(static_cast<GLenum>(depthFunc));
        glDepthMask(depthMask);
        glActiveTexture(GL_TEXTURE0 + edgeEndsUnit);
        glBindTexture(GL_TEXTURE_BUFFER, static_cast<GLuint>(bufferTexture));
        glActiveTexture(static_cast<GLenum>(activeTexture));
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    GLint program = 0;
    GLint vertexArray = 0;
    GLboolean depthTest = GL_FALSE;
    GLint depthFunc = GL_LESS;
    GLboolean depthMask = GL_TRUE;
    GLint activeTexture = GL_TEXTURE0;
    GLint bufferTexture = 0;
};

} // namespace

BaseMeshDraw::BaseMeshDraw() {
    program.label("base mesh").addVertexShader(baseMeshVertex).addFragmentShader(baseMeshFragment).link();
    vertexArray.label("base mesh: vertex format");
    vertexArray.setAttribFormat(0, 0, GL_FLOAT, 3, 0);
    edgeEnds.label("base mesh: edge ends");
}

float BaseMeshDraw::bulgeFor(bool tessellated, float alpha) {
    return tessellated ? 0.25f * std::abs(1.0f - alpha) : 0.0f;
}

void BaseMeshDraw::draw(const Model& model, float bulge) const {
    const GLsizei vertices = model.baseMeshVertexCount();
    if (vertices == 0) return;
    const SavedState saved;
    program.use();
    glUniform3f(colourLocation, colour.x, colour.y, colour.z);
    glUniform1f(depthPullLocation, depthPull);
    glUniform1f(bulgeLocation, bulge);
    edgeEnds.bind(edgeEndsUnit, GL_RGB32F, model.baseMeshEdges().getId());
    vertexArray.bind();
    glBindVertexBuffer(0, model.baseMeshEdges().getId(), 0, static_cast<GLsizei>(3 * sizeof(float)));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_LINES, 0, vertices);
}

} // namespace quorvel
