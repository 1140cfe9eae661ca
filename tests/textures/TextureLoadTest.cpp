// loadTexture on a real context: the stb_image path and the DDS/KTX path.

#include "TextureSamples.hpp"

#include "gpu/Texture.hpp"
#include "gpu/TextureFile.hpp"

#include "support/GlTest.hpp"
#include "support/TestData.hpp"

#include <stb_dxt.h>
#include <stb_image_write.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

namespace quorvel {
namespace {

using namespace test;
using Rgba = std::array<unsigned char, 4>;
using Pixels = std::vector<unsigned char>;

GLint texParameter(GLenum target, GLenum name) {
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}

// Level `level` of the bound texture as RGBA8, rows bottom first as OpenGL keeps them.
Pixels readRgba(GLenum target, GLint level) {
    GLint width = 0, height = 0, depth = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_DEPTH, &depth);
    if (target == GL_TEXTURE_CUBE_MAP_ARRAY || target == GL_TEXTURE_CUBE_MAP) depth = std::max(depth, 1);
    Pixels pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                  static_cast<std::size_t>(depth) * 4);
    glGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Pixels concat(std::initializer_list<Rgba> texels) {
    Pixels out;
    for (const Rgba& texel : texels) out.insert(out.end(), texel.begin(), texel.end());
    return out;
}

std::string failureOf(const std::string& path, bool generateMipmaps = false) {
    try {
        loadTexture(path, generateMipmaps, false);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "loaded";
}

class TextureLoadTest : public GlTest {
protected:
    std::string write(const std::string& name, const Bytes& bytes) {
        writeFile(dir / name, bytes);
        return (dir / name).string();
    }
    std::string writePng(const std::string& name, int width, int height, int components, const Pixels& pixels) {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(stbi_write_png(path.c_str(), width, height, components, pixels.data(), width * components));
        return path;
    }
    TempDir dir;
};

// --- stb_image path ------------------------------------------------------------

TEST_F(TextureLoadTest, GreyPngBecomesRgbaWithOneChannelAndTheBottomRowFirst) {
    // Picture rows, top first: (10, 20), (30, 40).
    const std::string path = writePng("grey.png", 2, 2, 1, {10, 20, 30, 40});
    int32_t channels = 0;
    const Texture texture = loadTexture(path, false, false, &channels);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(texture.getTarget(), static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0),
              concat({{30, 30, 30, 255}, {40, 40, 40, 255}, {10, 10, 10, 255}, {20, 20, 20, 255}}));
}

TEST_F(TextureLoadTest, RgbaPngReportsFourChannelsAndFlipsItsRows) {
    const Pixels top = concat({{1, 2, 3, 4}, {5, 6, 7, 8}});
    const Pixels middle = concat({{9, 10, 11, 12}, {13, 14, 15, 16}});
    const Pixels bottom = concat({{17, 18, 19, 20}, {21, 22, 23, 24}});
    Pixels picture = top;
    picture.insert(picture.end(), middle.begin(), middle.end());
    picture.insert(picture.end(), bottom.begin(), bottom.end());
    int32_t channels = 0;
    const Texture texture = loadTexture(writePng("rgba.png", 2, 3, 4, picture), false, false, &channels);
    EXPECT_EQ(channels, 4);
    Pixels expected = bottom;
    expected.insert(expected.end(), middle.begin(), middle.end());
    expected.insert(expected.end(), top.begin(), top.end());
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), expected);
}

TEST_F(TextureLoadTest, PngMipmapsAreGeneratedOnRequest) {
    Pixels solid(256 * 128 * 4);
    for (std::size_t i = 0; i < solid.size(); i += 4) std::copy_n(Rgba{200, 100, 50, 255}.begin(), 4, solid.begin() + i);
    const std::string path = writePng("wide.png", 256, 128, 4, solid);
    {
        const Texture texture = loadTexture(path, true, false);
        EXPECT_EQ(texture.getLevels(), 9u);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS), 9);
        EXPECT_EQ(readRgba(GL_TEXTURE_2D, 8), concat({{200, 100, 50, 255}})) << "the last level was generated";
    }
    const Texture single = loadTexture(path, false, false);
    EXPECT_EQ(single.getLevels(), 1u);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS), 1);
}

TEST_F(TextureLoadTest, PngInternalFormatIsSrgbOrLinear) {
    const std::string path = writePng("colour.png", 1, 1, 3, {1, 2, 3});
    for (const bool srgb : {true, false}) {
        const GLenum expected = srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
        const Texture texture = loadTexture(path, false, srgb);
        EXPECT_EQ(texture.getInternalFormat(), expected);
        GLint stored = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &stored);
        EXPECT_EQ(static_cast<GLenum>(stored), expected);
    }
}

