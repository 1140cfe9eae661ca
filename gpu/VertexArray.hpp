#pragma once

#include "gpu/GlName.hpp"

#include <glad/gl.h>

#include <string_view>

namespace quorvel {

// Owns one vertex array object.
class VertexArray {
public:
    VertexArray();

    // Describes one attribute read from `bindingIndex` (integer types use the
    // I form, GL_DOUBLE the L form, everything else the float form).
    void setAttribFormat(GLuint bindingIndex, GLuint attribIndex, GLenum type, GLint count, GLuint relativeOffset);
    void bind() const;
    // Names the vertex array for debuggers and driver messages (see GlName::label).
    void label(std::string_view text) const { object.label(text); }
    GLuint getId() const { return object.id(); }

private:
    GlName<GlKind::VertexArray> object;
};

} // namespace quorvel
