#include "gpu/VertexArray.hpp"

namespace quorvel {

VertexArray::VertexArray() : object(GlName<GlKind::VertexArray>::create()) {}

void VertexArray::setAttribFormat(GLuint bindingIndex, GLuint attribIndex, GLenum type, GLint count,
                                  GLuint relativeOffset) {
    glBindVertexArray(object.id());
    glEnableVertexAttribArray(attribIndex);
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_INT:
    case GL_UNSIGNED_INT: glVertexAttribIFormat(attribIndex, count, type, relativeOffset); break;
    case GL_DOUBLE: glVertexAttribLFormat(attribIndex, count, type, relativeOffset); break;
    default: glVertexAttribFormat(attribIndex, count, type, GL_FALSE, relativeOffset); break;
    }
    glVertexAttribBinding(attribIndex, bindingIndex);
    glBindVertexArray(0);
}

void VertexArray::bind() const { glBindVertexArray(object.id()); }

} // namespace quorvel
