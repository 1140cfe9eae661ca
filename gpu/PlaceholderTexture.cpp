#include "gpu/PlaceholderTexture.hpp"

#include <cstddef>
#include <vector>

namespace quorvel {

Texture makePlaceholderTexture(bool srgb) {
    std::vector<unsigned char> texels(static_cast<std::size_t>(placeholderSize * placeholderSize) * 4);
    for (int32_t y = 0; y < placeholderSize; ++y) {
        for (int32_t x = 0; x < placeholderSize; ++x) {
            const bool magenta = (x / placeholderSquare + y / placeholderSquare) % 2 == 0;
            const std::array<unsigned char, 3>& colour = magenta ? placeholderMagenta : placeholderGrey;
            unsigned char* texel = &texels[static_cast<std::size_t>(y * placeholderSize + x) * 4];
            texel[0] = colour[0];
            texel[1] = colour[1];
            texel[2] = colour[2];
            texel[3] = 255;
        }
    }
    Texture texture(GL_TEXTURE_2D, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, Texture::fullMipChain, placeholderSize,
                    placeholderSize, 1);
    texture.subImage(GL_RGBA, GL_UNSIGNED_BYTE, texels.data(), 0, 0, 0);
    glGenerateMipmap(GL_TEXTURE_2D);
    return texture;
}

} // namespace quorvel
