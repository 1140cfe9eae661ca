// The DDS/KTX reader on its own, without an OpenGL context.

#include "TextureSamples.hpp"

#include "gpu/TextureFile.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace quorvel {
namespace {

using namespace test;

constexpr uint32_t glRed = 0x1903, glGreen = 0x1904, glBlue = 0x1905, glAlpha = 0x1906, glZero = 0, glOne = 1;
constexpr uint32_t glTexture2D = 0x0DE1, glTexture2DArray = 0x8C1A, glTexture3D = 0x806F, glTexture1D = 0x0DE0;
constexpr uint32_t glCubeMap = 0x8513, glCubeMapArray = 0x9009;

TextureFile read(const Bytes& bytes, const TextureLimits& limits = {}) {
    return readTextureFile(std::span<const unsigned char>(bytes), limits);
}

Bytes imageBytes(const TextureFile& file, int32_t layer, int32_t face, int32_t level) {
    const auto& image = file.image(layer, face, level);
    return Bytes(file.data.begin() + static_cast<std::ptrdiff_t>(image.offset),
                 file.data.begin() + static_cast<std::ptrdiff_t>(image.offset + image.size));
}

TEST(TextureFileReader, CorruptedHeadersFailWithTheCheckThatCaughtThem) {
    for (const CorruptCase& row : corruptCases()) {
        SCOPED_TRACE(row.name);
        const TextureLimits limits = row.limits.value_or(TextureLimits{});
        if (row.expected.empty()) {
            EXPECT_NO_THROW(read(row.bytes, limits));
            continue;
        }
        try {
            read(row.bytes, limits);
            ADD_FAILURE() << "loaded, expected: " << row.expected;
        } catch (const TextureFileError& error) {
            EXPECT_NE(std::string(error.what()).find(row.expected), std::string::npos)
                << "reason: " << error.what() << "\nexpected: " << row.expected;
        }
    }
}

TEST(TextureFileReader, EveryTruncationOfAValidFileFails) {
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"dds mipmapped", ddsMipmapped()}, {"dds DX10", ddsDx10()},          {"dds cube", ddsCube()},
        {"dds DX10 cube", ddsDx10Cube()},  {"dds DX10 volume", ddsDx10Volume()}, {"dds DX10 1D", ddsDx10OneD()},
        {"dds BC1", ddsBc1()},             {"ktx mipmapped", ktxMipmapped()},    {"ktx big-endian", ktxMipmapped(true)},
        {"ktx cube", ktxCube()},           {"ktx BC1", ktxBc1()},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(read(bytes));
        for (std::size_t size = 0; size < bytes.size(); ++size)
            EXPECT_THROW(read(truncated(bytes, size)), TextureFileError) << "truncated to " << size;
    }
}

TEST(TextureFileReader, ReadingFromAPathRefusesWhatIsNotARegularFile) {
    TempDir dir;
    EXPECT_THROW(readTextureFile((dir / "missing.dds").string()), TextureFileError);
    EXPECT_THROW(readTextureFile(dir.path.string()), TextureFileError);
    writeFile(dir / "small.ktx", ktxMipmapped());
    EXPECT_EQ(readTextureFile((dir / "small.ktx").string()).levels, 3);
}

// --- format translation ------------------------------------------------------

struct TranslationRow {
    std::string name;
    Bytes file;
    uint32_t internalFormat, externalFormat, type;
    std::array<uint32_t, 4> swizzle;
    int32_t channels;
};

Bytes ddsMasks(uint32_t pfFlags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    DdsHeader h;
    h.pfFlags = pfFlags;
    h.bitCount = bits;
    h.rMask = r;
    h.gMask = g;
    h.bMask = b;
    h.aMask = a;
    return writeDds(h, pattern(bits / 8));
}
Bytes ddsFourCC(uint32_t code, std::size_t dataSize) {
    DdsHeader h;
    h.pfFlags = ddsw::pfFourCC;
    h.fourCC = code;
    return writeDds(h, pattern(dataSize));
}
Bytes ddsDxgi(uint32_t format, std::size_t dataSize) {
    DdsHeader h;
    h.dx10 = true;
    h.dxgiFormat = format;
    return writeDds(h, pattern(dataSize));
}
Bytes ktxFormat(uint32_t type, uint32_t format, uint32_t internal, std::size_t texelBytes) {
    KtxHeader h;
    h.glType = type;
    h.glFormat = format;
    h.glInternalFormat = internal;
    return writeKtx(h, {ktxImages(1, texelBytes, texelBytes)});
}