TEST_F(TextureLoadTest, PicturesDecodedApartAreRefusedBeyondTheirLimits) {
    const std::string path = writePng("three.png", 3, 2, 3, Pixels(18, 7));
    EXPECT_EQ(decodeImage(path, 3).rgba.size(), 24u);
    // Checked before decoding: the file's claim is enough.
    for (const int32_t tooSmall : {2, 0}) {
        try {
            decodeImage(path, tooSmall);
            ADD_FAILURE() << "decoded within a limit of " << tooSmall;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "could not load image: " + path);
        }
    }

    // A picture decoded against a larger limit than this context's, or with
    // texels missing, is refused at the upload with the same message.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    DecodedImage wide;
    wide.width = maxSize + 1;
    wide.height = 1;
    wide.rgba.resize(static_cast<std::size_t>(wide.width) * 4);
    DecodedImage truncated = decodeImage(path, 3);
    truncated.rgba.pop_back();
    for (DecodedImage* image : {&wide, &truncated}) {
        try {
            textureFromImage(std::move(*image), path, false, false);
            ADD_FAILURE() << "uploaded a " << image->width << " x " << image->height << " picture";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "could not load image: " + path);
        }
    }
}

TEST_F(TextureLoadTest, ExtensionRoutingIsCaseSensitiveAndUsesTheWholePathWithoutADot) {
    // A valid DDS named ".DDS" goes to stb_image, which cannot decode it.
    const std::string upper = write("valid.DDS", ddsDx10());
    EXPECT_EQ(failureOf(upper), "could not load image: " + upper);
    EXPECT_NO_THROW(loadTexture(write("valid.dds", ddsDx10()), false, false));
    // No "." anywhere in the path: the whole path is the extension, so stb_image.
    ASSERT_EQ(dir.path.string().find('.'), std::string::npos) << "temporary folder with a dot in its name";
    EXPECT_NO_THROW(loadTexture(writePng("picture", 1, 1, 3, {1, 2, 3}), false, false));
    const std::string ddsWithoutDot = write("texture", ddsDx10());
    EXPECT_EQ(failureOf(ddsWithoutDot), "could not load image: " + ddsWithoutDot);
}

TEST_F(TextureLoadTest, MissingAndUndecodableFilesFailWithTheMessage) {
    for (const std::string name : {"missing.png", "missing.dds", "missing.ktx"}) {
        const std::string path = (dir / name).string();
        EXPECT_EQ(failureOf(path), "could not load image: " + path);
    }
    const std::string garbage = write("garbage.png", pattern(100));
    EXPECT_EQ(failureOf(garbage), "could not load image: " + garbage);
}

TEST_F(TextureLoadTest, PngClaimingAHugePictureFailsBeforeDecoding) {
    const std::string path = writePng("small.png", 1, 1, 3, {1, 2, 3});
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // IHDR width and height, big-endian, right after the signature and chunk header.
    const unsigned char huge[8] = {0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0}; // 100000 x 100000
    file.seekp(16);
    file.write(reinterpret_cast<const char*>(huge), 8);
    file.close();
    EXPECT_EQ(failureOf(path), "could not load image: " + path);
}

// --- DDS/KTX path: pixel values --------------------------------------------------

// A 2×2 picture: top row c0 c1, bottom row c2 c3, in the file's top-first order.
constexpr Rgba c0{255, 0, 0, 255}, c1{0, 255, 0, 0}, c2{0, 0, 255, 255}, c3{255, 255, 255, 0};

using Encode = std::function<Bytes(const Rgba&)>;
using Expect = std::function<Rgba(const Rgba&)>;

Bytes encodePicture(const Encode& encode) {
    Bytes out;
    for (const Rgba& c : {c0, c1, c2, c3}) append(out, encode(c));
    return out;
}

Bytes u16(uint32_t v) { return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)}; }
Bytes u32(uint32_t v) {
    Bytes b(4);
    putU32(b, 0, v);
    return b;
}
uint32_t bits(unsigned char v, int count) { return v * ((1u << count) - 1) / 255; }

struct PixelRow {
    std::string name;
    std::string extension;
    std::function<Bytes(const Bytes& picture)> file;
    Encode encode;
    Expect expect;
};

Rgba keep(const Rgba& c) { return c; }
Rgba opaque(const Rgba& c) { return {c[0], c[1], c[2], 255}; }
Rgba redOnly(const Rgba& c) { return {c[0], 0, 0, 255}; }

