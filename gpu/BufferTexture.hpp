#pragma once

#include <glad/gl.h>

namespace quorvel {

// Owns one texture object of target GL_TEXTURE_BUFFER: a view of a buffer's
// contents that shaders read with texelFetch. Which buffer it shows is set at
// each bind, so one object serves buffers of several owners. Move-only; the
// destructor deletes the texture (never the buffer).
class BufferTexture {
public:
    BufferTexture();
    ~BufferTexture();
    BufferTexture(const BufferTexture&) = delete;
    BufferTexture& operator=(const BufferTexture&) = delete;
    BufferTexture(BufferTexture&& other) noexcept;
    BufferTexture& operator=(BufferTexture&& other) noexcept;

    // Makes texture unit `unit` active and shows `buffer` through it, its
    // texels of `internalFormat` (GL_RGB32F for three floats a texel).
    void bind(GLuint unit, GLenum internalFormat, GLuint buffer) const;
    GLuint getId() const { return id; }

private:
    GLuint id = 0;
};

} // namespace quorvel
