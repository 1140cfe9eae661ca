#pragma once

#include "gpu/GlName.hpp"

#include <glad/gl.h>

#include <string_view>

namespace quorvel {

// Owns one texture object of target GL_TEXTURE_BUFFER: a view of a buffer's
// contents that shaders read with texelFetch. Which buffer it shows is set at
// each bind, so one object serves buffers of several owners. Move-only; the
// destructor deletes the texture (never the buffer).
class BufferTexture {
public:
    BufferTexture();

    // Makes texture unit `unit` active and shows `buffer` through it, its
    // texels of `internalFormat` (GL_RGB32F for three floats a texel).
    void bind(GLuint unit, GLenum internalFormat, GLuint buffer) const;
    // Names the texture for debuggers and driver messages (see GlName::label).
    void label(std::string_view text) const { object.label(text); }
    GLuint getId() const { return object.id(); }

private:
    GlName<GlKind::Texture> object;
};

} // namespace quorvel
