#include "gpu/ImageDecode.hpp"

#include <stb_image.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace quorvel {

namespace {

[[noreturn]] void failToDecode(const std::string& path) { throw std::runtime_error("could not load image: " + path); }

} // namespace

DecodedImage decodeImage(const std::string& path, int32_t maxSize) {
    int width = 0, height = 0, fileChannels = 0;
    if (!stbi_info(path.c_str(), &width, &height, &fileChannels) || width <= 0 || height <= 0 ||
        width > maxSize || height > maxSize)
        failToDecode(path);

    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(path.c_str(), &width, &height, &fileChannels, 4),
                                                           stbi_image_free);
    if (!pixels) failToDecode(path);

    DecodedImage image;
    image.width = width;
    image.height = height;
    image.channels = fileChannels;
    // Copied row by row in reverse, which flips the picture on the way.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    image.rgba.resize(rowBytes * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row)
        std::memcpy(image.rgba.data() + static_cast<std::size_t>(row) * rowBytes,
                    pixels.get() + static_cast<std::size_t>(height - 1 - row) * rowBytes, rowBytes);
    return image;
}

std::size_t decodedImageBytes(const std::string& path) {
    int width = 0, height = 0, channels = 0;
    if (!stbi_info(path.c_str(), &width, &height, &channels) || width <= 0 || height <= 0) return 0;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

bool isTextureContainer(const std::string& path) {
    const auto dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    return extension == "dds" || extension == "ktx";
}

} // namespace quorvel
