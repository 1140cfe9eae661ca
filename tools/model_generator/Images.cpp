/*
 * Draws small test pictures in memory and saves them as PNG or DDS. The generators compute each
 * texel from its coordinates with integer division and remainder, and store it through Image::set.
 * For PNG the colour bytes are packed and handed to stb_image_write. For DDS the caller first runs
 * the picture through linearized, then writeDdsBgrx shrinks it repeatedly with downsample to fill
 * the mip chain. Both writers throw std::runtime_error on failure.
 */
#include "Images.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace quorvel::modelgen {

// Every byte starts at 255, so a new image is opaque white. The cast makes the size computation
// run in size_t rather than in 32 bits.
Image::Image(int32_t w, int32_t h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 255) {}

// No bounds check: x and y must lie inside the image. With width 256, texel (3, 2) starts at byte
// (2 * 256 + 3) * 4 = 2060.
void Image::set(int32_t x, int32_t y, Rgb c) {
    uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 255;
}

Rgb Image::get(int32_t x, int32_t y) const {
    const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
}

namespace {

// Weighted mean rounded to nearest by adding total / 2. `weight` must lie in 0 to `total`, which
// must be positive; 250 and 30 at 1 of 2 give (250 + 30 + 1) / 2 = 140.
uint8_t mixChannel(uint8_t a, uint8_t b, int32_t weight, int32_t total) {
    return static_cast<uint8_t>((a * (total - weight) + b * weight + total / 2) / total);
}

Rgb mix(Rgb a, Rgb b, int32_t weight, int32_t total) {
    return {mixChannel(a.r, b.r, weight, total), mixChannel(a.g, b.g, weight, total),
            mixChannel(a.b, b.b, weight, total)};
}

} // namespace

// `cells` must not exceed `size`, or the cell width becomes 0 and the division fails. With 256 and
// 8 a cell is 32 wide, so (40, 10) lies in cell (1, 0), an odd sum, and gets `b`.
Image checker(int32_t size, int32_t cells, Rgb a, Rgb b) {
    Image image(size, size);
    const int32_t cell = size / cells;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) image.set(x, y, ((x / cell + y / cell) % 2 == 0) ? a : b);
    return image;
}

// x + y is constant along a diagonal, which slants the stripes. They join across the edges only
// when `count` divides `size`.
Image stripes(int32_t size, int32_t count, Rgb a, Rgb b) {
    Image image(size, size);
    const int32_t period = size / count;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            // Position across the stripe, with a two-texel soft edge.
            const int32_t t = (x + y) % period;
            const int32_t half = period / 2;
            Rgb c = t < half ? a : b;
            // With a period of 32, positions 0 and 16 get the even blend, 1 to 15 get `a` and 17
            // to 31 get `b`.
            if (t == 0 || t == half) c = mix(a, b, 1, 2);
            image.set(x, y, c);
        }
    return image;
}

// The first row is exactly `top` and the last exactly `bottom`, as the weight runs from 0 to size
// - 1; `size` must therefore be at least 2.
Image gradientGrid(int32_t size, Rgb top, Rgb bottom, Rgb line, int32_t lines) {
    Image image(size, size);
    const int32_t cell = size / lines;
    for (int32_t y = 0; y < size; ++y) {
        const Rgb row = mix(top, bottom, y, size - 1);
        for (int32_t x = 0; x < size; ++x) {
            // Lines sit on the first row and column of each cell only, so a repeated picture shows
            // no double line at the seam.
            const bool onLine = x % cell == 0 || y % cell == 0;
            image.set(x, y, onLine ? mix(row, line, 2, 3) : row);
        }
    }
    return image;
}

// For 128 texels and 4 tiles per side, a tile is 32 wide with 2 texels of grout along its left and
// top.
Image tiles(int32_t size, int32_t perSide, Rgb a, Rgb b, Rgb grout) {
    Image image(size, size);
    const int32_t tile = size / perSide;
    const int32_t groutWidth = std::max(1, tile / 12);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const int32_t tx = x % tile, ty = y % tile;
            const bool isGrout = tx < groutWidth || ty < groutWidth;
            Rgb c = ((x / tile + y / tile) % 2 == 0) ? a : b;
            // A little shading towards the lower right of each tile.
            c = mix(c, Rgb{0, 0, 0}, tx + ty, tile * 6);
            image.set(x, y, isGrout ? grout : c);
        }
    return image;
}