std::function<Bytes(const Bytes&)> ddsLegacy(uint32_t flags, uint32_t bitCount, uint32_t r, uint32_t g, uint32_t b,
                                             uint32_t a) {
    return [=](const Bytes& picture) {
        DdsHeader h;
        h.width = 2;
        h.height = 2;
        h.pfFlags = flags;
        h.bitCount = bitCount;
        h.rMask = r;
        h.gMask = g;
        h.bMask = b;
        h.aMask = a;
        return writeDds(h, picture);
    };
}
std::function<Bytes(const Bytes&)> ddsFourCCFile(uint32_t code) {
    return [=](const Bytes& picture) {
        DdsHeader h;
        h.width = 2;
        h.height = 2;
        h.pfFlags = ddsw::pfFourCC;
        h.fourCC = code;
        return writeDds(h, picture);
    };
}
std::function<Bytes(const Bytes&)> ddsDxgiFile(uint32_t format) {
    return [=](const Bytes& picture) {
        DdsHeader h;
        h.dx10 = true;
        h.dxgiFormat = format;
        h.width = 2;
        h.height = 2;
        return writeDds(h, picture);
    };
}
std::function<Bytes(const Bytes&)> ktxFile(uint32_t type, uint32_t format, uint32_t internal, uint32_t elementSize,
                                           bool bigEndian = false) {
    return [=](const Bytes& picture) {
        KtxHeader h;
        h.glType = type;
        h.glTypeSize = elementSize;
        h.glFormat = format;
        h.glInternalFormat = internal;
        h.width = 2;
        h.height = 2;
        h.bigEndian = bigEndian;
        return writeKtx(h, {{{picture, picture.size() / 2}}}, elementSize);
    };
}

TEST_F(TextureLoadTest, UncompressedFormatsReadBackFlippedWithTheirValues) {
    using namespace ddsw;
    const Encode bgra = [](const Rgba& c) { return Bytes{c[2], c[1], c[0], c[3]}; };
    const Encode rgba = [](const Rgba& c) { return Bytes(c.begin(), c.end()); };
    const Encode rgb = [](const Rgba& c) { return Bytes{c[0], c[1], c[2]}; };
    const Encode rgb565 = [](const Rgba& c) { return u16(bits(c[0], 5) << 11 | bits(c[1], 6) << 5 | bits(c[2], 5)); };
    const Encode half = [](const Rgba& c) {
        Bytes out;
        for (unsigned char v : c) append(out, u16(v == 255 ? 0x3C00 : 0));
        return out;
    };
    const std::vector<PixelRow> rows = {
        {"dds BGRA8 masks", "dds", ddsLegacy(pfRgb | pfAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), bgra, keep},
        {"dds RGBA8 masks", "dds", ddsLegacy(pfRgb | pfAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), rgba, keep},
        {"dds BGRX8 masks", "dds", ddsLegacy(pfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0), bgra, opaque},
        {"dds BGR8 masks", "dds", ddsLegacy(pfRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0),
         [](const Rgba& c) { return Bytes{c[2], c[1], c[0]}; }, opaque},
        {"dds RGB8 masks", "dds", ddsLegacy(pfRgb, 24, 0xFF, 0xFF00, 0xFF0000, 0), rgb, opaque},
        {"dds R5G6B5 masks", "dds", ddsLegacy(pfRgb, 16, 0xF800, 0x7E0, 0x1F, 0), rgb565, opaque},
        {"dds A1R5G5B5 masks", "dds", ddsLegacy(pfRgb | pfAlphaPixels, 16, 0x7C00, 0x3E0, 0x1F, 0x8000),
         [](const Rgba& c) {
             return u16(bits(c[3], 1) << 15 | bits(c[0], 5) << 10 | bits(c[1], 5) << 5 | bits(c[2], 5));
         },
         keep},
        {"dds A4R4G4B4 masks", "dds", ddsLegacy(pfRgb | pfAlphaPixels, 16, 0xF00, 0xF0, 0xF, 0xF000),
         [](const Rgba& c) {
             return u16(bits(c[3], 4) << 12 | bits(c[0], 4) << 8 | bits(c[1], 4) << 4 | bits(c[2], 4));
         },
         keep},
        {"dds R3G3B2 masks", "dds", ddsLegacy(pfRgb, 8, 0xE0, 0x1C, 0x3, 0),
         [](const Rgba& c) {
             return Bytes{static_cast<unsigned char>(bits(c[0], 3) << 5 | bits(c[1], 3) << 2 | bits(c[2], 2))};
         },
         opaque},
        {"dds A2B10G10R10 masks", "dds",
         ddsLegacy(pfRgb | pfAlphaPixels, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000),
         [](const Rgba& c) {
             return u32(bits(c[3], 2) << 30 | bits(c[2], 10) << 20 | bits(c[1], 10) << 10 | bits(c[0], 10));
         },
         keep},
        {"dds L8 (stored in red)", "dds", ddsLegacy(pfLuminance, 8, 0xFF, 0, 0, 0),
         [](const Rgba& c) { return Bytes{c[0]}; }, redOnly},
        {"dds L8A8 (stored in red and green)", "dds", ddsLegacy(pfLuminance | pfAlphaPixels, 16, 0xFF, 0, 0, 0xFF00),
         [](const Rgba& c) { return Bytes{c[0], c[3]}; },
         [](const Rgba& c) { return Rgba{c[0], c[3], 0, 255}; }},
        {"dds A8 (stored in red)", "dds", ddsLegacy(pfAlpha, 8, 0, 0, 0, 0xFF),
         [](const Rgba& c) { return Bytes{c[3]}; }, [](const Rgba& c) { return Rgba{c[3], 0, 0, 255}; }},
        {"dds A16B16G16R16F number", "dds", ddsFourCCFile(113), half, keep},
        {"dds DXGI R8G8B8A8_UNORM", "dds", ddsDxgiFile(28), rgba, keep},
        {"dds DXGI B8G8R8A8_UNORM_SRGB", "dds", ddsDxgiFile(91), bgra, keep},
        {"dds DXGI R16_UNORM", "dds", ddsDxgiFile(56), [](const Rgba& c) { return u16(c[0] * 257u); }, redOnly},
        {"dds DXGI R8G8_UNORM", "dds", ddsDxgiFile(49), [](const Rgba& c) { return Bytes{c[0], c[1]}; },
         [](const Rgba& c) { return Rgba{c[0], c[1], 0, 255}; }},
        {"dds DXGI R32G32B32A32_FLOAT", "dds", ddsDxgiFile(2),
         [](const Rgba& c) {
             Bytes out;
             for (unsigned char v : c) append(out, u32(v == 255 ? 0x3F800000u : 0));
             return out;
         },
         keep},
        {"ktx RGBA8", "ktx", ktxFile(0x1401, 0x1908, 0x8058, 1), rgba, keep},
        {"ktx RGBA8 given as BGRA", "ktx", ktxFile(0x1401, 0x80E1, 0x8058, 1), bgra, keep},
        {"ktx RGB8 with padded rows", "ktx", ktxFile(0x1401, 0x1907, 0x8051, 1), rgb, opaque},
        {"ktx RGB565 big-endian", "ktx", ktxFile(0x8363, 0x1907, 0x8D62, 2, true), rgb565, opaque},
        {"ktx RGBA16F big-endian", "ktx", ktxFile(0x140B, 0x1908, 0x881A, 2, true), half, keep},
        {"ktx legacy LUMINANCE8_ALPHA8", "ktx", ktxFile(0x1401, 0x190A, 0x8045, 1),
         [](const Rgba& c) { return Bytes{c[0], c[3]}; },
         [](const Rgba& c) { return Rgba{c[0], c[3], 0, 255}; }},
        {"ktx RGBA8 with glType and glFormat 0", "ktx", ktxFile(0, 0, 0x8058, 1), rgba, keep},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = write("pixels." + row.extension, row.file(encodePicture(row.encode)));
        const Texture texture = loadTexture(path, false, false);
        ASSERT_EQ(texture.getTarget(), static_cast<GLenum>(GL_TEXTURE_2D));
        // OpenGL's first row is the picture's bottom row.
        EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0),
                  concat({row.expect(c2), row.expect(c3), row.expect(c0), row.expect(c1)}));
    }
}

