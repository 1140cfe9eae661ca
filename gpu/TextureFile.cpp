#include "gpu/TextureFile.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <utility>

namespace quorvel {

namespace {

// OpenGL enumerations used by the translation. Defined here so the reader
// needs no OpenGL header.
namespace gl {
constexpr uint32_t zero = 0, one = 1;
// client formats
constexpr uint32_t red = 0x1903, green = 0x1904, blue = 0x1905, alpha = 0x1906, rgb = 0x1907, rgba = 0x1908;
constexpr uint32_t luminance = 0x1909, luminanceAlpha = 0x190A, bgr = 0x80E0, bgra = 0x80E1, rg = 0x8227;
constexpr uint32_t redInteger = 0x8D94, rgInteger = 0x8228, rgbInteger = 0x8D98, rgbaInteger = 0x8D99;
constexpr uint32_t bgrInteger = 0x8D9A, bgraInteger = 0x8D9B;
// types
constexpr uint32_t byte = 0x1400, unsignedByte = 0x1401, short_ = 0x1402, unsignedShort = 0x1403;
constexpr uint32_t int_ = 0x1404, unsignedInt = 0x1405, float_ = 0x1406, halfFloat = 0x140B;
constexpr uint32_t ub332 = 0x8032, us4444 = 0x8033, us5551 = 0x8034, ui8888 = 0x8035, ui1010102 = 0x8036;
constexpr uint32_t ub233Rev = 0x8362, us565 = 0x8363, us565Rev = 0x8364, us4444Rev = 0x8365;
constexpr uint32_t us1555Rev = 0x8366, ui8888Rev = 0x8367, ui2101010Rev = 0x8368;
constexpr uint32_t ui10f11f11fRev = 0x8C3B, ui5999Rev = 0x8C3E;
// sized internal formats
constexpr uint32_t r8 = 0x8229, r16 = 0x822A, rg8 = 0x822B, rg16 = 0x822C, r16f = 0x822D, r32f = 0x822E;
constexpr uint32_t rg16f = 0x822F, rg32f = 0x8230, r8i = 0x8231, r8ui = 0x8232, r16i = 0x8233, r16ui = 0x8234;
constexpr uint32_t r32i = 0x8235, r32ui = 0x8236, rg8i = 0x8237, rg8ui = 0x8238, rg16i = 0x8239, rg16ui = 0x823A;
constexpr uint32_t rg32i = 0x823B, rg32ui = 0x823C;
constexpr uint32_t r8Snorm = 0x8F94, rg8Snorm = 0x8F95, rgb8Snorm = 0x8F96, rgba8Snorm = 0x8F97;
constexpr uint32_t r16Snorm = 0x8F98, rg16Snorm = 0x8F99, rgb16Snorm = 0x8F9A, rgba16Snorm = 0x8F9B;
constexpr uint32_t r3g3b2 = 0x2A10, rgb4 = 0x804F, rgb5 = 0x8050, rgb8 = 0x8051, rgb16 = 0x8054;
constexpr uint32_t rgba4 = 0x8056, rgb5a1 = 0x8057, rgba8 = 0x8058, rgb10a2 = 0x8059, rgba16 = 0x805B;
constexpr uint32_t rgb565 = 0x8D62, srgb8 = 0x8C41, srgb8Alpha8 = 0x8C43;
constexpr uint32_t rgba32f = 0x8814, rgb32f = 0x8815, rgba16f = 0x881A, rgb16f = 0x881B;
constexpr uint32_t r11fg11fb10f = 0x8C3A, rgb9e5 = 0x8C3D;
constexpr uint32_t rgba32ui = 0x8D70, rgb32ui = 0x8D71, rgba16ui = 0x8D76, rgb16ui = 0x8D77, rgba8ui = 0x8D7C;
constexpr uint32_t rgb8ui = 0x8D7D, rgba32i = 0x8D82, rgb32i = 0x8D83, rgba16i = 0x8D88, rgb16i = 0x8D89;
constexpr uint32_t rgba8i = 0x8D8E, rgb8i = 0x8D8F, rgb10a2ui = 0x906F;
// legacy formats, stored as red / red-green with a swizzle
constexpr uint32_t alpha8 = 0x803C, alpha16 = 0x803E, luminance8 = 0x8040, luminance16 = 0x8042;
constexpr uint32_t luminance8Alpha8 = 0x8045, luminance16Alpha16 = 0x8048;
// block-compressed formats
constexpr uint32_t redRgtc1 = 0x8DBB, signedRedRgtc1 = 0x8DBC, rgRgtc2 = 0x8DBD, signedRgRgtc2 = 0x8DBE;
constexpr uint32_t luminanceLatc1 = 0x8C70, luminanceAlphaLatc2 = 0x8C72;
constexpr uint32_t rgbaBptc = 0x8E8C, srgbAlphaBptc = 0x8E8D, rgbBptcSignedFloat = 0x8E8E;
constexpr uint32_t rgbBptcUnsignedFloat = 0x8E8F;
// targets
constexpr uint32_t texture1D = 0x0DE0, texture2D = 0x0DE1, texture3D = 0x806F, texture1DArray = 0x8C18;
constexpr uint32_t texture2DArray = 0x8C1A, textureCubeMap = 0x8513, textureCubeMapArray = 0x9009;
} // namespace gl

using Swizzle = std::array<uint32_t, 4>;
constexpr Swizzle swizzleRgba{gl::red, gl::green, gl::blue, gl::alpha};
constexpr Swizzle swizzleRgb{gl::red, gl::green, gl::blue, gl::one};
constexpr Swizzle swizzleRg{gl::red, gl::green, gl::zero, gl::one};
constexpr Swizzle swizzleR{gl::red, gl::zero, gl::zero, gl::one};
constexpr Swizzle swizzleLuminance{gl::red, gl::red, gl::red, gl::one};
constexpr Swizzle swizzleLuminanceAlpha{gl::red, gl::red, gl::red, gl::green};
constexpr Swizzle swizzleAlpha{gl::zero, gl::zero, gl::zero, gl::red};
// DXT5 with red moved to alpha (the "RXGB" normal-map layout).
constexpr Swizzle swizzleRxgb{gl::alpha, gl::green, gl::blue, gl::one};

[[noreturn]] void fail(const std::string& reason) { throw TextureFileError(reason); }

// ---------------------------------------------------------------------------
// Overflow-checked arithmetic on sizes taken from headers.

uint64_t mul(uint64_t a, uint64_t b) {
    uint64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result)) fail("image size overflows");
    return result;
}

uint64_t add(uint64_t a, uint64_t b) {
    uint64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) fail("image size overflows");
    return result;
}

uint64_t alignUp4(uint64_t value) { return add(value, 3) & ~uint64_t{3}; }

uint32_t levelExtent(uint32_t extent, int32_t level) { return std::max<uint32_t>(extent >> level, 1u); }

uint32_t fullChain(uint32_t largest) { return static_cast<uint32_t>(std::bit_width(largest)); }

// ---------------------------------------------------------------------------
// Byte access. Every read is bounds-checked against the whole input.

class Bytes {
public:
    Bytes(std::span<const unsigned char> data, bool swapped) : bytes(data), swap(swapped) {}

