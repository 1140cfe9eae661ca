#include "gpu/BufferTexture.hpp"

namespace quorvel {

BufferTexture::BufferTexture() : object(GlName<GlKind::Texture>::create(GL_TEXTURE_BUFFER)) {}

void BufferTexture::bind(GLuint unit, GLenum internalFormat, GLuint buffer) const {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_BUFFER, object.id());
    glTexBuffer(GL_TEXTURE_BUFFER, internalFormat, buffer);
}

} // namespace quorvel