// 4×4 blocks of two colours each, 565-exact, so the driver's decoding gives
// back exactly the picture. Rows of a block differ, so a flip shows inside blocks.
Pixels blockPicture(int width, int height, bool withAlpha) {
    const std::array<Rgba, 6> colours = {Rgba{255, 0, 0, 255}, Rgba{0, 255, 0, 255}, Rgba{0, 0, 255, 255},
                                         Rgba{255, 255, 0, 255}, Rgba{0, 255, 255, 255}, Rgba{255, 255, 255, 255}};
    Pixels picture(static_cast<std::size_t>(width * height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int block = (y / 4) * (width / 4) + x / 4;
            Rgba c = colours[static_cast<std::size_t>((y % 4 == 0 ? block : block + 3) % 6)];
            if (withAlpha && y % 2 == 1) c[3] = 0;
            std::copy(c.begin(), c.end(), picture.begin() + (y * width + x) * 4);
        }
    return picture;
}

Bytes compressBlocks(const Pixels& picture, int width, int height, bool bc3) {
    Bytes blocks;
    for (int by = 0; by < (height + 3) / 4; ++by)
        for (int bx = 0; bx < width / 4; ++bx) {
            unsigned char source[64] = {};
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const int sy = std::min(by * 4 + y, height - 1); // repeat the last row into padding
                    std::copy_n(picture.begin() + (sy * width + bx * 4 + x) * 4, 4, source + (y * 4 + x) * 4);
                }
            unsigned char block[16];
            stb_compress_dxt_block(block, source, bc3 ? 1 : 0, STB_DXT_HIGHQUAL);
            blocks.insert(blocks.end(), block, block + (bc3 ? 16 : 8));
        }
    return blocks;
}

Pixels flipRows(const Pixels& picture, int width, int height) {
    Pixels out;
    for (int y = height - 1; y >= 0; --y)
        out.insert(out.end(), picture.begin() + y * width * 4, picture.begin() + (y + 1) * width * 4);
    return out;
}