    uint32_t u32(std::size_t offset, const char* what) const {
        if (offset > bytes.size() || bytes.size() - offset < 4) fail(std::string("file ends inside ") + what);
        uint32_t value = static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
                         static_cast<uint32_t>(bytes[offset + 2]) << 16 |
                         static_cast<uint32_t>(bytes[offset + 3]) << 24;
        return swap ? __builtin_bswap32(value) : value;
    }
    std::size_t size() const { return bytes.size(); }
    const unsigned char* at(std::size_t offset) const { return bytes.data() + offset; }

private:
    std::span<const unsigned char> bytes;
    bool swap;
};

// ---------------------------------------------------------------------------
// Formats.

// How the rows of one image can be reversed without losing information.
enum class Flip : uint8_t { rows, bc1, bc2, bc3, bc4, bc5, none };

struct Format {
    uint32_t internalFormat = 0;
    uint32_t externalFormat = 0;
    uint32_t type = 0;
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    uint32_t blockBytes = 0;
    Swizzle swizzle{};
    Flip flip = Flip::rows;
    bool compressed = false;
    uint32_t swapUnit = 1; // element size to byte-swap for a foreign-endian file
};

struct InternalFormat {
    uint32_t fileFormat;     // the enumeration as it appears in a file
    uint32_t glFormat;       // what a core context is given
    uint32_t naturalFormat;  // client format and type that match it exactly
    uint32_t naturalType;
    Swizzle swizzle;
    bool integer;
};

constexpr InternalFormat internalFormats[] = {
    {gl::r8, gl::r8, gl::red, gl::unsignedByte, swizzleR, false},
    {gl::r8Snorm, gl::r8Snorm, gl::red, gl::byte, swizzleR, false},
    {gl::r16, gl::r16, gl::red, gl::unsignedShort, swizzleR, false},
    {gl::r16Snorm, gl::r16Snorm, gl::red, gl::short_, swizzleR, false},
    {gl::r16f, gl::r16f, gl::red, gl::halfFloat, swizzleR, false},
    {gl::r32f, gl::r32f, gl::red, gl::float_, swizzleR, false},
    {gl::r8ui, gl::r8ui, gl::redInteger, gl::unsignedByte, swizzleR, true},
    {gl::r8i, gl::r8i, gl::redInteger, gl::byte, swizzleR, true},
    {gl::r16ui, gl::r16ui, gl::redInteger, gl::unsignedShort, swizzleR, true},
    {gl::r16i, gl::r16i, gl::redInteger, gl::short_, swizzleR, true},
    {gl::r32ui, gl::r32ui, gl::redInteger, gl::unsignedInt, swizzleR, true},
    {gl::r32i, gl::r32i, gl::redInteger, gl::int_, swizzleR, true},
    {gl::rg8, gl::rg8, gl::rg, gl::unsignedByte, swizzleRg, false},
    {gl::rg8Snorm, gl::rg8Snorm, gl::rg, gl::byte, swizzleRg, false},
    {gl::rg16, gl::rg16, gl::rg, gl::unsignedShort, swizzleRg, false},
    {gl::rg16Snorm, gl::rg16Snorm, gl::rg, gl::short_, swizzleRg, false},
    {gl::rg16f, gl::rg16f, gl::rg, gl::halfFloat, swizzleRg, false},
    {gl::rg32f, gl::rg32f, gl::rg, gl::float_, swizzleRg, false},
    {gl::rg8ui, gl::rg8ui, gl::rgInteger, gl::unsignedByte, swizzleRg, true},
    {gl::rg8i, gl::rg8i, gl::rgInteger, gl::byte, swizzleRg, true},
    {gl::rg16ui, gl::rg16ui, gl::rgInteger, gl::unsignedShort, swizzleRg, true},
    {gl::rg16i, gl::rg16i, gl::rgInteger, gl::short_, swizzleRg, true},
    {gl::rg32ui, gl::rg32ui, gl::rgInteger, gl::unsignedInt, swizzleRg, true},
    {gl::rg32i, gl::rg32i, gl::rgInteger, gl::int_, swizzleRg, true},
    {gl::r3g3b2, gl::r3g3b2, gl::rgb, gl::ub332, swizzleRgb, false},
    {gl::rgb4, gl::rgb4, gl::rgb, gl::unsignedByte, swizzleRgb, false},
    {gl::rgb5, gl::rgb5, gl::rgb, gl::unsignedByte, swizzleRgb, false},
    {gl::rgb565, gl::rgb565, gl::rgb, gl::us565, swizzleRgb, false},
    {gl::rgb8, gl::rgb8, gl::rgb, gl::unsignedByte, swizzleRgb, false},
    {gl::srgb8, gl::srgb8, gl::rgb, gl::unsignedByte, swizzleRgb, false},
    {gl::rgb8Snorm, gl::rgb8Snorm, gl::rgb, gl::byte, swizzleRgb, false},
    {gl::rgb16, gl::rgb16, gl::rgb, gl::unsignedShort, swizzleRgb, false},
    {gl::rgb16Snorm, gl::rgb16Snorm, gl::rgb, gl::short_, swizzleRgb, false},
    {gl::rgb16f, gl::rgb16f, gl::rgb, gl::halfFloat, swizzleRgb, false},
    {gl::rgb32f, gl::rgb32f, gl::rgb, gl::float_, swizzleRgb, false},
    {gl::r11fg11fb10f, gl::r11fg11fb10f, gl::rgb, gl::ui10f11f11fRev, swizzleRgb, false},
    {gl::rgb9e5, gl::rgb9e5, gl::rgb, gl::ui5999Rev, swizzleRgb, false},
    {gl::rgb8ui, gl::rgb8ui, gl::rgbInteger, gl::unsignedByte, swizzleRgb, true},
    {gl::rgb8i, gl::rgb8i, gl::rgbInteger, gl::byte, swizzleRgb, true},
    {gl::rgb16ui, gl::rgb16ui, gl::rgbInteger, gl::unsignedShort, swizzleRgb, true},
    {gl::rgb16i, gl::rgb16i, gl::rgbInteger, gl::short_, swizzleRgb, true},
    {gl::rgb32ui, gl::rgb32ui, gl::rgbInteger, gl::unsignedInt, swizzleRgb, true},
    {gl::rgb32i, gl::rgb32i, gl::rgbInteger, gl::int_, swizzleRgb, true},
    {gl::rgba4, gl::rgba4, gl::rgba, gl::us4444, swizzleRgba, false},
    {gl::rgb5a1, gl::rgb5a1, gl::rgba, gl::us5551, swizzleRgba, false},
    {gl::rgba8, gl::rgba8, gl::rgba, gl::unsignedByte, swizzleRgba, false},
    {gl::srgb8Alpha8, gl::srgb8Alpha8, gl::rgba, gl::unsignedByte, swizzleRgba, false},
    {gl::rgba8Snorm, gl::rgba8Snorm, gl::rgba, gl::byte, swizzleRgba, false},
    {gl::rgb10a2, gl::rgb10a2, gl::rgba, gl::ui2101010Rev, swizzleRgba, false},
    {gl::rgba16, gl::rgba16, gl::rgba, gl::unsignedShort, swizzleRgba, false},
    {gl::rgba16Snorm, gl::rgba16Snorm, gl::rgba, gl::short_, swizzleRgba, false},
    {gl::rgba16f, gl::rgba16f, gl::rgba, gl::halfFloat, swizzleRgba, false},
    {gl::rgba32f, gl::rgba32f, gl::rgba, gl::float_, swizzleRgba, false},
    {gl::rgba8ui, gl::rgba8ui, gl::rgbaInteger, gl::unsignedByte, swizzleRgba, true},
    {gl::rgba8i, gl::rgba8i, gl::rgbaInteger, gl::byte, swizzleRgba, true},
    {gl::rgba16ui, gl::rgba16ui, gl::rgbaInteger, gl::unsignedShort, swizzleRgba, true},
    {gl::rgba16i, gl::rgba16i, gl::rgbaInteger, gl::short_, swizzleRgba, true},
    {gl::rgba32ui, gl::rgba32ui, gl::rgbaInteger, gl::unsignedInt, swizzleRgba, true},
    {gl::rgba32i, gl::rgba32i, gl::rgbaInteger, gl::int_, swizzleRgba, true},
    {gl::rgb10a2ui, gl::rgb10a2ui, gl::rgbaInteger, gl::ui2101010Rev, swizzleRgba, true},
    // Legacy luminance and alpha formats.
    {gl::luminance8, gl::r8, gl::red, gl::unsignedByte, swizzleLuminance, false},
    {gl::luminance16, gl::r16, gl::red, gl::unsignedShort, swizzleLuminance, false},
    {gl::alpha8, gl::r8, gl::red, gl::unsignedByte, swizzleAlpha, false},
    {gl::alpha16, gl::r16, gl::red, gl::unsignedShort, swizzleAlpha, false},
    {gl::luminance8Alpha8, gl::rg8, gl::rg, gl::unsignedByte, swizzleLuminanceAlpha, false},
    {gl::luminance16Alpha16, gl::rg16, gl::rg, gl::unsignedShort, swizzleLuminanceAlpha, false},
    // Unsized base formats, as some writers put them in KTX files: 8 bits per channel.
    {gl::red, gl::r8, gl::red, gl::unsignedByte, swizzleR, false},
    {gl::rg, gl::rg8, gl::rg, gl::unsignedByte, swizzleRg, false},
    {gl::rgb, gl::rgb8, gl::rgb, gl::unsignedByte, swizzleRgb, false},
    {gl::rgba, gl::rgba8, gl::rgba, gl::unsignedByte, swizzleRgba, false},
    {gl::luminance, gl::r8, gl::red, gl::unsignedByte, swizzleLuminance, false},
    {gl::alpha, gl::r8, gl::red, gl::unsignedByte, swizzleAlpha, false},
    {gl::luminanceAlpha, gl::rg8, gl::rg, gl::unsignedByte, swizzleLuminanceAlpha, false},
};

