#pragma once

// Reader for DDS and KTX (version 1) texture containers. It makes no OpenGL
// call: the file's format is translated to the OpenGL enumerations a core 3.3
// context understands (internal format, client format and type, swizzle), and
// every image is copied out with tightly packed rows, ready for glTexSubImage*
// or glCompressedTexSubImage* with GL_UNPACK_ALIGNMENT 1.
//
// Every header field is checked before it is used; any inconsistency, including
// a size that does not fit the file, throws TextureFileError.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel {

// Why a file was refused; what() names the failed check.
class TextureFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Implementation limits of the context the texture is meant for. The defaults
// are the smallest values every OpenGL 4.4 implementation must offer.
struct TextureLimits {
    uint32_t maxSize = 16384;        // GL_MAX_TEXTURE_SIZE (1D and 2D width/height)
    uint32_t max3DSize = 2048;       // GL_MAX_3D_TEXTURE_SIZE
    uint32_t maxArrayLayers = 2048;  // GL_MAX_ARRAY_TEXTURE_LAYERS (cube-map arrays count 6 per cube)
    uint32_t maxCubeSize = 16384;    // GL_MAX_CUBE_MAP_TEXTURE_SIZE
};

enum class TextureContainer { dds, ktx };

// OpenGL enumerations of the S3TC formats, which the core profile headers do
// not define (GL_EXT_texture_compression_s3tc and GL_EXT_texture_sRGB).
namespace s3tc {
constexpr uint32_t rgbDxt1 = 0x83F0;
constexpr uint32_t rgbaDxt1 = 0x83F1;
constexpr uint32_t rgbaDxt3 = 0x83F2;
constexpr uint32_t rgbaDxt5 = 0x83F3;
constexpr uint32_t srgbDxt1 = 0x8C4C;
constexpr uint32_t srgbAlphaDxt1 = 0x8C4D;
constexpr uint32_t srgbAlphaDxt3 = 0x8C4E;
constexpr uint32_t srgbAlphaDxt5 = 0x8C4F;
} // namespace s3tc

// One image (one mip level of one face of one layer) inside TextureFile::data.
struct TextureFileImage {
    std::size_t offset = 0;
    std::size_t size = 0;
};

struct TextureFile {
    TextureContainer container = TextureContainer::dds;

    // GL_TEXTURE_1D, 1D_ARRAY, 2D, 2D_ARRAY, 3D, CUBE_MAP or CUBE_MAP_ARRAY. An
    // array with one layer is reported as the non-array target.
    uint32_t target = 0;
    uint32_t internalFormat = 0;
    // Client format and type for glTexSubImage*; 0 for block-compressed data.
    uint32_t externalFormat = 0;
    uint32_t type = 0;
    // GL_TEXTURE_SWIZZLE_R/G/B/A values: GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA,
    // GL_ZERO or GL_ONE. Components the format lacks read as 0 (colour) or 1
    // (alpha); legacy luminance and alpha formats are stored in red (and green)
    // and spread by the swizzle.
    std::array<uint32_t, 4> swizzle{};
    bool compressed = false;
    // Texels (1×1) or blocks (4×4) per stored unit, and bytes per unit.
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    uint32_t blockBytes = 0;

    // The rows of every image were reversed, so the first row is the picture's
    // bottom row. Done for 2D textures and 2D arrays; false for the other
    // targets, and for 2D data whose blocks cannot be reordered losslessly
    // (BC6H and BC7, and BC1-BC5 with a level whose height is neither below 4
    // nor a multiple of 4): those keep the file's row order.
    bool flipped = false;

    // Level-0 size; height is 1 for 1D textures, depth is 1 unless 3D.
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t layers = 0;  // 1 unless an array texture
    int32_t faces = 0;   // 6 for cube maps and cube-map arrays, else 1
    int32_t levels = 0;  // mip levels stored in the file

    // All images, tightly packed rows, ordered layer, then face, then level.
    std::vector<unsigned char> data;
    std::vector<TextureFileImage> images;

    const TextureFileImage& image(int32_t layer, int32_t face, int32_t level) const;
    const unsigned char* imageData(int32_t layer, int32_t face, int32_t level) const {
        return data.data() + image(layer, face, level).offset;
    }
    // How many of the four swizzle components select a colour channel rather
    // than the constants zero or one.
    int32_t channelCount() const;
};

// Parses a DDS or KTX 1 file held in memory; the container is recognised by
// its first bytes. Throws TextureFileError.
TextureFile readTextureFile(std::span<const unsigned char> bytes, const TextureLimits& limits = {});

// Reads a regular file and parses it. Throws TextureFileError.
TextureFile readTextureFile(const std::string& path, const TextureLimits& limits = {});

} // namespace quorvel