TEST(TextureFileReader, TranslatesFormatsAsACore33Context) {
    using namespace ddsw;
    constexpr std::array<uint32_t, 4> rgba{glRed, glGreen, glBlue, glAlpha}, rgb1{glRed, glGreen, glBlue, glOne},
        rg01{glRed, glGreen, glZero, glOne}, r001{glRed, glZero, glZero, glOne},
        lum{glRed, glRed, glRed, glOne}, lumAlpha{glRed, glRed, glRed, glGreen}, alpha{glZero, glZero, glZero, glRed};
    const std::vector<TranslationRow> rows = {
        {"BGRA8 masks", ddsMasks(pfRgb | pfAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0x8058, 0x80E1, 0x1401, rgba, 4},
        {"BGRX8 masks", ddsMasks(pfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0), 0x8051, 0x80E1, 0x1401, rgb1, 3},
        {"RGBA8 masks", ddsMasks(pfRgb | pfAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 0x8058, 0x1908, 0x1401, rgba, 4},
        {"BGR8 masks", ddsMasks(pfRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0), 0x8051, 0x80E0, 0x1401, rgb1, 3},
        {"RGB8 masks", ddsMasks(pfRgb, 24, 0xFF, 0xFF00, 0xFF0000, 0), 0x8051, 0x1907, 0x1401, rgb1, 3},
        {"R5G6B5 masks", ddsMasks(pfRgb, 16, 0xF800, 0x7E0, 0x1F, 0), 0x8D62, 0x1907, 0x8363, rgb1, 3},
        {"A1R5G5B5 masks", ddsMasks(pfRgb | pfAlphaPixels, 16, 0x7C00, 0x3E0, 0x1F, 0x8000), 0x8057, 0x80E1, 0x8366, rgba, 4},
        {"A4R4G4B4 masks", ddsMasks(pfRgb | pfAlphaPixels, 16, 0xF00, 0xF0, 0xF, 0xF000), 0x8056, 0x80E1, 0x8365, rgba, 4},
        {"R3G3B2 masks", ddsMasks(pfRgb, 8, 0xE0, 0x1C, 0x3, 0), 0x2A10, 0x1907, 0x8032, rgb1, 3},
        {"A2B10G10R10 masks", ddsMasks(pfRgb | pfAlphaPixels, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000), 0x8059, 0x1908, 0x8368, rgba, 4},
        {"L8", ddsMasks(pfLuminance, 8, 0xFF, 0, 0, 0), 0x8229, 0x1903, 0x1401, lum, 3},
        {"L8A8", ddsMasks(pfLuminance | pfAlphaPixels, 16, 0xFF, 0, 0, 0xFF00), 0x822B, 0x8227, 0x1401, lumAlpha, 4},
        {"L16", ddsMasks(pfLuminance, 16, 0xFFFF, 0, 0, 0), 0x822A, 0x1903, 0x1403, lum, 3},
        {"A8", ddsMasks(pfAlpha, 8, 0, 0, 0, 0xFF), 0x8229, 0x1903, 0x1401, alpha, 1},
        {"DXT1", ddsFourCC(fourCC("DXT1"), 8), s3tc::rgbaDxt1, 0, 0, rgba, 4},
        {"DXT3", ddsFourCC(fourCC("DXT3"), 16), s3tc::rgbaDxt3, 0, 0, rgba, 4},
        {"DXT5", ddsFourCC(fourCC("DXT5"), 16), s3tc::rgbaDxt5, 0, 0, rgba, 4},
        {"ATI1", ddsFourCC(fourCC("ATI1"), 8), 0x8DBB, 0, 0, r001, 1},
        {"ATI2", ddsFourCC(fourCC("ATI2"), 16), 0x8DBD, 0, 0, rg01, 2},
        {"RXGB: red kept in alpha", ddsFourCC(fourCC("RXGB"), 16), s3tc::rgbaDxt5, 0, 0, {glAlpha, glGreen, glBlue, glOne}, 3},
        {"A16B16G16R16F number", ddsFourCC(113, 8), 0x881A, 0x1908, 0x140B, rgba, 4},
        {"R32F number", ddsFourCC(114, 4), 0x822E, 0x1903, 0x1406, r001, 1},
        {"DXGI R8G8B8A8_UNORM_SRGB", ddsDxgi(29, 4), 0x8C43, 0x1908, 0x1401, rgba, 4},
        {"DXGI B8G8R8A8_UNORM", ddsDxgi(87, 4), 0x8058, 0x80E1, 0x1401, rgba, 4},
        {"DXGI B8G8R8X8_UNORM_SRGB", ddsDxgi(93, 4), 0x8C41, 0x80E1, 0x1401, rgb1, 3},
        {"DXGI R16G16B16A16_FLOAT", ddsDxgi(10, 8), 0x881A, 0x1908, 0x140B, rgba, 4},
        {"DXGI R32G32B32A32_FLOAT", ddsDxgi(2, 16), 0x8814, 0x1908, 0x1406, rgba, 4},
        {"DXGI R8G8B8A8_UINT", ddsDxgi(30, 4), 0x8D7C, 0x8D99, 0x1401, rgba, 4},
        {"DXGI R16_UNORM", ddsDxgi(56, 2), 0x822A, 0x1903, 0x1403, r001, 1},
        {"DXGI R8G8_SNORM", ddsDxgi(51, 2), 0x8F95, 0x8227, 0x1400, rg01, 2},
        {"DXGI R11G11B10_FLOAT", ddsDxgi(26, 4), 0x8C3A, 0x1907, 0x8C3B, rgb1, 3},
        {"DXGI A8_UNORM", ddsDxgi(65, 1), 0x8229, 0x1903, 0x1401, alpha, 1},
        {"DXGI BC1_UNORM_SRGB", ddsDxgi(72, 8), s3tc::srgbAlphaDxt1, 0, 0, rgba, 4},
        {"DXGI BC3_UNORM", ddsDxgi(77, 16), s3tc::rgbaDxt5, 0, 0, rgba, 4},
        {"DXGI BC4_SNORM", ddsDxgi(81, 8), 0x8DBC, 0, 0, r001, 1},
        {"DXGI BC5_UNORM", ddsDxgi(83, 16), 0x8DBD, 0, 0, rg01, 2},
        {"DXGI BC6H_UF16", ddsDxgi(95, 16), 0x8E8F, 0, 0, rgb1, 3},
        {"DXGI BC7_UNORM_SRGB", ddsDxgi(99, 16), 0x8E8D, 0, 0, rgba, 4},
        {"KTX RGBA8 as BGRA", ktxFormat(0x1401, 0x80E1, 0x8058, 4), 0x8058, 0x80E1, 0x1401, rgba, 4},
        {"KTX RGB565", ktxFormat(0x8363, 0x1907, 0x8D62, 2), 0x8D62, 0x1907, 0x8363, rgb1, 3},
        {"KTX legacy LUMINANCE8", ktxFormat(0x1401, 0x1909, 0x8040, 1), 0x8229, 0x1903, 0x1401, lum, 3},
        {"KTX legacy ALPHA8", ktxFormat(0x1401, 0x1906, 0x803C, 1), 0x8229, 0x1903, 0x1401, alpha, 1},
        {"KTX legacy LUMINANCE8_ALPHA8", ktxFormat(0x1401, 0x190A, 0x8045, 2), 0x822B, 0x8227, 0x1401, lumAlpha, 4},
        {"KTX unsized RGBA", ktxFormat(0x1401, 0x1908, 0x1908, 4), 0x8058, 0x1908, 0x1401, rgba, 4},
        {"KTX RGBA8 with glType and glFormat 0", ktxFormat(0, 0, 0x8058, 4), 0x8058, 0x1908, 0x1401, rgba, 4},
        {"KTX RGB9_E5 with glType and glFormat 0", ktxFormat(0, 0, 0x8C3D, 4), 0x8C3D, 0x1907, 0x8C3E, rgb1, 3},
        {"KTX BC7", ktxFormat(0, 0, 0x8E8C, 16), 0x8E8C, 0, 0, rgba, 4},
        {"KTX DXT1 RGB", ktxFormat(0, 0, s3tc::rgbDxt1, 8), s3tc::rgbDxt1, 0, 0, rgb1, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TextureFile file = read(row.file);
        EXPECT_EQ(file.internalFormat, row.internalFormat);
        EXPECT_EQ(file.externalFormat, row.externalFormat);
        EXPECT_EQ(file.type, row.type);
        EXPECT_EQ(file.swizzle, row.swizzle);
        EXPECT_EQ(file.channelCount(), row.channels);
        EXPECT_EQ(file.compressed, row.externalFormat == 0);
    }
}

// --- targets, layers, faces and the order of images ---------------------------

struct TargetRow {
    std::string name;
    Bytes file;
    uint32_t target;
    int32_t layers, faces, depth;
};

TEST(TextureFileReader, ReportsTargetLayersAndFacesWithArraysOfOneLayerCollapsed) {
    DdsHeader array;
    array.dx10 = true;
    array.arraySize = 3;
    DdsHeader cubeArray = array;
    cubeArray.miscFlag = 0x4;
    cubeArray.arraySize = 2;
    DdsHeader oneCube = cubeArray;
    oneCube.arraySize = 1;
    DdsHeader oneD = array;
    oneD.dimension = 2;
    oneD.arraySize = 1;
    KtxHeader ktxArray;
    ktxArray.arrayElements = 1;
    KtxHeader ktxCubeArray;
    ktxCubeArray.faces = 6;
    ktxCubeArray.arrayElements = 1;
    KtxHeader ktxCubeArray2 = ktxCubeArray;
    ktxCubeArray2.arrayElements = 2;
    KtxHeader ktxVolume;
    ktxVolume.depth = 3;
    KtxHeader ktx1D;
    ktx1D.height = 0;
    const std::vector<TargetRow> rows = {
        {"dds 2D array of 3", writeDds(array, pattern(12)), glTexture2DArray, 3, 1, 1},
        {"dds cube array of 2", writeDds(cubeArray, pattern(48)), glCubeMapArray, 2, 6, 1},
        {"dds cube array of 1 is a cube map", writeDds(oneCube, pattern(24)), glCubeMap, 1, 6, 1},
        {"dds legacy cube map", ddsCube(), glCubeMap, 1, 6, 1},
        {"dds volume", ddsDx10Volume(), glTexture3D, 1, 1, 2},
        {"dds 1D", writeDds(oneD, pattern(4)), glTexture1D, 1, 1, 1},
        {"ktx 2D array of 1 is 2D", writeKtx(ktxArray, {ktxImages(1, 4, 4)}), glTexture2D, 1, 1, 1},
        {"ktx cube array of 1 is a cube map", writeKtx(ktxCubeArray, {ktxImages(6, 4, 4)}), glCubeMap, 1, 6, 1},
        {"ktx cube array of 2", writeKtx(ktxCubeArray2, {ktxImages(12, 4, 4)}), glCubeMapArray, 2, 6, 1},
        {"ktx volume", writeKtx(ktxVolume, {ktxImages(1, 4, 12)}), glTexture3D, 1, 1, 3},
        {"ktx 1D", writeKtx(ktx1D, {ktxImages(1, 4, 4)}), glTexture1D, 1, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TextureFile file = read(row.file);
        EXPECT_EQ(file.target, row.target);
        EXPECT_EQ(file.layers, row.layers);
        EXPECT_EQ(file.faces, row.faces);
        EXPECT_EQ(file.depth, row.depth);
    }
}

// Every image filled with its own byte: layer × 32 + face × 4 + level + 1.
unsigned char tagOf(uint32_t layer, uint32_t face, uint32_t level) {
    return static_cast<unsigned char>(layer * 32 + face * 4 + level + 1);
}

void expectImagesInOrder(const TextureFile& file, const std::vector<std::size_t>& levelSizes) {
    ASSERT_EQ(file.levels, static_cast<int32_t>(levelSizes.size()));
    for (int32_t layer = 0; layer < file.layers; ++layer)
        for (int32_t face = 0; face < file.faces; ++face)
            for (int32_t level = 0; level < file.levels; ++level) {
                SCOPED_TRACE("layer " + std::to_string(layer) + " face " + std::to_string(face) + " level " +
                             std::to_string(level));
                const Bytes image = imageBytes(file, layer, face, level);
                EXPECT_EQ(image.size(), levelSizes[static_cast<std::size_t>(level)]);
                EXPECT_EQ(image, Bytes(image.size(), tagOf(static_cast<uint32_t>(layer), static_cast<uint32_t>(face),
                                                           static_cast<uint32_t>(level))));
            }
}

TEST(TextureFileReader, DdsImagesComeOutLayerFaceLevel) {
    // Cube array of 2, 4×4 RGBA8 with 3 levels: the file orders layer, face, level.
    DdsHeader h;
    h.dx10 = true;
    h.miscFlag = 0x4;
    h.arraySize = 2;
    h.width = 4;
    h.height = 4;
    h.mipCount = 3;
    const std::vector<std::size_t> sizes = {64, 16, 4};
    Bytes data;
    for (uint32_t layer = 0; layer < 2; ++layer)
        for (uint32_t face = 0; face < 6; ++face)
            for (uint32_t level = 0; level < 3; ++level) data.insert(data.end(), sizes[level], tagOf(layer, face, level));
    const TextureFile file = read(writeDds(h, data));
    EXPECT_EQ(file.target, glCubeMapArray);
    expectImagesInOrder(file, sizes);
}

TEST(TextureFileReader, KtxImagesAreReorderedFromLevelMajorWithCubePadding) {
    // The file orders level, layer, face; 3-byte RGB8 texels make rows that need padding.
    for (const bool array : {false, true}) {
        SCOPED_TRACE(array ? "cube array of 2" : "cube map");
        KtxHeader h;
        h.glFormat = 0x1907;
        h.glInternalFormat = 0x8051;
        h.faces = 6;
        h.arrayElements = array ? 2 : 0;
        h.width = 2;
        h.height = 2;
        h.levels = 2;
        std::vector<std::vector<KtxImage>> levels(2);
        const uint32_t layers = array ? 2 : 1;
        for (uint32_t level = 0; level < 2; ++level)
            for (uint32_t layer = 0; layer < layers; ++layer)
                for (uint32_t face = 0; face < 6; ++face) {
                    const std::size_t rowBytes = level == 0 ? 6 : 3;
                    const std::size_t rows = level == 0 ? 2 : 1;
                    levels[level].push_back({Bytes(rowBytes * rows, tagOf(layer, face, level)), rowBytes});
                }
        const TextureFile file = read(writeKtx(h, levels));
        EXPECT_EQ(file.layers, static_cast<int32_t>(layers));
        expectImagesInOrder(file, {12, 3});
    }
}

TEST(TextureFileReader, KtxRowsPaddedOrTightGiveTheSameTightImage) {
    KtxHeader h;
    h.glFormat = 0x1907;
    h.glInternalFormat = 0x8051;
    h.width = 3;
    h.height = 2;
    const Bytes pixels = pattern(18);
    h.padRows = true;
    const TextureFile padded = read(writeKtx(h, {{{pixels, 9}}}));
    h.padRows = false;
    const TextureFile tight = read(writeKtx(h, {{{pixels, 9}}}));
    EXPECT_EQ(padded.data, tight.data);
    ASSERT_EQ(padded.data.size(), 18u);
    // Flipped: the second row first.
    EXPECT_EQ(Bytes(padded.data.begin(), padded.data.begin() + 9), Bytes(pixels.begin() + 9, pixels.end()));
}

TEST(TextureFileReader, ByteSwappedKtxGivesTheSameTexelsAsLittleEndian) {
    struct Row {
        std::string name;
        uint32_t type, format, internal, elementSize, texelBytes;
    };
    const std::vector<Row> rows = {
        {"RGBA8", 0x1401, 0x1908, 0x8058, 1, 4},
        {"RGB565", 0x8363, 0x1907, 0x8D62, 2, 2},
        {"RGBA16F", 0x140B, 0x1908, 0x881A, 2, 8},
        {"RGBA32F", 0x1406, 0x1908, 0x8814, 4, 16},
        {"RGB10_A2", 0x8368, 0x1908, 0x8059, 4, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KtxHeader h;
        h.glType = row.type;
        h.glTypeSize = row.elementSize;
        h.glFormat = row.format;
        h.glInternalFormat = row.internal;
        h.width = 2;
        h.height = 2;
        h.levels = 2;
        const std::vector<std::vector<KtxImage>> levels = {ktxImages(1, 2 * row.texelBytes, 4 * row.texelBytes),
                                                           ktxImages(1, row.texelBytes, row.texelBytes, 7)};
        const TextureFile little = read(writeKtx(h, levels, row.elementSize));
        h.bigEndian = true;
        const Bytes bigBytes = writeKtx(h, levels, row.elementSize);
        const TextureFile big = read(bigBytes);
        EXPECT_EQ(big.internalFormat, little.internalFormat);
        EXPECT_EQ(big.levels, 2);
        EXPECT_EQ(big.data, little.data);
    }
}

// --- vertical flip --------------------------------------------------------------

TEST(TextureFileReader, FlipsRowsOf2DImagesAndArrayLayersButNotCubesOrVolumes) {
    // 3×3 RGBA8: rows become [row 2, row 1, row 0].
    DdsHeader h;
    h.dx10 = true;
    h.width = 3;
    h.height = 3;
    const Bytes pixels = pattern(36);
    const auto reversedRows = [&](const Bytes& image) {
        Bytes out;
        for (int row = 2; row >= 0; --row)
            out.insert(out.end(), image.begin() + row * 12, image.begin() + (row + 1) * 12);
        return out;
    };
    const TextureFile flat = read(writeDds(h, pixels));
    EXPECT_TRUE(flat.flipped);
    EXPECT_EQ(imageBytes(flat, 0, 0, 0), reversedRows(pixels));

    h.arraySize = 2;
    Bytes twoLayers = pixels;
    const Bytes second = pattern(36, 100);
    twoLayers.insert(twoLayers.end(), second.begin(), second.end());
    const TextureFile array = read(writeDds(h, twoLayers));
    EXPECT_TRUE(array.flipped);
    EXPECT_EQ(imageBytes(array, 0, 0, 0), reversedRows(pixels));
    EXPECT_EQ(imageBytes(array, 1, 0, 0), reversedRows(second));

    h.arraySize = 1;
    h.miscFlag = 0x4;
    Bytes faces;
    for (int face = 0; face < 6; ++face) {
        const Bytes image = pattern(36, static_cast<unsigned>(face * 40));
        faces.insert(faces.end(), image.begin(), image.end());
    }
    const TextureFile cube = read(writeDds(h, faces));
    EXPECT_FALSE(cube.flipped);
    EXPECT_EQ(cube.data, faces);

    const Bytes volumeFile = ddsDx10Volume();
    const TextureFile volume = read(volumeFile);
    EXPECT_FALSE(volume.flipped);
    EXPECT_EQ(volume.data, Bytes(volumeFile.begin() + 148, volumeFile.end()));
}

// What a decoder looks up for one texel of a block: end points of its block
// and its own selectors (colour index, alpha index or explicit alpha).
enum class Bc { bc1, bc2, bc3, bc4, bc5 };

uint32_t blockBytesOf(Bc kind) { return (kind == Bc::bc1 || kind == Bc::bc4) ? 8 : 16; }

uint32_t colourIndex(const unsigned char* block, uint32_t x, uint32_t y) { return (block[4 + y] >> (2 * x)) & 3u; }
uint32_t alphaIndex(const unsigned char* block, uint32_t x, uint32_t y) {
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    return static_cast<uint32_t>(bits >> (3 * (4 * y + x))) & 7u;
}
uint32_t explicitAlpha(const unsigned char* block, uint32_t x, uint32_t y) {
    const uint32_t row = block[2 * y] | static_cast<uint32_t>(block[2 * y + 1]) << 8;
    return (row >> (4 * x)) & 15u;
}

struct TexelCode {
    Bytes endPoints;
    uint32_t selectors;
    bool operator==(const TexelCode&) const = default;
};

TexelCode texelCode(Bc kind, const unsigned char* block, uint32_t x, uint32_t y) {
    switch (kind) {
    case Bc::bc1: return {Bytes(block, block + 4), colourIndex(block, x, y)};
    case Bc::bc2:
        return {Bytes(block + 8, block + 12), explicitAlpha(block, x, y) | colourIndex(block + 8, x, y) << 4};
    case Bc::bc3: {
        Bytes ends{block[0], block[1], block[8], block[9], block[10], block[11]};
        return {ends, alphaIndex(block, x, y) | colourIndex(block + 8, x, y) << 3};
    }
    case Bc::bc4: return {Bytes(block, block + 2), alphaIndex(block, x, y)};
    case Bc::bc5:
        return {Bytes{block[0], block[1], block[8], block[9]}, alphaIndex(block, x, y) | alphaIndex(block + 8, x, y) << 3};
    }
    return {};
}

TexelCode texelAt(Bc kind, const Bytes& image, uint32_t width, uint32_t x, uint32_t y) {
    const uint32_t blocksWide = (width + 3) / 4;
    const std::size_t block = (static_cast<std::size_t>(y / 4) * blocksWide + x / 4) * blockBytesOf(kind);
    return texelCode(kind, image.data() + block, x % 4, y % 4);
}

Bytes randomBytes(std::size_t size, uint32_t seed) {
    Bytes bytes(size);
    for (auto& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(seed >> 24);
    }
    return bytes;
}

TEST(TextureFileReader, FlipsBc1ToBc5BlocksLosslessly) {
    const std::vector<std::tuple<std::string, uint32_t, Bc>> formats = {
        {"DXT1", fourCC("DXT1"), Bc::bc1}, {"DXT3", fourCC("DXT3"), Bc::bc2}, {"DXT5", fourCC("DXT5"), Bc::bc3},
        {"ATI1", fourCC("ATI1"), Bc::bc4}, {"ATI2", fourCC("ATI2"), Bc::bc5},
    };
    constexpr uint32_t width = 8;
    for (const auto& [name, code, kind] : formats)
        for (const uint32_t height : {1u, 2u, 3u, 4u, 8u, 12u}) {
            SCOPED_TRACE(name + " height " + std::to_string(height));
            DdsHeader h;
            h.pfFlags = ddsw::pfFourCC;
            h.fourCC = code;
            h.width = width;
            h.height = height;
            const Bytes blocks = randomBytes(2 * ((height + 3) / 4) * blockBytesOf(kind), height * 977 + code);
            const TextureFile file = read(writeDds(h, blocks));
            ASSERT_TRUE(file.flipped);
            const Bytes flipped = imageBytes(file, 0, 0, 0);
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    ASSERT_EQ(texelAt(kind, flipped, width, x, y), texelAt(kind, blocks, width, x, height - 1 - y))
                        << "texel " << x << "," << y;
        }
}

TEST(TextureFileReader, KeepsTheRowOrderOfBlocksThatCannotBeFlippedLosslessly) {
    const auto unflipped = [](const Bytes& file, std::size_t headerSize) {
        const TextureFile texture = read(file);
        EXPECT_FALSE(texture.flipped);
        EXPECT_EQ(texture.data, Bytes(file.begin() + static_cast<std::ptrdiff_t>(headerSize), file.end()));
    };
    {
        SCOPED_TRACE("BC7");
        DdsHeader h;
        h.dx10 = true;
        h.dxgiFormat = 98;
        h.width = 8;
        h.height = 8;
        unflipped(writeDds(h, randomBytes(64, 1)), 148);
    }
    {
        SCOPED_TRACE("BC6H");
        DdsHeader h;
        h.dx10 = true;
        h.dxgiFormat = 95;
        h.width = 4;
        h.height = 4;
        unflipped(writeDds(h, randomBytes(16, 2)), 148);
    }
    {
        // Height 6: rows of the picture would straddle blocks after a flip.
        SCOPED_TRACE("DXT1 8x6");
        DdsHeader h;
        h.pfFlags = ddsw::pfFourCC;
        h.fourCC = fourCC("DXT1");
        h.width = 8;
        h.height = 6;
        unflipped(writeDds(h, randomBytes(32, 3)), 128);
    }
}

} // namespace
} // namespace quorvel