bool isUnsized(uint32_t fileFormat) {
    switch (fileFormat) {
    case gl::red:
    case gl::rg:
    case gl::rgb:
    case gl::rgba:
    case gl::luminance:
    case gl::alpha:
    case gl::luminanceAlpha: return true;
    default: return false;
    }
}

const InternalFormat* findInternal(uint32_t fileFormat) {
    for (const auto& entry : internalFormats)
        if (entry.fileFormat == fileFormat) return &entry;
    return nullptr;
}

struct CompressedFormat {
    uint32_t fileFormat;
    uint32_t glFormat;
    uint32_t blockBytes;
    Swizzle swizzle;
    Flip flip;
};

constexpr CompressedFormat compressedFormats[] = {
    {s3tc::rgbDxt1, s3tc::rgbDxt1, 8, swizzleRgb, Flip::bc1},
    {s3tc::rgbaDxt1, s3tc::rgbaDxt1, 8, swizzleRgba, Flip::bc1},
    {s3tc::rgbaDxt3, s3tc::rgbaDxt3, 16, swizzleRgba, Flip::bc2},
    {s3tc::rgbaDxt5, s3tc::rgbaDxt5, 16, swizzleRgba, Flip::bc3},
    {s3tc::srgbDxt1, s3tc::srgbDxt1, 8, swizzleRgb, Flip::bc1},
    {s3tc::srgbAlphaDxt1, s3tc::srgbAlphaDxt1, 8, swizzleRgba, Flip::bc1},
    {s3tc::srgbAlphaDxt3, s3tc::srgbAlphaDxt3, 16, swizzleRgba, Flip::bc2},
    {s3tc::srgbAlphaDxt5, s3tc::srgbAlphaDxt5, 16, swizzleRgba, Flip::bc3},
    {gl::redRgtc1, gl::redRgtc1, 8, swizzleR, Flip::bc4},
    {gl::signedRedRgtc1, gl::signedRedRgtc1, 8, swizzleR, Flip::bc4},
    {gl::rgRgtc2, gl::rgRgtc2, 16, swizzleRg, Flip::bc5},
    {gl::signedRgRgtc2, gl::signedRgRgtc2, 16, swizzleRg, Flip::bc5},
    {gl::luminanceLatc1, gl::redRgtc1, 8, swizzleLuminance, Flip::bc4},
    {gl::luminanceAlphaLatc2, gl::rgRgtc2, 16, swizzleLuminanceAlpha, Flip::bc5},
    {gl::rgbaBptc, gl::rgbaBptc, 16, swizzleRgba, Flip::none},
    {gl::srgbAlphaBptc, gl::srgbAlphaBptc, 16, swizzleRgba, Flip::none},
    {gl::rgbBptcSignedFloat, gl::rgbBptcSignedFloat, 16, swizzleRgb, Flip::none},
    {gl::rgbBptcUnsignedFloat, gl::rgbBptcUnsignedFloat, 16, swizzleRgb, Flip::none},
};

const CompressedFormat* findCompressed(uint32_t fileFormat) {
    for (const auto& entry : compressedFormats)
        if (entry.fileFormat == fileFormat) return &entry;
    return nullptr;
}

struct ClientFormat {
    uint32_t components = 0;
    bool integer = false;
    uint32_t glFormat = 0; // legacy luminance/alpha formats become red / red-green
};

std::optional<ClientFormat> clientFormat(uint32_t format) {
    switch (format) {
    case gl::red: return ClientFormat{1, false, format};
    case gl::rg: return ClientFormat{2, false, format};
    case gl::rgb:
    case gl::bgr: return ClientFormat{3, false, format};
    case gl::rgba:
    case gl::bgra: return ClientFormat{4, false, format};
    case gl::redInteger: return ClientFormat{1, true, format};
    case gl::rgInteger: return ClientFormat{2, true, format};
    case gl::rgbInteger:
    case gl::bgrInteger: return ClientFormat{3, true, format};
    case gl::rgbaInteger:
    case gl::bgraInteger: return ClientFormat{4, true, format};
    case gl::luminance:
    case gl::alpha: return ClientFormat{1, false, gl::red};
    case gl::luminanceAlpha: return ClientFormat{2, false, gl::rg};
    default: return std::nullopt;
    }
}

struct ClientType {
    uint32_t size = 0;            // bytes of one component, or of one packed texel
    uint32_t packedComponents = 0; // 0 for one value per component
    bool floating = false;        // not usable with integer formats
};

std::optional<ClientType> clientType(uint32_t type) {
    switch (type) {
    case gl::byte:
    case gl::unsignedByte: return ClientType{1, 0, false};
    case gl::short_:
    case gl::unsignedShort: return ClientType{2, 0, false};
    case gl::int_:
    case gl::unsignedInt: return ClientType{4, 0, false};
    case gl::halfFloat: return ClientType{2, 0, true};
    case gl::float_: return ClientType{4, 0, true};
    case gl::ub332:
    case gl::ub233Rev: return ClientType{1, 3, false};
    case gl::us565:
    case gl::us565Rev: return ClientType{2, 3, false};
    case gl::us4444:
    case gl::us4444Rev:
    case gl::us5551:
    case gl::us1555Rev: return ClientType{2, 4, false};
    case gl::ui8888:
    case gl::ui8888Rev:
    case gl::ui1010102:
    case gl::ui2101010Rev: return ClientType{4, 4, false};
    case gl::ui10f11f11fRev:
    case gl::ui5999Rev: return ClientType{4, 3, true};
    default: return std::nullopt;
    }
}

