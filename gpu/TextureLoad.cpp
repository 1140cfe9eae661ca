#include "gpu/Texture.hpp"

#include <stb_image.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quorvel {

namespace {

std::string extensionOf(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

[[noreturn]] void failToLoad(const std::string& path) { throw std::runtime_error("could not load image: " + path); }

// Decodes with stb_image into RGBA8 and flips the rows so the picture's bottom
// row comes first, as OpenGL expects.
Texture loadWithStb(const std::string& path, bool generateMipmaps, bool srgb, int32_t* channels) {
    int width = 0, height = 0, fileChannels = 0;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // A small file can claim a huge picture: check before decoding.
    if (!stbi_info(path.c_str(), &width, &height, &fileChannels) || width <= 0 || height <= 0 ||
        width > maxSize || height > maxSize)
        failToLoad(path);

    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(path.c_str(), &width, &height, &fileChannels, 4),
                                                     stbi_image_free);
    if (!pixels) failToLoad(path);

    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<stbi_uc> row(rowBytes);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        stbi_uc* a = pixels.get() + static_cast<std::size_t>(top) * rowBytes;
        stbi_uc* b = pixels.get() + static_cast<std::size_t>(bottom) * rowBytes;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }

    Texture texture(GL_TEXTURE_2D, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, generateMipmaps ? Texture::fullMipChain : 1,
                    width, height, 1);
    texture.subImage(GL_RGBA, GL_UNSIGNED_BYTE, pixels.get(), 0, 0, 0);
    pixels.reset();
    if (generateMipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    if (channels) *channels = fileChannels;
    return texture;
}

} // namespace

Texture loadTexture(const std::string& path, bool generateMipmaps, bool srgb, int32_t* channels) {
    const std::string extension = extensionOf(path);
    if (extension == "dds" || extension == "ktx") failToLoad(path); // container reader not built yet
    return loadWithStb(path, generateMipmaps, srgb, channels);
}

} // namespace quorvel