TEST_F(TextureLoadTest, Bc1AndBc3DecodeToTheFlippedPicture) {
    struct Row {
        std::string name;
        bool bc3, ktx;
        int height;
    };
    const std::vector<Row> rows = {
        {"dds DXT1 8x8", false, false, 8}, {"dds DXT5 8x8", true, false, 8}, {"dds DXT1 8x2", false, false, 2},
        {"dds DXT5 8x3", true, false, 3},  {"ktx BC1 8x12", false, true, 12}, {"ktx BC3 8x8", true, true, 8},
    };
    constexpr int width = 8;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Pixels picture = blockPicture(width, row.height, row.bc3);
        const Bytes blocks = compressBlocks(picture, width, row.height, row.bc3);
        Bytes file;
        if (row.ktx) {
            KtxHeader h;
            h.glType = 0;
            h.glFormat = 0;
            h.glInternalFormat = row.bc3 ? s3tc::rgbaDxt5 : s3tc::rgbaDxt1;
            h.width = width;
            h.height = static_cast<uint32_t>(row.height);
            file = writeKtx(h, {{{blocks, row.bc3 ? 32u : 16u}}});
        } else {
            DdsHeader h;
            h.pfFlags = ddsw::pfFourCC;
            h.fourCC = fourCC(row.bc3 ? "DXT5" : "DXT1");
            h.width = width;
            h.height = static_cast<uint32_t>(row.height);
            file = writeDds(h, blocks);
        }
        const Texture texture = loadTexture(write(row.ktx ? "blocks.ktx" : "blocks.dds", file), false, false);
        EXPECT_EQ(texture.getInternalFormat(), row.bc3 ? s3tc::rgbaDxt5 : s3tc::rgbaDxt1);
        EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), flipRows(picture, width, row.height));
    }
}

// --- DDS/KTX path: targets, levels, swizzles ------------------------------------

Bytes solid(std::size_t texels, const Rgba& c) {
    Bytes out;
    for (std::size_t i = 0; i < texels; ++i) out.insert(out.end(), c.begin(), c.end());
    return out;
}

TEST_F(TextureLoadTest, CubeFacesAreUploadedUnflippedToTheirFaceTargets) {
    // Face f, 2×2: top row (f, 10), bottom row (f, 20), as RGBA8.
    const auto face = [](int f) {
        const auto v = static_cast<unsigned char>(f * 30);
        return concat({{v, 10, 0, 255}, {v, 11, 0, 255}, {v, 20, 0, 255}, {v, 21, 0, 255}});
    };
    Bytes faces;
    std::vector<std::vector<KtxImage>> ktxLevels(1);
    for (int f = 0; f < 6; ++f) {
        append(faces, face(f));
        ktxLevels[0].push_back({face(f), 8});
    }
    DdsHeader dds;
    dds.dx10 = true;
    dds.width = 2;
    dds.height = 2;
    dds.miscFlag = 0x4;
    KtxHeader ktx;
    ktx.width = 2;
    ktx.height = 2;
    ktx.faces = 6;
    for (const auto& [name, path] : {std::pair{"dds", write("cube.dds", writeDds(dds, faces))},
                                     std::pair{"ktx", write("cube.ktx", writeKtx(ktx, ktxLevels))}}) {
        SCOPED_TRACE(name);
        const Texture texture = loadTexture(path, false, false);
        ASSERT_EQ(texture.getTarget(), static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(readRgba(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0), face(f)) << "face " << f;
    }

    // A cube array of 2: twelve layer-faces in the file's order, unflipped.
    dds.arraySize = 2;
    Bytes twelve = faces;
    for (int f = 0; f < 6; ++f) append(twelve, face(f + 6));
    const Texture array = loadTexture(write("cubes.dds", writeDds(dds, twelve)), false, false);
    ASSERT_EQ(array.getTarget(), static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_ARRAY));
    EXPECT_EQ(array.getDepthOrArraySize(), 2);
    EXPECT_EQ(readRgba(GL_TEXTURE_CUBE_MAP_ARRAY, 0), twelve);
}

TEST_F(TextureLoadTest, VolumesAreUnflippedAndArrayLayersFlipped) {
    // 1×2 texels per slice or layer: (s, 1) on top, (s, 2) below.
    const auto slice = [](int s) {
        const auto v = static_cast<unsigned char>(s * 40);
        return concat({{v, 1, 0, 255}, {v, 2, 0, 255}});
    };
    DdsHeader h;
    h.dx10 = true;
    h.width = 1;
    h.height = 2;
    Bytes three;
    for (int s = 0; s < 3; ++s) append(three, slice(s));

    h.dimension = 4;
    h.depth = 3;
    h.flags |= ddsw::depth;
    const Texture volume = loadTexture(write("volume.dds", writeDds(h, three)), false, false);
    ASSERT_EQ(volume.getTarget(), static_cast<GLenum>(GL_TEXTURE_3D));
    EXPECT_EQ(volume.getDepthOrArraySize(), 3);
    EXPECT_EQ(readRgba(GL_TEXTURE_3D, 0), three);

    h.dimension = 3;
    h.depth = 0;
    h.arraySize = 3;
    const Texture array = loadTexture(write("array.dds", writeDds(h, three)), false, false);
    ASSERT_EQ(array.getTarget(), static_cast<GLenum>(GL_TEXTURE_2D_ARRAY));
    EXPECT_EQ(array.getDepthOrArraySize(), 3);
    Pixels flipped;
    for (int s = 0; s < 3; ++s) append(flipped, flipRows(slice(s), 1, 2));
    EXPECT_EQ(readRgba(GL_TEXTURE_2D_ARRAY, 0), flipped);
}