// Uncompressed data of `fileInternal` stored as `format`/`type` in the file.
Format uncompressed(uint32_t fileInternal, uint32_t format, uint32_t type,
                    const std::optional<Swizzle>& swizzleOverride = std::nullopt) {
    const InternalFormat* internal = findInternal(fileInternal);
    if (!internal) fail("unsupported internal format");
    const auto client = clientFormat(format);
    const auto layout = clientType(type);
    if (!client || !layout) fail("unsupported pixel format or type");
    if (layout->packedComponents != 0 && layout->packedComponents != client->components)
        fail("packed pixel type does not match the pixel format");
    if (client->integer != internal->integer || (client->integer && layout->floating))
        fail("pixel format does not match the internal format");
    // Unsized base formats stand for 8 bits per channel only.
    if (isUnsized(fileInternal) && type != gl::unsignedByte)
        fail("unsized internal format with a type other than unsigned byte");

    Format result;
    result.internalFormat = internal->glFormat;
    result.externalFormat = client->glFormat;
    result.type = type;
    result.blockBytes = layout->packedComponents ? layout->size : layout->size * client->components;
    result.swizzle = swizzleOverride.value_or(internal->swizzle);
    result.flip = Flip::rows;
    result.swapUnit = layout->size;
    return result;
}

Format compressed(uint32_t fileInternal, const std::optional<Swizzle>& swizzleOverride = std::nullopt) {
    const CompressedFormat* entry = findCompressed(fileInternal);
    if (!entry) fail("unsupported compressed format");
    Format result;
    result.internalFormat = entry->glFormat;
    result.blockWidth = 4;
    result.blockHeight = 4;
    result.blockBytes = entry->blockBytes;
    result.swizzle = swizzleOverride.value_or(entry->swizzle);
    result.flip = entry->flip;
    result.compressed = true;
    return result;
}

// ---------------------------------------------------------------------------
// Shape of the texture and the layout of its images.

struct Shape {
    uint32_t target = 0;
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t layers = 1, faces = 1, levels = 1;
};

struct Layout {
    uint64_t blocksWide = 0, blocksHigh = 0, depth = 0;
    uint64_t rowBytes = 0; // tightly packed
    uint64_t size() const { return mul(mul(rowBytes, blocksHigh), depth); }
};

Layout levelLayout(const Shape& shape, const Format& format, int32_t level) {
    Layout layout;
    const uint64_t w = levelExtent(shape.width, level);
    const uint64_t h = levelExtent(shape.height, level);
    layout.blocksWide = (w + format.blockWidth - 1) / format.blockWidth;
    layout.blocksHigh = (h + format.blockHeight - 1) / format.blockHeight;
    layout.depth = shape.target == gl::texture3D ? levelExtent(shape.depth, level) : 1;
    layout.rowBytes = mul(layout.blocksWide, format.blockBytes);
    return layout;
}

uint32_t chainExtent(const Shape& shape) {
    uint32_t largest = std::max(shape.width, shape.height);
    if (shape.target == gl::texture3D) largest = std::max(largest, shape.depth);
    return largest;
}

// Checks the shape against the context's limits and the format's rules.
void checkShape(const Shape& shape, const Format& format, const TextureLimits& limits) {
    if (shape.width == 0 || shape.height == 0 || shape.depth == 0) fail("zero texture dimension");
    constexpr auto int32Max = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    if (shape.width > int32Max || shape.height > int32Max || shape.depth > int32Max || shape.layers > int32Max)
        fail("texture dimension out of range");
    switch (shape.target) {
    case gl::texture1D:
    case gl::texture1DArray:
        if (shape.width > limits.maxSize) fail("width exceeds the maximum texture size");
        break;
    case gl::texture2D:
    case gl::texture2DArray:
        if (shape.width > limits.maxSize || shape.height > limits.maxSize)
            fail("size exceeds the maximum texture size");
        break;
    case gl::texture3D:
        if (shape.width > limits.max3DSize || shape.height > limits.max3DSize || shape.depth > limits.max3DSize)
            fail("size exceeds the maximum 3D texture size");
        break;
    case gl::textureCubeMap:
    case gl::textureCubeMapArray:
        if (shape.width != shape.height) fail("cube map faces are not square");
        if (shape.width > limits.maxCubeSize) fail("size exceeds the maximum cube map size");
        break;
    default: fail("unsupported texture target");
    }
    if (shape.layers > 1) {
        // Cube-map arrays count six layers per cube; divide instead of multiplying.
        const uint32_t maxLayers = shape.faces == 6 ? limits.maxArrayLayers / 6 : limits.maxArrayLayers;
        if (shape.layers > maxLayers) fail("array size exceeds the maximum array layers");
    }
    if (shape.levels > fullChain(chainExtent(shape))) fail("more mip levels than the dimensions allow");
    if (format.compressed && (shape.target == gl::texture1D || shape.target == gl::texture1DArray ||
                              shape.target == gl::texture3D))
        fail("block-compressed data is only supported for 2D, array and cube map textures");
}

// Total tightly packed size of all images; must not exceed `available`.
uint64_t totalSize(const Shape& shape, const Format& format) {
    uint64_t perLayerFace = 0;
    for (uint32_t level = 0; level < shape.levels; ++level)
        perLayerFace = add(perLayerFace, levelLayout(shape, format, static_cast<int32_t>(level)).size());
    return mul(mul(perLayerFace, shape.faces), shape.layers);
}

TextureFile makeResult(TextureContainer container, const Shape& shape, const Format& format) {
    TextureFile file;
    file.container = container;
    file.target = shape.target;
    file.internalFormat = format.internalFormat;
    file.externalFormat = format.externalFormat;
    file.type = format.type;
    file.swizzle = format.swizzle;
    file.compressed = format.compressed;
    file.blockWidth = format.blockWidth;
    file.blockHeight = format.blockHeight;
    file.blockBytes = format.blockBytes;
    file.width = static_cast<int32_t>(shape.width);
    file.height = static_cast<int32_t>(shape.height);
    file.depth = static_cast<int32_t>(shape.depth);
    file.layers = static_cast<int32_t>(shape.layers);
    file.faces = static_cast<int32_t>(shape.faces);
    file.levels = static_cast<int32_t>(shape.levels);

    // Lay the images out layer, face, level; the caller has checked that the
    // total fits the input, so this allocation is bounded by the file size.
    const uint64_t total = totalSize(shape, format);
    file.data.resize(static_cast<std::size_t>(total));
    file.images.reserve(static_cast<std::size_t>(shape.layers) * shape.faces * shape.levels);
    std::size_t offset = 0;
    for (uint32_t layer = 0; layer < shape.layers; ++layer)
        for (uint32_t face = 0; face < shape.faces; ++face)
            for (uint32_t level = 0; level < shape.levels; ++level) {
                const auto size =
                    static_cast<std::size_t>(levelLayout(shape, format, static_cast<int32_t>(level)).size());
                file.images.push_back({offset, size});
                offset += size;
            }
    return file;
}

// ---------------------------------------------------------------------------
// Vertical flip.

