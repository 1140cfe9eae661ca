// Decoding picture files (PNG, JPEG, BMP, TGA and the rest stb_image reads)
// into 8-bit RGBA rows, the picture's bottom row first as OpenGL expects. No
// OpenGL call is made here, so a picture can be decoded on any thread and
// uploaded later with textureFromImage (gpu/Texture.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;            // colour channels of the file itself (1 to 4)
    std::vector<unsigned char> rgba; // width * height texels of 4 bytes, bottom row first
};

// Decodes `path`. A picture that claims to be wider or taller than `maxSize`
// is refused before it is decoded (a small file can claim a huge picture).
// Throws std::runtime_error "could not load image: " + path on any failure.
DecodedImage decodeImage(const std::string& path, int32_t maxSize);

// The bytes decodeImage would hand out for `path` (width x height x 4), read
// from the file's header without decoding; 0 when the header cannot be read.
std::size_t decodedImageBytes(const std::string& path);

// Whether loadTexture reads `path` as a DDS or KTX container (by its
// extension, compared case-sensitively) rather than decoding it as a picture.
bool isTextureContainer(const std::string& path);

} // namespace quorvel