TEST_F(TextureLoadTest, OneDimensionalTexturesLoadButOneDimensionalArraysAreRefused) {
    DdsHeader h;
    h.dx10 = true;
    h.dimension = 2;
    h.width = 2;
    h.height = 1;
    const Pixels texels = concat({{1, 2, 3, 4}, {5, 6, 7, 8}});
    const Texture texture = loadTexture(write("line.dds", writeDds(h, texels)), false, false);
    ASSERT_EQ(texture.getTarget(), static_cast<GLenum>(GL_TEXTURE_1D));
    EXPECT_EQ(readRgba(GL_TEXTURE_1D, 0), texels) << "not flipped";

    // A Texture cannot hold a 1D array, so loading one is refused rather than left without storage.
    h.arraySize = 2;
    Pixels twoLayers = texels;
    append(twoLayers, texels);
    const std::string array = write("lines.dds", writeDds(h, twoLayers));
    EXPECT_EQ(failureOf(array), "could not load image: " + array);
}

TEST_F(TextureLoadTest, FileMipLevelsAreKeptEvenWhenMipmapsAreRequested) {
    // 8×8 with 4 levels, each level its own colour: generated levels would repeat level 0's.
    const std::array<Rgba, 4> colours = {Rgba{255, 0, 0, 255}, Rgba{0, 255, 0, 255}, Rgba{0, 0, 255, 255},
                                         Rgba{9, 9, 9, 255}};
    Bytes data;
    std::vector<std::vector<KtxImage>> ktxLevels;
    for (std::size_t level = 0; level < 4; ++level) {
        const std::size_t side = 8u >> level;
        append(data, solid(side * side, colours[level]));
        ktxLevels.push_back({{solid(side * side, colours[level]), side * 4}});
    }
    DdsHeader dds;
    dds.dx10 = true;
    dds.width = 8;
    dds.height = 8;
    dds.mipCount = 4;
    KtxHeader ktx;
    ktx.width = 8;
    ktx.height = 8;
    ktx.levels = 4;
    for (const auto& [name, path] : {std::pair{"dds", write("mips.dds", writeDds(dds, data))},
                                     std::pair{"ktx", write("mips.ktx", writeKtx(ktx, ktxLevels))}}) {
        SCOPED_TRACE(name);
        const Texture texture = loadTexture(path, true, false);
        EXPECT_EQ(texture.getLevels(), 4u);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS), 4);
        for (GLint level = 0; level < 4; ++level) {
            const std::size_t side = 8u >> level;
            EXPECT_EQ(readRgba(GL_TEXTURE_2D, level), solid(side * side, colours[static_cast<std::size_t>(level)]))
                << "level " << level;
        }
    }
}

TEST_F(TextureLoadTest, FullChainIsGeneratedForASingleLevelWhenTheFormatAllowsIt) {
    const Rgba colour{40, 80, 120, 255};
    DdsHeader h;
    h.dx10 = true;
    h.width = 8;
    h.height = 4;
    const std::string path = write("single.dds", writeDds(h, solid(32, colour)));
    {
        const Texture generated = loadTexture(path, true, false);
        EXPECT_EQ(generated.getLevels(), 4u);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS), 4);
        EXPECT_EQ(readRgba(GL_TEXTURE_2D, 3), solid(1, colour)) << "the 1x1 level was generated";
    }
    EXPECT_EQ(loadTexture(path, false, false).getLevels(), 1u);

    // Integer formats cannot be filtered, so no chain is generated for them.
    h.dxgiFormat = 30; // R8G8B8A8_UINT
    const Texture integer = loadTexture(write("integer.dds", writeDds(h, solid(32, colour))), true, false);
    EXPECT_EQ(integer.getLevels(), 1u);

    // Block-compressed data: generated where the driver says it can, otherwise one level.
    DdsHeader bc1;
    bc1.pfFlags = ddsw::pfFourCC;
    bc1.fourCC = fourCC("DXT1");
    bc1.width = 8;
    bc1.height = 8;
    const Pixels picture = blockPicture(8, 8, false);
    const Texture compressed =
        loadTexture(write("single-bc1.dds", writeDds(bc1, compressBlocks(picture, 8, 8, false))), true, false);
    GLint support = GL_NONE;
    glGetInternalformativ(GL_TEXTURE_2D, s3tc::rgbaDxt1, GL_MANUAL_GENERATE_MIPMAP, 1, &support);
    EXPECT_EQ(compressed.getLevels(), support == GL_NONE ? 1u : 4u);
}