// Reverses the first `rows` of the four rows of 2-bit indices of a BC1 colour block.
void flipBc1Block(unsigned char* block, uint32_t rows) {
    unsigned char indices[4];
    std::memcpy(indices, block + 4, 4);
    for (uint32_t r = 0; r < rows; ++r) block[4 + r] = indices[rows - 1 - r];
}

// BC2 explicit alpha: four rows of 16 bits.
void flipBc2AlphaBlock(unsigned char* block, uint32_t rows) {
    unsigned char alphaRows[8];
    std::memcpy(alphaRows, block, 8);
    for (uint32_t r = 0; r < rows; ++r) std::memcpy(block + 2 * r, alphaRows + 2 * (rows - 1 - r), 2);
}

// BC4 (and the BC3 alpha half): two end points, then 48 bits holding four rows of 12 bits.
void flipBc4Block(unsigned char* block, uint32_t rows) {
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    uint64_t flippedBits = 0;
    for (uint32_t r = 0; r < 4; ++r) {
        const uint32_t source = r < rows ? rows - 1 - r : r;
        flippedBits |= ((bits >> (12 * source)) & 0xFFFu) << (12 * r);
    }
    for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<unsigned char>(flippedBits >> (8 * i));
}

void flipBlock(Flip flip, unsigned char* block, uint32_t rows) {
    switch (flip) {
    case Flip::bc1: flipBc1Block(block, rows); break;
    case Flip::bc2:
        flipBc2AlphaBlock(block, rows);
        flipBc1Block(block + 8, rows);
        break;
    case Flip::bc3:
        flipBc4Block(block, rows);
        flipBc1Block(block + 8, rows);
        break;
    case Flip::bc4: flipBc4Block(block, rows); break;
    case Flip::bc5:
        flipBc4Block(block, rows);
        flipBc4Block(block + 8, rows);
        break;
    case Flip::rows:
    case Flip::none: break;
    }
}

// Rows of blocks can be reordered losslessly when every level either fits in
// one row of blocks or fills its blocks completely.
bool canFlip(const Shape& shape, const Format& format) {
    if (format.flip == Flip::none) return false;
    if (format.blockHeight == 1) return true;
    for (uint32_t level = 0; level < shape.levels; ++level) {
        const uint32_t h = levelExtent(shape.height, static_cast<int32_t>(level));
        if (h > format.blockHeight && h % format.blockHeight != 0) return false;
    }
    return true;
}

