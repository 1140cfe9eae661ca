#include "Images.hpp"

#include <stb_dxt.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace quorvel::modelgen {

Image::Image(int32_t w, int32_t h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 255) {}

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

uint8_t mixChannel(uint8_t a, uint8_t b, int32_t weight, int32_t total) {
    return static_cast<uint8_t>((a * (total - weight) + b * weight + total / 2) / total);
}

Rgb mix(Rgb a, Rgb b, int32_t weight, int32_t total) {
    return {mixChannel(a.r, b.r, weight, total), mixChannel(a.g, b.g, weight, total),
            mixChannel(a.b, b.b, weight, total)};
}

} // namespace

Image checker(int32_t size, int32_t cells, Rgb a, Rgb b) {
    Image image(size, size);
    const int32_t cell = size / cells;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) image.set(x, y, ((x / cell + y / cell) % 2 == 0) ? a : b);
    return image;
}

Image stripes(int32_t size, int32_t count, Rgb a, Rgb b) {
    Image image(size, size);
    const int32_t period = size / count;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            // Position across the stripe, with a two-texel soft edge.
            const int32_t t = (x + y) % period;
            const int32_t half = period / 2;
            Rgb c = t < half ? a : b;
            if (t == 0 || t == half) c = mix(a, b, 1, 2);
            image.set(x, y, c);
        }
    return image;
}

Image gradientGrid(int32_t size, Rgb top, Rgb bottom, Rgb line, int32_t lines) {
    Image image(size, size);
    const int32_t cell = size / lines;
    for (int32_t y = 0; y < size; ++y) {
        const Rgb row = mix(top, bottom, y, size - 1);
        for (int32_t x = 0; x < size; ++x) {
            const bool onLine = x % cell == 0 || y % cell == 0;
            image.set(x, y, onLine ? mix(row, line, 2, 3) : row);
        }
    }
    return image;
}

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

Image downsample(const Image& image) {
    Image half(std::max(1, image.width / 2), std::max(1, image.height / 2));
    for (int32_t y = 0; y < half.height; ++y)
        for (int32_t x = 0; x < half.width; ++x) {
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

uint32_t dxt1LevelSize(int32_t width, int32_t height) {
    return static_cast<uint32_t>(std::max(1, (width + 3) / 4) * std::max(1, (height + 3) / 4) * 8);
}

namespace {

void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Compresses one level; blocks that reach past a small level's edge repeat
// its last row and column.
void appendDxt1Level(std::vector<uint8_t>& out, const Image& image) {
    std::array<uint8_t, 64> block{};
    for (int32_t by = 0; by < image.height; by += 4)
        for (int32_t bx = 0; bx < image.width; bx += 4) {
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 4; ++x) {
                    const int32_t sx = std::min(bx + x, image.width - 1), sy = std::min(by + y, image.height - 1);
                    std::memcpy(&block[static_cast<std::size_t>(y * 4 + x) * 4],
                                &image.rgba[(static_cast<std::size_t>(sy) * image.width + sx) * 4], 4);
                }
            uint8_t compressed[8];
            stb_compress_dxt_block(compressed, block.data(), 0, STB_DXT_HIGHQUAL);
            out.insert(out.end(), compressed, compressed + 8);
        }
}

} // namespace

void writeDdsDxt1(const std::filesystem::path& file, const Image& image) {
    if (image.width != image.height || image.width <= 0 || (image.width & (image.width - 1)) != 0)
        throw std::runtime_error("DDS images must be square with a power-of-two size");

    uint32_t levels = 1;
    while ((image.width >> (levels - 1)) > 1) ++levels;

    // Legacy DDS_HEADER: the flags say that caps, height, width, pixel format,
    // mip count and linear size are valid.
    constexpr uint32_t flagCaps = 0x1, flagHeight = 0x2, flagWidth = 0x4, flagPixelFormat = 0x1000,
                       flagMipCount = 0x20000, flagLinearSize = 0x80000;
    constexpr uint32_t pixelFormatFourCC = 0x4;
    constexpr uint32_t capsComplex = 0x8, capsTexture = 0x1000, capsMipmap = 0x400000;

    std::vector<uint8_t> out;
    put32(out, fourCC('D', 'D', 'S', ' '));
    put32(out, 124); // header size
    put32(out, flagCaps | flagHeight | flagWidth | flagPixelFormat | flagMipCount | flagLinearSize);
    put32(out, static_cast<uint32_t>(image.height));
    put32(out, static_cast<uint32_t>(image.width));
    put32(out, dxt1LevelSize(image.width, image.height));
    put32(out, 0); // depth
    put32(out, levels);
    for (int i = 0; i < 11; ++i) put32(out, 0); // reserved
    put32(out, 32); // pixel format size
    put32(out, pixelFormatFourCC);
    put32(out, fourCC('D', 'X', 'T', '1'));
    for (int i = 0; i < 5; ++i) put32(out, 0); // bit count and masks: unused with a FourCC
    put32(out, capsTexture | capsMipmap | capsComplex);
    for (int i = 0; i < 4; ++i) put32(out, 0); // caps2, caps3, caps4, reserved

    Image level = image;
    for (uint32_t i = 0; i < levels; ++i) {
        appendDxt1Level(out, level);
        if (i + 1 < levels) level = downsample(level);
    }

    std::ofstream stream(file, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    stream.close();
    if (!stream) throw std::runtime_error("cannot write " + file.string());
}

} // namespace quorvel::modelgen