TEST_F(TextureLoadTest, SwizzlesAreSetAndChannelsCounted) {
    using namespace ddsw;
    struct Row {
        std::string name;
        Bytes file;
        std::array<GLint, 4> swizzle;
        int32_t channels;
    };
    const auto masks = [](uint32_t flags, uint32_t bitCount, uint32_t r, uint32_t a) {
        DdsHeader h;
        h.pfFlags = flags;
        h.bitCount = bitCount;
        h.rMask = r;
        h.gMask = 0;
        h.bMask = 0;
        h.aMask = a;
        return writeDds(h, pattern(bitCount / 8));
    };
    const auto fourCCFile = [](const char (&code)[5], std::size_t size) {
        DdsHeader h;
        h.pfFlags = pfFourCC;
        h.fourCC = fourCC(code);
        return writeDds(h, pattern(size));
    };
    DdsHeader bgrxHeader;
    bgrxHeader.pfFlags = pfRgb;
    const Bytes bgrx = writeDds(bgrxHeader, pattern(4));
    const std::vector<Row> rows = {
        {"L8", masks(pfLuminance, 8, 0xFF, 0), {GL_RED, GL_RED, GL_RED, GL_ONE}, 3},
        {"A8", masks(pfAlpha, 8, 0, 0xFF), {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, 1},
        {"L8A8", masks(pfLuminance | pfAlphaPixels, 16, 0xFF, 0xFF00), {GL_RED, GL_RED, GL_RED, GL_GREEN}, 4},
        {"ATI1", fourCCFile("ATI1", 8), {GL_RED, GL_ZERO, GL_ZERO, GL_ONE}, 1},
        {"ATI2", fourCCFile("ATI2", 16), {GL_RED, GL_GREEN, GL_ZERO, GL_ONE}, 2},
        {"RXGB", fourCCFile("RXGB", 16), {GL_ALPHA, GL_GREEN, GL_BLUE, GL_ONE}, 3},
        {"DXT1", fourCCFile("DXT1", 8), {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 4},
        {"BGRX8", bgrx, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, 3},
        {"BGRA8", ddsMipmapped(), {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int32_t channels = -1;
        const Texture texture = loadTexture(write("swizzle.dds", row.file), false, false, &channels);
        EXPECT_EQ(channels, row.channels);
        const GLenum target = texture.getTarget();
        EXPECT_EQ((std::array<GLint, 4>{texParameter(target, GL_TEXTURE_SWIZZLE_R),
                                        texParameter(target, GL_TEXTURE_SWIZZLE_G),
                                        texParameter(target, GL_TEXTURE_SWIZZLE_B),
                                        texParameter(target, GL_TEXTURE_SWIZZLE_A)}),
                  row.swizzle);
    }
}

TEST_F(TextureLoadTest, UnpackAlignmentIsRestoredAfterAnUpload) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    loadTexture(write("aligned.dds", ddsMipmapped()), false, false);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// --- corrupted files -------------------------------------------------------------

TEST_F(TextureLoadTest, CorruptedFilesFailWithTheMessage) {
    int index = 0;
    for (const CorruptCase& row : corruptCases()) {
        if (row.limits) continue; // needs limits no context has
        SCOPED_TRACE(row.name);
        const std::string path = write("case" + std::to_string(index++) + "." + row.extension, row.bytes);
        if (row.expected.empty())
            EXPECT_NO_THROW(loadTexture(path, true, false));
        else
            EXPECT_EQ(failureOf(path), "could not load image: " + path);
    }
}

// --- files written by other tools ------------------------------------------------

struct IndexEntry {
    std::string folder, name, container, description, status;
};

std::vector<IndexEntry> readIndex(const std::string& folder) {
    std::vector<IndexEntry> entries;
    std::ifstream in(folder + "/INDEX.tsv");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, '\t')) fields.push_back(field);
        fields.resize(5);
        entries.push_back({folder, fields[0], fields[2], fields[3], fields[4]});
    }
    return entries;
}

// Reads "WxH" (or "WxHxD") and "mips=N" from an index description.
bool describedSize(const std::string& description, int& width, int& height, int& mips) {
    std::stringstream words(description);
    std::string word;
    bool sized = false;
    while (words >> word) {
        if (word.rfind("mips=", 0) == 0) mips = std::atoi(word.c_str() + 5);
        const auto x = word.find('x');
        const auto digits = [&](std::size_t from, std::size_t to) {
            return to > from && word.find_first_not_of("0123456789", from) >= to;
        };
        const auto end = std::min(word.find('x', x + 1), word.size());
        if (!sized && x != std::string::npos && digits(0, x) && digits(x + 1, end)) {
            width = std::atoi(word.c_str());
            height = std::atoi(word.c_str() + x + 1);
            sized = true;
        }
    }
    return sized && mips > 0;
}

std::string thirdPartyTextures(const char* folder) { return (testDataFolder() / "textures" / folder).string(); }

TEST_F(TextureLoadTest, ThirdPartyFilesLoadOrFailAsTheirIndexSays) {
    MARROWLIGHT_NEEDS_TESTDATA();
    int loaded = 0, refused = 0;
    for (const char* name : {"dds/oiio", "dds/gli", "ktx1/gli", "ktx1/bgfx"}) {
        const std::string folder = thirdPartyTextures(name);
        const auto entries = readIndex(folder);
        ASSERT_FALSE(entries.empty()) << folder;
        for (const IndexEntry& entry : entries) {
            if (entry.container.rfind("DDS", 0) != 0 && entry.container != "KTX1") continue;
            SCOPED_TRACE(entry.name + ": " + entry.description + " " + entry.status);
            const std::string path = folder + "/" + entry.name;
            const bool broken = entry.name.rfind("broken/", 0) == 0 || entry.status.rfind("truncated", 0) == 0;
            if (broken) {
                EXPECT_EQ(failureOf(path), "could not load image: " + path);
                EXPECT_EQ(failureOf(path, true), "could not load image: " + path);
                ++refused;
                continue;
            }
            int width = 0, height = 0, mips = 0;
            ASSERT_TRUE(describedSize(entry.description, width, height, mips));
            const Texture texture = loadTexture(path, false, false);
            EXPECT_EQ(texture.getWidth(), width);
            EXPECT_EQ(texture.getHeight(), height);
            EXPECT_EQ(texture.getLevels(), static_cast<GLuint>(mips));
            if (entry.description.find("CUBE") != std::string::npos) {
                EXPECT_EQ(texture.getFaces(), 6);
            }
            // The application always asks for mipmaps.
            EXPECT_NO_THROW(loadTexture(path, true, true));
            ++loaded;
        }
    }
    EXPECT_EQ(refused, 7);
    EXPECT_GE(loaded, 60);
}

double meanDifference(const Pixels& a, const Pixels& b) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (i % 4 == 3) continue; // the source picture has no alpha
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
        ++count;
    }
    return count ? sum / static_cast<double>(count) : 1e9;
}