void flipImage(unsigned char* data, const Layout& layout, uint32_t texelRows, const Format& format) {
    const auto rowBytes = static_cast<std::size_t>(layout.rowBytes);
    const auto rows = static_cast<std::size_t>(layout.blocksHigh);
    for (std::size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(data + top * rowBytes, data + (top + 1) * rowBytes, data + bottom * rowBytes);
    if (format.flip == Flip::rows) return;
    const uint32_t rowsInBlock = std::min(texelRows, format.blockHeight);
    const std::size_t blocks = rows * static_cast<std::size_t>(layout.blocksWide);
    for (std::size_t i = 0; i < blocks; ++i) flipBlock(format.flip, data + i * format.blockBytes, rowsInBlock);
}

void flipAll(TextureFile& file, const Shape& shape, const Format& format) {
    const bool flatImages = shape.target == gl::texture2D || shape.target == gl::texture2DArray;
    if (!flatImages || !canFlip(shape, format)) return;
    for (uint32_t layer = 0; layer < shape.layers; ++layer)
        for (uint32_t level = 0; level < shape.levels; ++level) {
            const auto lvl = static_cast<int32_t>(level);
            const auto& image = file.image(static_cast<int32_t>(layer), 0, lvl);
            flipImage(file.data.data() + image.offset, levelLayout(shape, format, lvl),
                      levelExtent(shape.height, lvl), format);
        }
    file.flipped = true;
}

void swapBytes(unsigned char* data, std::size_t size, uint32_t unit) {
    if (unit == 2)
        for (std::size_t i = 0; i + 1 < size; i += 2) std::swap(data[i], data[i + 1]);
    else if (unit == 4)
        for (std::size_t i = 0; i + 3 < size; i += 4) {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
}

// ---------------------------------------------------------------------------
// DDS

constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24;
}

namespace dds {
constexpr std::size_t headerEnd = 128;    // magic + 124-byte header
constexpr std::size_t dx10HeaderEnd = 148;
constexpr uint32_t flagDepth = 0x800000;  // DDSD_DEPTH
constexpr uint32_t pfAlphaPixels = 0x1, pfAlpha = 0x2, pfFourCC = 0x4, pfRgb = 0x40;
constexpr uint32_t pfLuminance = 0x20000, pfBumpDuDv = 0x80000;
constexpr uint32_t caps2Cube = 0x200, caps2AllFaces = 0xFC00, caps2Volume = 0x200000;
constexpr uint32_t miscCube = 0x4;
constexpr uint32_t dimension1D = 2, dimension2D = 3, dimension3D = 4;
} // namespace dds

Format ddsDxgiFormat(uint32_t dxgi) {
    using namespace gl;
    switch (dxgi) {
    case 2: return uncompressed(rgba32f, rgba, float_);
    case 3: return uncompressed(rgba32ui, rgbaInteger, unsignedInt);
    case 4: return uncompressed(rgba32i, rgbaInteger, int_);
    case 6: return uncompressed(rgb32f, rgb, float_);
    case 7: return uncompressed(rgb32ui, rgbInteger, unsignedInt);
    case 8: return uncompressed(rgb32i, rgbInteger, int_);
    case 10: return uncompressed(rgba16f, rgba, halfFloat);
    case 11: return uncompressed(rgba16, rgba, unsignedShort);
    case 12: return uncompressed(rgba16ui, rgbaInteger, unsignedShort);
    case 13: return uncompressed(rgba16Snorm, rgba, short_);
    case 14: return uncompressed(rgba16i, rgbaInteger, short_);
    case 16: return uncompressed(rg32f, rg, float_);
    case 17: return uncompressed(rg32ui, rgInteger, unsignedInt);
    case 18: return uncompressed(rg32i, rgInteger, int_);
    case 24: return uncompressed(rgb10a2, rgba, ui2101010Rev);
    case 25: return uncompressed(rgb10a2ui, rgbaInteger, ui2101010Rev);
    case 26: return uncompressed(r11fg11fb10f, rgb, ui10f11f11fRev);
    case 28: return uncompressed(rgba8, rgba, unsignedByte);
    case 29: return uncompressed(srgb8Alpha8, rgba, unsignedByte);
    case 30: return uncompressed(rgba8ui, rgbaInteger, unsignedByte);
    case 31: return uncompressed(rgba8Snorm, rgba, byte);
    case 32: return uncompressed(rgba8i, rgbaInteger, byte);
    case 34: return uncompressed(rg16f, rg, halfFloat);
    case 35: return uncompressed(rg16, rg, unsignedShort);
    case 36: return uncompressed(rg16ui, rgInteger, unsignedShort);
    case 37: return uncompressed(rg16Snorm, rg, short_);
    case 38: return uncompressed(rg16i, rgInteger, short_);
    case 41: return uncompressed(r32f, red, float_);
    case 42: return uncompressed(r32ui, redInteger, unsignedInt);
    case 43: return uncompressed(r32i, redInteger, int_);
    case 49: return uncompressed(rg8, rg, unsignedByte);
    case 50: return uncompressed(rg8ui, rgInteger, unsignedByte);
    case 51: return uncompressed(rg8Snorm, rg, byte);
    case 52: return uncompressed(rg8i, rgInteger, byte);
    case 54: return uncompressed(r16f, red, halfFloat);
    case 56: return uncompressed(r16, red, unsignedShort);
    case 57: return uncompressed(r16ui, redInteger, unsignedShort);
    case 58: return uncompressed(r16Snorm, red, short_);
    case 59: return uncompressed(r16i, redInteger, short_);
    case 61: return uncompressed(r8, red, unsignedByte);
    case 62: return uncompressed(r8ui, redInteger, unsignedByte);
    case 63: return uncompressed(r8Snorm, red, byte);
    case 64: return uncompressed(r8i, redInteger, byte);
    case 65: return uncompressed(alpha8, red, unsignedByte);
    case 67: return uncompressed(rgb9e5, rgb, ui5999Rev);
    case 71: return compressed(s3tc::rgbaDxt1);
    case 72: return compressed(s3tc::srgbAlphaDxt1);
    case 74: return compressed(s3tc::rgbaDxt3);
    case 75: return compressed(s3tc::srgbAlphaDxt3);
    case 77: return compressed(s3tc::rgbaDxt5);
    case 78: return compressed(s3tc::srgbAlphaDxt5);
    case 80: return compressed(redRgtc1);
    case 81: return compressed(signedRedRgtc1);
    case 83: return compressed(rgRgtc2);
    case 84: return compressed(signedRgRgtc2);
    case 85: return uncompressed(rgb565, rgb, us565);
    case 86: return uncompressed(rgb5a1, bgra, us1555Rev);
    case 87: return uncompressed(rgba8, bgra, unsignedByte);
    case 88: return uncompressed(rgb8, bgra, unsignedByte);
    case 91: return uncompressed(srgb8Alpha8, bgra, unsignedByte);
    case 93: return uncompressed(srgb8, bgra, unsignedByte);
    case 95: return compressed(rgbBptcUnsignedFloat);
    case 96: return compressed(rgbBptcSignedFloat);
    case 98: return compressed(rgbaBptc);
    case 99: return compressed(srgbAlphaBptc);
    case 115: return uncompressed(rgba4, bgra, us4444Rev);
    default: fail("unsupported DXGI format");
    }
}

Format ddsFourCCFormat(uint32_t code) {
    using namespace gl;
    switch (code) {
    case fourCC('D', 'X', 'T', '1'): return compressed(s3tc::rgbaDxt1);
    case fourCC('D', 'X', 'T', '2'):
    case fourCC('D', 'X', 'T', '3'): return compressed(s3tc::rgbaDxt3);
    case fourCC('D', 'X', 'T', '4'):
    case fourCC('D', 'X', 'T', '5'): return compressed(s3tc::rgbaDxt5);
    case fourCC('R', 'X', 'G', 'B'): return compressed(s3tc::rgbaDxt5, swizzleRxgb);
    case fourCC('A', 'T', 'I', '1'):
    case fourCC('B', 'C', '4', 'U'): return compressed(redRgtc1);
    case fourCC('B', 'C', '4', 'S'): return compressed(signedRedRgtc1);
    case fourCC('A', 'T', 'I', '2'):
    case fourCC('B', 'C', '5', 'U'): return compressed(rgRgtc2);
    case fourCC('B', 'C', '5', 'S'): return compressed(signedRgRgtc2);
    // Direct3D 9 format numbers stored in the FourCC field.
    case 36: return uncompressed(rgba16, rgba, unsignedShort);
    case 110: return uncompressed(rgba16Snorm, rgba, short_);
    case 111: return uncompressed(r16f, red, halfFloat);
    case 112: return uncompressed(rg16f, rg, halfFloat);
    case 113: return uncompressed(rgba16f, rgba, halfFloat);
    case 114: return uncompressed(r32f, red, float_);
    case 115: return uncompressed(rg32f, rg, float_);
    case 116: return uncompressed(rgba32f, rgba, float_);
    default: fail("unsupported DDS FourCC");
    }
}

struct PixelMasks {
    uint32_t flags, bits, r, g, b, a;
};

Format ddsMaskFormat(const PixelMasks& pf) {
    using namespace gl;
    const uint32_t a = (pf.flags & (dds::pfAlphaPixels | dds::pfAlpha)) ? pf.a : 0;
    const auto is = [&](uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t alphaMask) {
        return pf.bits == bits && pf.r == r && pf.g == g && pf.b == b && a == alphaMask;
    };
    if (pf.flags & dds::pfLuminance) {
        if (is(8, 0xFF, pf.g, pf.b, 0)) return uncompressed(luminance8, red, unsignedByte);
        if (is(16, 0xFFFF, pf.g, pf.b, 0)) return uncompressed(luminance16, red, unsignedShort);
        if (is(16, 0xFF, pf.g, pf.b, 0xFF00)) return uncompressed(luminance8Alpha8, rg, unsignedByte);
        fail("unsupported DDS luminance layout");
    }
    if (pf.flags & dds::pfBumpDuDv) {
        if (is(16, 0xFF, 0xFF00, 0, 0)) return uncompressed(rg8Snorm, rg, byte);
        if (is(32, 0xFFFF, 0xFFFF0000, 0, 0)) return uncompressed(rg16Snorm, rg, short_);
        if (pf.bits == 32 && pf.r == 0xFF && pf.g == 0xFF00 && pf.b == 0xFF0000 && pf.a == 0xFF000000)
            return uncompressed(rgba8Snorm, rgba, byte);
        fail("unsupported DDS bump-map layout");
    }
    if (pf.flags & dds::pfRgb) {
        if (is(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)) return uncompressed(rgba8, bgra, unsignedByte);
        if (is(32, 0xFF0000, 0xFF00, 0xFF, 0)) return uncompressed(rgb8, bgra, unsignedByte);
        if (is(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return uncompressed(rgba8, rgba, unsignedByte);
        if (is(32, 0xFF, 0xFF00, 0xFF0000, 0)) return uncompressed(rgb8, rgba, unsignedByte);
        if (is(32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000)) return uncompressed(rgb10a2, rgba, ui2101010Rev);
        if (is(32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)) return uncompressed(rgb10a2, bgra, ui2101010Rev);
        if (is(32, 0xFFFF, 0xFFFF0000, 0, 0)) return uncompressed(rg16, rg, unsignedShort);
        if (is(24, 0xFF0000, 0xFF00, 0xFF, 0)) return uncompressed(rgb8, bgr, unsignedByte);
        if (is(24, 0xFF, 0xFF00, 0xFF0000, 0)) return uncompressed(rgb8, rgb, unsignedByte);
        if (is(16, 0xF800, 0x7E0, 0x1F, 0)) return uncompressed(rgb565, rgb, us565);
        if (is(16, 0x7C00, 0x3E0, 0x1F, 0x8000)) return uncompressed(rgb5a1, bgra, us1555Rev);
        if (is(16, 0x7C00, 0x3E0, 0x1F, 0)) return uncompressed(rgb5, bgra, us1555Rev);
        if (is(16, 0xF00, 0xF0, 0xF, 0xF000)) return uncompressed(rgba4, bgra, us4444Rev);
        if (is(16, 0xF00, 0xF0, 0xF, 0)) return uncompressed(rgb4, bgra, us4444Rev);
        if (is(16, 0xFF, 0xFF00, 0, 0)) return uncompressed(rg8, rg, unsignedByte);
        if (is(16, 0xFFFF, 0, 0, 0)) return uncompressed(r16, red, unsignedShort);
        if (is(8, 0xE0, 0x1C, 0x3, 0)) return uncompressed(r3g3b2, rgb, ub332);
        if (is(8, 0xFF, 0, 0, 0)) return uncompressed(r8, red, unsignedByte);
        // Luminance written with the RGB flag and equal masks.
        if (is(8, 0xFF, 0xFF, 0xFF, 0)) return uncompressed(luminance8, red, unsignedByte);
        if (is(16, 0xFF, 0xFF, 0xFF, 0xFF00)) return uncompressed(luminance8Alpha8, rg, unsignedByte);
        fail("unsupported DDS RGB layout");
    }
    if (pf.flags & dds::pfAlpha) {
        if (pf.bits == 8 && pf.a == 0xFF) return uncompressed(alpha8, red, unsignedByte);
        fail("unsupported DDS alpha layout");
    }
    fail("DDS pixel format has no known kind");
}

TextureFile readDds(std::span<const unsigned char> input, const TextureLimits& limits) {
    const Bytes bytes(input, false);
    if (bytes.size() < dds::headerEnd) fail("DDS file shorter than its header");
    if (bytes.u32(4, "DDS header") != 124) fail("DDS header size is not 124");
    if (bytes.u32(76, "DDS pixel format") != 32) fail("DDS pixel format size is not 32");

    const uint32_t flags = bytes.u32(8, "DDS header");
    const uint32_t height = bytes.u32(12, "DDS header");
    const uint32_t width = bytes.u32(16, "DDS header");
    // 20: pitch or linear size, which writers fill inconsistently: never used.
    const uint32_t depth = bytes.u32(24, "DDS header");
    const uint32_t mipCount = bytes.u32(28, "DDS header");
    const PixelMasks pf{bytes.u32(80, "DDS pixel format"), bytes.u32(88, "DDS pixel format"),
                        bytes.u32(92, "DDS pixel format"), bytes.u32(96, "DDS pixel format"),
                        bytes.u32(100, "DDS pixel format"), bytes.u32(104, "DDS pixel format")};
    const uint32_t code = bytes.u32(84, "DDS pixel format");
    const uint32_t caps2 = bytes.u32(112, "DDS header");

    if (width == 0 || height == 0) fail("DDS width or height is zero");
    if ((caps2 & dds::caps2Cube) && (caps2 & dds::caps2AllFaces) != dds::caps2AllFaces)
        fail("DDS cube map without all six faces");
    if ((caps2 & dds::caps2Cube) && (caps2 & dds::caps2Volume)) fail("DDS texture is both cube map and volume");
    const bool volumeFlag = (flags & dds::flagDepth) || (caps2 & dds::caps2Volume);

    Shape shape;
    shape.width = width;
    shape.height = height;
    shape.levels = mipCount == 0 ? 1 : mipCount;
    if (shape.levels > 32) fail("more mip levels than the dimensions allow");
    Format format;
    std::size_t dataStart = dds::headerEnd;

    if ((pf.flags & dds::pfFourCC) && code == fourCC('D', 'X', '1', '0')) {
        if (bytes.size() < dds::dx10HeaderEnd) fail("DDS file shorter than its DX10 header");
        dataStart = dds::dx10HeaderEnd;
        format = ddsDxgiFormat(bytes.u32(128, "DX10 header"));
        const uint32_t dimension = bytes.u32(132, "DX10 header");
        const uint32_t misc = bytes.u32(136, "DX10 header");
        const uint32_t arraySize = bytes.u32(140, "DX10 header");
        if (arraySize == 0) fail("DDS array size is zero");
        const bool cube = (misc & dds::miscCube) || (caps2 & dds::caps2Cube);
        shape.layers = arraySize;
        switch (dimension) {
        case dds::dimension1D:
            if (height != 1) fail("DDS 1D texture with a height other than 1");
            if (cube) fail("DDS 1D texture marked as cube map");
            shape.target = arraySize > 1 ? gl::texture1DArray : gl::texture1D;
            break;
        case dds::dimension2D:
            if (cube) {
                shape.faces = 6;
                shape.target = arraySize > 1 ? gl::textureCubeMapArray : gl::textureCubeMap;
            } else {
                shape.target = arraySize > 1 ? gl::texture2DArray : gl::texture2D;
            }
            break;
        case dds::dimension3D:
            if (cube) fail("DDS 3D texture marked as cube map");
            if (!volumeFlag) fail("DDS 3D texture without the volume flag");
            if (arraySize != 1) fail("DDS 3D texture with an array size other than 1");
            shape.target = gl::texture3D;
            shape.depth = depth;
            break;
        default: fail("unsupported DDS resource dimension");
        }
    } else {
        format = (pf.flags & dds::pfFourCC) ? ddsFourCCFormat(code) : ddsMaskFormat(pf);
        if (caps2 & dds::caps2Cube) {
            shape.faces = 6;
            shape.target = gl::textureCubeMap;
        } else if (caps2 & dds::caps2Volume) {
            shape.target = gl::texture3D;
            shape.depth = depth;
        } else {
            shape.target = gl::texture2D;
        }
    }

    checkShape(shape, format, limits);
    if (totalSize(shape, format) > bytes.size() - dataStart) fail("DDS file shorter than its image data");

    TextureFile file = makeResult(TextureContainer::dds, shape, format);
    // The file stores the images in the same order, tightly packed.
    std::memcpy(file.data.data(), bytes.at(dataStart), file.data.size());
    flipAll(file, shape, format);
    return file;
}

// ---------------------------------------------------------------------------
// KTX 1

namespace ktx {
constexpr unsigned char identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
constexpr std::size_t headerEnd = 64;
constexpr uint32_t endianness = 0x04030201;
constexpr uint32_t maxLevels = 32;
} // namespace ktx

Format ktxFormat(uint32_t glType, uint32_t glFormat, uint32_t glInternalFormat) {
    if (findCompressed(glInternalFormat)) {
        if (glType != 0 || glFormat != 0) fail("KTX compressed data with a glType or glFormat");
        return compressed(glInternalFormat);
    }
    if ((glType == 0) != (glFormat == 0)) fail("KTX glType and glFormat are not both zero or both set");
    if (glType == 0) {
        // Some writers leave both zero for uncompressed data: take the layout
        // that matches the internal format exactly.
        const InternalFormat* internal = findInternal(glInternalFormat);
        if (!internal) fail("unsupported internal format");
        return uncompressed(glInternalFormat, internal->naturalFormat, internal->naturalType);
    }
    return uncompressed(glInternalFormat, glFormat, glType);
}

TextureFile readKtx(std::span<const unsigned char> input, const TextureLimits& limits) {
    if (input.size() < ktx::headerEnd) fail("KTX file shorter than its header");
    const uint32_t endianness = Bytes(input, false).u32(12, "KTX header");
    if (endianness != ktx::endianness && endianness != __builtin_bswap32(ktx::endianness))
        fail("KTX endianness field is invalid");
    const bool fileLittleEndian = endianness == ktx::endianness;
    const Bytes bytes(input, !fileLittleEndian);
    // Pixel data is in the writer's byte order; bring it to ours.
    const bool swapData = fileLittleEndian != (std::endian::native == std::endian::little);

    const uint32_t glType = bytes.u32(16, "KTX header");
    const uint32_t glTypeSize = bytes.u32(20, "KTX header");
    const uint32_t glFormat = bytes.u32(24, "KTX header");
    const uint32_t glInternalFormat = bytes.u32(28, "KTX header");
    // 32: glBaseInternalFormat, implied by the internal format.
    const uint32_t width = bytes.u32(36, "KTX header");
    const uint32_t height = bytes.u32(40, "KTX header");
    const uint32_t depth = bytes.u32(44, "KTX header");
    const uint32_t arrayElements = bytes.u32(48, "KTX header");
    const uint32_t faceCount = bytes.u32(52, "KTX header");
    const uint32_t levelCount = bytes.u32(56, "KTX header");
    const uint32_t keyValueBytes = bytes.u32(60, "KTX header");

    // Writers disagree on glTypeSize for byte data (1 or 4); the element size
    // used for byte swapping comes from glType instead.
    if (glTypeSize != 1 && glTypeSize != 2 && glTypeSize != 4) fail("KTX glTypeSize is not 1, 2 or 4");
    const Format format = ktxFormat(glType, glFormat, glInternalFormat);

    if (width == 0) fail("KTX width is zero");
    if (depth > 0 && height == 0) fail("KTX depth without height");
    if (faceCount != 0 && faceCount != 1 && faceCount != 6) fail("KTX face count is not 1 or 6");
    if (levelCount > ktx::maxLevels) fail("KTX level count above 32");

    Shape shape;
    shape.width = width;
    shape.height = std::max(height, 1u);
    // A depth of 1 is a 2D texture written by a tool that counts it as a slice.
    const bool volume = depth > 1;
    const bool cube = faceCount == 6;
    if (cube && (height == 0 || volume)) fail("KTX cube map that is not 2D");
    if (volume && arrayElements > 0) fail("KTX array of 3D textures");
    shape.layers = std::max(arrayElements, 1u);
    shape.faces = cube ? 6 : 1;
    // Zero levels asks the reader to generate a chain: the file holds level 0.
    shape.levels = std::max(levelCount, 1u);
    if (volume) {
        shape.target = gl::texture3D;
        shape.depth = depth;
    } else if (cube) {
        shape.target = arrayElements > 1 ? gl::textureCubeMapArray : gl::textureCubeMap;
    } else if (height == 0) {
        shape.target = arrayElements > 1 ? gl::texture1DArray : gl::texture1D;
    } else {
        shape.target = arrayElements > 1 ? gl::texture2DArray : gl::texture2D;
    }
    checkShape(shape, format, limits);

    // Key/value data: skipped, but every entry must lie inside its block.
    if (keyValueBytes > bytes.size() - ktx::headerEnd) fail("KTX key/value data runs past the end of the file");
    if (keyValueBytes % 4 != 0) fail("KTX key/value data size is not a multiple of 4");
    for (uint64_t entry = 0; entry < keyValueBytes;) {
        if (keyValueBytes - entry < 4) fail("KTX key/value entry runs past its block");
        const uint64_t entrySize = bytes.u32(static_cast<std::size_t>(ktx::headerEnd + entry), "KTX key/value data");
        const uint64_t next = alignUp4(add(add(entry, 4), entrySize));
        if (next > keyValueBytes) fail("KTX key/value entry runs past its block");
        entry = next;
    }
    const std::size_t dataStart = ktx::headerEnd + keyValueBytes;

    // Every image needs at least its tightly packed bytes: refuse early what
    // cannot fit, before allocating anything.
    if (totalSize(shape, format) > bytes.size() - dataStart) fail("KTX file shorter than its image data");
    TextureFile file = makeResult(TextureContainer::ktx, shape, format);

    // In a cube map that is not an array, imageSize counts one face and every
    // face is padded; a cube array of one layer still has the array layout.
    const bool cubeFacesPadded = cube && arrayElements == 0;
    uint64_t offset = dataStart;
    for (uint32_t level = 0; level < shape.levels; ++level) {
        const auto lvl = static_cast<int32_t>(level);
        if (offset > bytes.size()) fail("KTX file ends inside the image data");
        const uint64_t imageSize = bytes.u32(static_cast<std::size_t>(offset), "KTX image size");
        offset += 4;

        const Layout layout = levelLayout(shape, format, lvl);
        const uint64_t images = cubeFacesPadded ? 1 : mul(shape.layers, shape.faces);
        const uint64_t rows = mul(layout.blocksHigh, layout.depth);
        // Rows are meant to be padded to 4 bytes; some writers pack them
        // tightly. imageSize has to match one of the two exactly.
        const uint64_t paddedRow = alignUp4(layout.rowBytes);
        uint64_t rowStride = 0;
        if (imageSize == mul(mul(paddedRow, rows), images))
            rowStride = paddedRow;
        else if (imageSize == mul(mul(layout.rowBytes, rows), images))
            rowStride = layout.rowBytes;
        else
            fail("KTX imageSize does not match the format and dimensions");
        const uint64_t strideOfImage = mul(rowStride, rows);

        for (uint32_t layer = 0; layer < shape.layers; ++layer)
            for (uint32_t face = 0; face < shape.faces; ++face) {
                if (strideOfImage > bytes.size() - std::min<uint64_t>(offset, bytes.size()))
                    fail("KTX image data runs past the end of the file");
                const auto& image = file.image(static_cast<int32_t>(layer), static_cast<int32_t>(face), lvl);
                unsigned char* out = file.data.data() + image.offset;
                const auto rowBytes = static_cast<std::size_t>(layout.rowBytes);
                for (uint64_t row = 0; row < rows; ++row)
                    std::memcpy(out + row * rowBytes, bytes.at(static_cast<std::size_t>(offset + row * rowStride)),
                                rowBytes);
                if (swapData && !format.compressed) swapBytes(out, image.size, format.swapUnit);
                offset += strideOfImage;
                if (cubeFacesPadded) offset = alignUp4(offset);
            }
        offset = alignUp4(offset);
    }
    flipAll(file, shape, format);
    return file;
}

} // namespace

const TextureFileImage& TextureFile::image(int32_t layer, int32_t face, int32_t level) const {
    if (layer < 0 || layer >= layers || face < 0 || face >= faces || level < 0 || level >= levels)
        throw std::out_of_range("TextureFile::image index out of range");
    return images[static_cast<std::size_t>((layer * faces + face) * levels + level)];
}

int32_t TextureFile::channelCount() const {
    return static_cast<int32_t>(std::count_if(swizzle.begin(), swizzle.end(), [](uint32_t component) {
        return component == gl::red || component == gl::green || component == gl::blue || component == gl::alpha;
    }));
}

TextureFile readTextureFile(std::span<const unsigned char> bytes, const TextureLimits& limits) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0) return readDds(bytes, limits);
    if (bytes.size() >= sizeof ktx::identifier &&
        std::memcmp(bytes.data(), ktx::identifier, sizeof ktx::identifier) == 0)
        return readKtx(bytes, limits);
    fail("not a DDS or KTX 1 file");
}

TextureFile readTextureFile(const std::string& path, const TextureLimits& limits) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) fail("not a regular file");
    const auto size = std::filesystem::file_size(path, error);
    if (error) fail("cannot read the file size");
    std::ifstream stream(path, std::ios::binary);
    if (!stream) fail("cannot open the file");
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (stream.gcount() != static_cast<std::streamsize>(bytes.size())) fail("cannot read the file");
    return readTextureFile(std::span<const unsigned char>(bytes), limits);
}

} // namespace quorvel
