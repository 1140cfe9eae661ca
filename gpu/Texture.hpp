#pragma once

#include <glad/gl.h>

#include "gpu/GlName.hpp"
#include "gpu/ImageDecode.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// Owns one OpenGL texture object with immutable storage (glTexStorage*).
class Texture {
public:
    // Passing this as `levels` asks for the full mip chain.
    static constexpr GLuint fullMipChain = 0xFFFFFFFFu;

    Texture() = default;
    // Creates the texture, leaves it bound to `target` on the active unit and
    // allocates storage for GL_TEXTURE_1D, 2D, 3D, 2D_ARRAY, CUBE_MAP and
    // CUBE_MAP_ARRAY (any other target gets a name without storage).
    Texture(GLenum target, GLenum internalFormat, GLuint levels, int32_t width, int32_t height,
            int32_t depthOrArraySize);

    // glActiveTexture(GL_TEXTURE0 + unit), then binds this texture there.
    void bind(GLuint unit) const;
    // Uploads one image of one mip level (the whole volume for 3D textures).
    void subImage(GLenum format, GLenum type, const void* data, GLint level, GLint layer, GLint face);
    // Same for block-compressed data of `byteSize` bytes.
    void compressedSubImage(const void* data, GLsizei byteSize, GLint level, GLint layer, GLint face);

    // Names the texture for debuggers and driver messages (see GlName::label).
    void label(std::string_view text) const { object.label(text); }

    GLuint getId() const { return object.id(); }
    int32_t getWidth() const { return object.info().width; }
    int32_t getHeight() const { return object.info().height; }
    int32_t getDepthOrArraySize() const { return object.info().depthOrArraySize; }
    GLenum getTarget() const { return object.info().target; }
    GLenum getInternalFormat() const { return object.info().internalFormat; }
    GLuint getLevels() const { return object.info().levels; }
    int32_t getFaces() const { return object.info().faces; }

private:
    struct Shape {
        int32_t width = 0;
        int32_t height = 0;
        int32_t depthOrArraySize = 0;
        GLenum target = 0;
        GLenum internalFormat = 0;
        GLuint levels = 0;
        int32_t faces = 0;
    };
    GlName<GlKind::Texture, Shape> object;
};

// Number of levels of a full mip chain for the given level-0 size.
GLuint fullChainLevels(GLenum target, int32_t width, int32_t height, int32_t depthOrArraySize);

// Loads an image file into a new texture, labelled with the file's name.
// "dds" and "ktx" files (extension compared case-sensitively) keep their own
// format, layers, faces and levels; everything else is decoded by stb_image
// into 8-bit RGBA. 2D images are flipped so that the first row in OpenGL is
// the picture's bottom row. `channels`, when given, receives the image's
// colour channel count. Throws "could not load image: " + path on failure.
Texture loadTexture(const std::string& path, bool generateMipmaps, bool srgb, int32_t* channels = nullptr);

// The stb_image half of loadTexture for a picture already decoded (perhaps on
// another thread) from `path`, which names it in the error: the same texture
// loadTexture makes of that file. Throws "could not load image: " + path when
// the picture exceeds this context's GL_MAX_TEXTURE_SIZE.
Texture textureFromImage(DecodedImage image, const std::string& path, bool generateMipmaps, bool srgb,
                         int32_t* channels = nullptr);

// Owns one OpenGL sampler object.
class Sampler {
public:
    Sampler(GLenum wrap, GLenum magFilter, GLenum minFilter, bool anisotropic);

    void bind(GLuint unit) const;
    // Names the sampler for debuggers and driver messages (see GlName::label).
    void label(std::string_view text) const { object.label(text); }
    GLuint getId() const { return object.id(); }

private:
    GlName<GlKind::Sampler> object;
};

} // namespace quorvel
