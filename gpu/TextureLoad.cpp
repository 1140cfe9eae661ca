#include "gpu/Texture.hpp"
#include "gpu/ImageDecode.hpp"
#include "gpu/TextureFile.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace quorvel {

namespace {

[[noreturn]] void failToLoad(const std::string& path) { throw std::runtime_error("could not load image: " + path); }

// A texture's label: the picture's file name, without its folders.
std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

GLint integerState(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

TextureLimits contextLimits() {
    const auto limit = [](GLenum name) { return static_cast<uint32_t>(std::max(integerState(name), 0)); };
    TextureLimits limits;
    limits.maxSize = limit(GL_MAX_TEXTURE_SIZE);
    limits.max3DSize = limit(GL_MAX_3D_TEXTURE_SIZE);
    limits.maxArrayLayers = limit(GL_MAX_ARRAY_TEXTURE_LAYERS);
    limits.maxCubeSize = limit(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    return limits;
}

bool storableTarget(GLenum target) {
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_CUBE_MAP_ARRAY: return true;
    default: return false;
    }
}

// Whether glGenerateMipmap works for this format: not every driver can
// generate levels of block-compressed or integer formats.
bool canGenerateMipmaps(GLenum target, GLenum internalFormat) {
    GLint support = GL_NONE;
    glGetInternalformativ(target, internalFormat, GL_MANUAL_GENERATE_MIPMAP, 1, &support);
    return support != GL_NONE;
}

// Sets GL_UNPACK_ALIGNMENT for its lifetime and restores the previous value.
class UnpackAlignment {
public:
    explicit UnpackAlignment(GLint alignment) : previous(integerState(GL_UNPACK_ALIGNMENT)) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    ~UnpackAlignment() { glPixelStorei(GL_UNPACK_ALIGNMENT, previous); }
    UnpackAlignment(const UnpackAlignment&) = delete;
    UnpackAlignment& operator=(const UnpackAlignment&) = delete;

private:
    GLint previous;
};

// DDS and KTX files: keeps the file's format, layers, faces and levels.
Texture loadContainer(const std::string& path, bool generateMipmaps, int32_t* channels) {
    TextureFile file;
    try {
        file = readTextureFile(path, contextLimits());
    } catch (const TextureFileError&) {
        failToLoad(path);
    }
    if (!storableTarget(file.target)) failToLoad(path);
    const bool flatTarget = file.target == GL_TEXTURE_2D || file.target == GL_TEXTURE_2D_ARRAY;
    if (flatTarget && !file.flipped)
        std::cerr << "Warning: " << path
                  << ": its blocks cannot be flipped losslessly, so it is uploaded with the top row first\n";

    const bool fullChain =
        file.levels == 1 && generateMipmaps && canGenerateMipmaps(file.target, file.internalFormat);
    Texture texture(file.target, file.internalFormat, fullChain ? Texture::fullMipChain : static_cast<GLuint>(file.levels),
                    file.width, file.height, file.depth * file.layers);
    texture.label(fileNameOf(path));
    const GLenum swizzleNames[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                    GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i) glTexParameteri(file.target, swizzleNames[i], static_cast<GLint>(file.swizzle[i]));

    {
        // The reader hands out tightly packed rows.
        const UnpackAlignment packed(1);
        for (int32_t layer = 0; layer < file.layers; ++layer)
            for (int32_t face = 0; face < file.faces; ++face)
                for (int32_t level = 0; level < file.levels; ++level) {
                    const TextureFileImage& image = file.image(layer, face, level);
                    const unsigned char* data = file.data.data() + image.offset;
                    if (file.compressed)
                        texture.compressedSubImage(data, static_cast<GLsizei>(image.size), level, layer, face);
                    else
                        texture.subImage(file.externalFormat, file.type, data, level, layer, face);
                }
    }
    if (fullChain) glGenerateMipmap(file.target);
    if (channels) *channels = file.channelCount();
    return texture;
}

} // namespace

Texture textureFromImage(DecodedImage image, const std::string& path, bool generateMipmaps, bool srgb,
                         int32_t* channels) {
    // Decoded elsewhere against another limit, perhaps: this context's counts.
    const GLint maxSize = integerState(GL_MAX_TEXTURE_SIZE);
    if (image.width <= 0 || image.height <= 0 || image.width > maxSize || image.height > maxSize ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        failToLoad(path);
    Texture texture(GL_TEXTURE_2D, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, generateMipmaps ? Texture::fullMipChain : 1,
                    image.width, image.height, 1);
    texture.label(fileNameOf(path));
    texture.subImage(GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data(), 0, 0, 0);
    std::vector<unsigned char>().swap(image.rgba); // the driver has its copy: not kept through the mipmaps
    if (generateMipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    if (channels) *channels = image.channels;
    return texture;
}

Texture loadTexture(const std::string& path, bool generateMipmaps, bool srgb, int32_t* channels) {
    if (isTextureContainer(path)) return loadContainer(path, generateMipmaps, channels);
    return textureFromImage(decodeImage(path, integerState(GL_MAX_TEXTURE_SIZE)), path, generateMipmaps, srgb,
                            channels);
}

} // namespace quorvel
