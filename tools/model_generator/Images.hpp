#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorvel::modelgen {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// An opaque 8-bit image, rows from the top of the picture down, RGBA in
// memory (alpha always 255).
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;

    Image(int32_t w, int32_t h);
    void set(int32_t x, int32_t y, Rgb c);
    Rgb get(int32_t x, int32_t y) const;
};

// Procedural pictures. All arithmetic is integer, so a picture is the same
// byte for byte on every machine.
Image checker(int32_t size, int32_t cells, Rgb a, Rgb b);
// `count` diagonal stripe pairs, repeating seamlessly across the edges.
Image stripes(int32_t size, int32_t count, Rgb a, Rgb b);
// Vertical gradient from `top` to `bottom` with a thin grid of `lines` cells.
Image gradientGrid(int32_t size, Rgb top, Rgb bottom, Rgb line, int32_t lines);
// Square tiles in alternating colours, separated by grout lines.
Image tiles(int32_t size, int32_t perSide, Rgb a, Rgb b, Rgb grout);

// Half the size in both directions, each texel the rounded mean of four.
Image downsample(const Image& image);

// Writes a three-channel PNG (the picture has no alpha channel).
void writePng(const std::filesystem::path& file, const Image& image);

// The picture with every channel converted from sRGB to linear values, for
// containers whose texels are read as linear colour.
Image linearized(const Image& image);

// Writes a DDS file with the legacy header and uncompressed 32-bit texels
// given by masks (blue, green, red, unused byte: no alpha channel, so a
// reader takes the texture as opaque), with the image and every smaller mip
// level down to 1x1. The image must be square with a power-of-two size.
void writeDdsBgrx(const std::filesystem::path& file, const Image& image);

} // namespace quorvel::modelgen
