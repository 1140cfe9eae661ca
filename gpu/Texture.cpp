#include "gpu/Texture.hpp"

#include <algorithm>
#include <stdexcept>

namespace quorvel {

namespace {
int32_t facesOf(GLenum target) {
    return (target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY) ? 6 : 1;
}

// Size of a mip level along one axis, at least 1. Levels outside [0, 30]
// cannot exist; they give 1 and leave the error to OpenGL.
GLsizei levelExtent(int32_t extent, GLint level) {
    if (level < 0 || level > 30) return 1;
    return std::max(extent >> level, 1);
}
} // namespace

GLuint fullChainLevels(GLenum target, int32_t width, int32_t height, int32_t depthOrArraySize) {
    int32_t largest = std::max(width, height);
    if (target == GL_TEXTURE_3D) largest = std::max(largest, depthOrArraySize);
    GLuint count = 1;
    for (int32_t n = largest / 2; n > 0; n /= 2) ++count;
    return count;
}

Texture::Texture(GLenum target, GLenum internalFormat, GLuint levels, int32_t width, int32_t height,
                 int32_t depthOrArraySize)
    : object(GlName<GlKind::Texture, Shape>::create(target)) {
    if (levels == fullMipChain) levels = fullChainLevels(target, width, height, depthOrArraySize);
    const int32_t faces = facesOf(target);
    object.info() = Shape{width, height, depthOrArraySize, target, internalFormat, levels, faces};
    glBindTexture(target, object.id());
    const auto levelsArg = static_cast<GLsizei>(levels);
    switch (target) {
    case GL_TEXTURE_1D:
        if (height != 1 || depthOrArraySize != 1)
            throw std::runtime_error("Texture height and depthOrArraySize should be 1 for 1D Textures");
        glTexStorage1D(target, levelsArg, internalFormat, width);
        break;
    case GL_TEXTURE_2D:
    case GL_TEXTURE_CUBE_MAP:
        if (depthOrArraySize != 1)
            throw std::runtime_error("Texture depthOrArraySize should be 1 for 2D/1D Textures and Cube Maps");
        glTexStorage2D(target, levelsArg, internalFormat, width, height);
        break;
    case GL_TEXTURE_3D:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
        glTexStorage3D(target, levelsArg, internalFormat, width, height, depthOrArraySize * faces);
        break;
    default:
        break;
    }
}

void Texture::bind(GLuint unit) const {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(object.info().target, object.id());
}

void Texture::subImage(GLenum format, GLenum type, const void* data, GLint level, GLint layer, GLint face) {
    const Shape& shape = object.info();
    const GLenum target = shape.target;
    glBindTexture(target, object.id());
    const GLsizei w = levelExtent(shape.width, level);
    const GLsizei h = levelExtent(shape.height, level);
    const GLsizei d = levelExtent(shape.depthOrArraySize, level);
    switch (target) {
    case GL_TEXTURE_1D: glTexSubImage1D(target, level, 0, w, format, type, data); break;
    case GL_TEXTURE_2D: glTexSubImage2D(target, level, 0, 0, w, h, format, type, data); break;
    case GL_TEXTURE_3D: glTexSubImage3D(target, level, 0, 0, 0, w, h, d, format, type, data); break;
    case GL_TEXTURE_CUBE_MAP:
        glTexSubImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, 0, 0, w, h, format, type,
                        data);
        break;
    case GL_TEXTURE_2D_ARRAY: glTexSubImage3D(target, level, 0, 0, layer, w, h, 1, format, type, data); break;
    case GL_TEXTURE_CUBE_MAP_ARRAY:
        glTexSubImage3D(target, level, 0, 0, layer * 6 + face, w, h, 1, format, type, data);
        break;
    default: break;
    }
}

void Texture::compressedSubImage(const void* data, GLsizei byteSize, GLint level, GLint layer, GLint face) {
    const Shape& shape = object.info();
    const GLenum target = shape.target;
    glBindTexture(target, object.id());
    const GLsizei w = levelExtent(shape.width, level);
    const GLsizei h = levelExtent(shape.height, level);
    const GLsizei d = levelExtent(shape.depthOrArraySize, level);
    const GLenum format = shape.internalFormat;
    switch (target) {
    case GL_TEXTURE_1D: glCompressedTexSubImage1D(target, level, 0, w, format, byteSize, data); break;
    case GL_TEXTURE_2D: glCompressedTexSubImage2D(target, level, 0, 0, w, h, format, byteSize, data); break;
    case GL_TEXTURE_3D: glCompressedTexSubImage3D(target, level, 0, 0, 0, w, h, d, format, byteSize, data); break;
    case GL_TEXTURE_CUBE_MAP:
        glCompressedTexSubImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, 0, 0, w, h,
                                  format, byteSize, data);
        break;
    case GL_TEXTURE_2D_ARRAY:
        glCompressedTexSubImage3D(target, level, 0, 0, layer, w, h, 1, format, byteSize, data);
        break;
    case GL_TEXTURE_CUBE_MAP_ARRAY:
        glCompressedTexSubImage3D(target, level, 0, 0, layer * 6 + face, w, h, 1, format, byteSize, data);
        break;
    default: break;
    }
}

Sampler::Sampler(GLenum wrap, GLenum magFilter, GLenum minFilter, bool anisotropic)
    : object(GlName<GlKind::Sampler>::create()) {
    const GLuint id = object.id();
    glSamplerParameteri(id, GL_TEXTURE_WRAP_R, static_cast<GLint>(wrap));
    glSamplerParameteri(id, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
    glSamplerParameteri(id, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
    glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    if (anisotropic) {
        GLfloat maxAnisotropy = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
        glSamplerParameterf(id, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy);
    }
}

void Sampler::bind(GLuint unit) const { glBindSampler(unit, object.id()); }

} // namespace quorvel
