// The picture shown where a material's own picture could not be loaded.
#pragma once

#include "gpu/Texture.hpp"

#include <array>
#include <cstdint>

namespace quorvel {

// Side of the placeholder in texels, and of one of its squares.
constexpr int32_t placeholderSize = 64;
constexpr int32_t placeholderSquare = 8;
// The two colours of its squares (8-bit RGB as stored; sRGB-encoded when
// the texture is an sRGB one): magenta where x and y squares have the same
// parity, grey elsewhere. No model's picture is likely to look like it.
constexpr std::array<unsigned char, 3> placeholderMagenta{255, 0, 255};
constexpr std::array<unsigned char, 3> placeholderGrey{128, 128, 128};

// A 64 x 64 opaque magenta and grey checkerboard of 8 x 8 squares, with its
// mipmaps, as a 2D texture (GL_SRGB8_ALPHA8 when `srgb`, else GL_RGBA8).
// Needs a current context.
Texture makePlaceholderTexture(bool srgb);

} // namespace quorvel