// Averages the stored values as they are, so colours should be linear already for the mean to
// match the mean light. An odd last row or column is dropped: width 5 becomes 2.
Image downsample(const Image& image) {
    Image half(std::max(1, image.width / 2), std::max(1, image.height / 2));
    for (int32_t y = 0; y < half.height; ++y)
        for (int32_t x = 0; x < half.width; ++x) {
            // The clamp matters when a side is 1 texel long: both samples then read that same
            // texel.
            const int32_t x0 = std::min(2 * x, image.width - 1), x1 = std::min(2 * x + 1, image.width - 1);
            const int32_t y0 = std::min(2 * y, image.height - 1), y1 = std::min(2 * y + 1, image.height - 1);
            const Rgb c[4] = {image.get(x0, y0), image.get(x1, y0), image.get(x0, y1), image.get(x1, y1)};
            const auto mean = [](int sum) { return static_cast<uint8_t>((sum + 2) / 4); };
            half.set(x, y,
                     {mean(c[0].r + c[1].r + c[2].r + c[3].r), mean(c[0].g + c[1].g + c[2].g + c[3].g),
                      mean(c[0].b + c[1].b + c[2].b + c[3].b)});
        }
    return half;
}

void writePng(const std::filesystem::path& file, const Image& image) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
    for (std::size_t i = 0, n = rgb.size() / 3; i < n; ++i) std::memcpy(&rgb[i * 3], &image.rgba[i * 4], 3);
    if (!stbi_write_png(file.string().c_str(), image.width, image.height, 3, rgb.data(), image.width * 3))
        throw std::runtime_error("cannot write " + file.string());
}

// A table of 256 entries replaces a power per byte; 0 and 255 map to themselves and 128 becomes
// 55. Alpha, every fourth byte, is not a colour and stays unchanged.
Image linearized(const Image& image) {
    std::array<uint8_t, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double c = static_cast<double>(i) / 255.0;
        const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        table[i] = static_cast<uint8_t>(std::lround(linear * 255.0));
    }
    Image result = image;
    for (std::size_t i = 0; i < result.rgba.size(); ++i)
        if (i % 4 != 3) result.rgba[i] = table[result.rgba[i]];
    return result;
}

namespace {

// Least significant byte first, as DDS requires, whatever the byte order of the machine: 0x1000
// becomes 00 10 00 00.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

void writeDdsBgrx(const std::filesystem::path& file, const Image& image) {
    if (image.width != image.height || image.width <= 0 || (image.width & (image.width - 1)) != 0)
        throw std::runtime_error("DDS images must be square with a power-of-two size");

    // Counts halvings down to one texel: 128 gives 8 levels.
    uint32_t levels = 1;
    while ((image.width >> (levels - 1)) > 1) ++levels;

    // Legacy DDS_HEADER: the flags say that caps, height, width, pitch, pixel
    // format and mip count are valid.
    constexpr uint32_t flagCaps = 0x1, flagHeight = 0x2, flagWidth = 0x4, flagPitch = 0x8, flagPixelFormat = 0x1000,
                       flagMipCount = 0x20000;
    constexpr uint32_t pixelFormatRgb = 0x40;
    constexpr uint32_t capsComplex = 0x8, capsTexture = 0x1000, capsMipmap = 0x400000;

    // The header fields are positional, so their order and number must not change: 4 bytes of
    // magic and 124 of header precede the texels.
    std::vector<uint8_t> out;
    out.insert(out.end(), {'D', 'D', 'S', ' '});
    put32(out, 124); // header size
    put32(out, flagCaps | flagHeight | flagWidth | flagPitch | flagPixelFormat | flagMipCount);
    put32(out, static_cast<uint32_t>(image.height));
    put32(out, static_cast<uint32_t>(image.width));
    put32(out, static_cast<uint32_t>(image.width) * 4); // pitch of the first level
    put32(out, 0);                                     // depth
    put32(out, levels);
    for (int i = 0; i < 11; ++i) put32(out, 0); // reserved
    put32(out, 32);                             // pixel format size
    put32(out, pixelFormatRgb);
    put32(out, 0);          // no FourCC
    put32(out, 32);         // bits per texel
    put32(out, 0x00FF0000); // red
    put32(out, 0x0000FF00); // green
    put32(out, 0x000000FF); // blue
    put32(out, 0);          // no alpha
    put32(out, capsTexture | capsMipmap | capsComplex);
    for (int i = 0; i < 4; ++i) put32(out, 0); // caps2, caps3, caps4, reserved

    // Levels follow each other without padding, largest first. A 128 texture holds 21845 texels,
    // or 87380 bytes.
    Image level = image;
    for (uint32_t i = 0; i < levels; ++i) {
        for (std::size_t t = 0; t < level.rgba.size(); t += 4)
            out.insert(out.end(), {level.rgba[t + 2], level.rgba[t + 1], level.rgba[t], 255});
        if (i + 1 < levels) level = downsample(level);
    }

    std::ofstream stream(file, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // Closing flushes the buffer, so the single test below catches a failed open, write or flush.
    stream.close();
    if (!stream) throw std::runtime_error("cannot write " + file.string());
}

} // namespace quorvel::modelgen