Pixels srgbEncoded(Pixels pixels) {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i % 4 == 3) continue;
        const double linear = pixels[i] / 255.0;
        const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
        pixels[i] = static_cast<unsigned char>(std::lround(encoded * 255.0));
    }
    return pixels;
}

Pixels redBlueSwapped(Pixels pixels) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

TEST_F(TextureLoadTest, ThirdPartyPicturesMatchTheirSourcePngRightSideUp) {
    enum class Stored { asPng, srgbEncoded, redBlueSwapped };
    struct Row {
        std::string file;
        double tolerance; // mean absolute difference per colour channel
        Stored stored = Stored::asPng;
    };
    MARROWLIGHT_NEEDS_TESTDATA();
    const std::string dds = thirdPartyTextures("dds/gli") + "/";
    const std::string ktx = thirdPartyTextures("ktx1/gli") + "/";
    const std::vector<Row> rows = {
        {dds + "kueken7_rgba8_unorm.dds", 1.0},
        {dds + "kueken7_bgra8_unorm.dds", 1.0},
        // Its bytes are in R, G, B order although its masks say B, G, R: read
        // by the masks, red and blue trade places.
        {dds + "kueken7_bgr8_unorm.dds", 1.0, Stored::redBlueSwapped},
        // The sRGB files hold the picture's values encoded as sRGB.
        {dds + "kueken7_rgba8_srgb.dds", 3.0, Stored::srgbEncoded},
        {dds + "kueken7_rgba16_sfloat.dds", 4.0},
        {dds + "kueken7_rgba_dxt1_unorm.dds", 8.0},
        {dds + "kueken7_rgba_dxt3_unorm.dds", 8.0},
        {dds + "kueken7_rgba_dxt5_unorm.dds", 8.0},
        {ktx + "kueken7_rgba8_unorm.ktx", 1.0},
        {ktx + "kueken7_bgra8_unorm.ktx", 1.0},
        {ktx + "kueken7_rgb_dxt1_unorm.ktx", 8.0},
        {ktx + "kueken7_rgba_dxt5_unorm.ktx", 8.0},
    };
    Pixels reference;
    {
        const Texture png = loadTexture(dds + "kueken7_srgb8.png", false, false);
        reference = readRgba(GL_TEXTURE_2D, 0);
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const Pixels expected = row.stored == Stored::srgbEncoded      ? srgbEncoded(reference)
                                : row.stored == Stored::redBlueSwapped ? redBlueSwapped(reference)
                                                                       : reference;
        const Texture texture = loadTexture(row.file, false, false);
        const Pixels pixels = readRgba(GL_TEXTURE_2D, 0);
        const double difference = meanDifference(pixels, expected);
        EXPECT_LE(difference, row.tolerance);
        EXPECT_GT(meanDifference(pixels, flipRows(expected, 256, 256)), 4 * std::max(difference, 5.0))
            << "the picture differs clearly from its upside-down version";
    }
}

} // namespace
} // namespace quorvel
