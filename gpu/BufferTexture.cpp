#include "gpu/BufferTexture.hpp"

#include <utility>

namespace quorvel {

BufferTexture::BufferTexture() { glGenTextures(1, &id); }

BufferTexture::~BufferTexture() {
    if (id != 0) glDeleteTextures(1, &id);
}

BufferTexture::BufferTexture(BufferTexture&& other) noexcept : id(std::exchange(other.id, 0)) {}

BufferTexture& BufferTexture::operator=(BufferTexture&& other) noexcept {
    std::swap(id, other.id);
    return *this;
}

void BufferTexture::bind(GLuint unit, GLenum internalFormat, GLuint buffer) const {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_BUFFER, id);
    glTexBuffer(GL_TEXTURE_BUFFER, internalFormat, buffer);
}

} // namespace quorvel
