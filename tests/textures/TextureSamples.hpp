/*
 * Builds complete texture files in memory by filling a header struct and passing it, with
 * patterned pixel bytes, to writeDds or writeKtx. The corruptCases table makes each base file
 * once, then overwrites header fields in copies or cuts their ends, and pairs the result with the
 * reason the reader should give. Literal offsets and sizes in its rows, such as 128 + 256 or 27,
 * follow from the dimensions and key/value text of the samples. A change to a sample therefore
 * means checking the rows built on it.
 */
#pragma once

// Small valid DDS and KTX files, and the corrupted variants made from them:
// one row per header check, truncations at every section boundary, and sizes
// that overflow 32 or 64 bits.

#include "TextureWriter.hpp"

#include "gpu/TextureFile.hpp"

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

// Bytes 0, 1, 2, ... (mod 251, so images of different sizes differ).
inline Bytes pattern(std::size_t size, unsigned seed = 0) {
    // The modulus keeps the pattern from lining up with power-of-two image sizes. In the 340 bytes
    // of ddsMipmapped, level 1 starts at byte 256 with the value 5, not 0, so reading a level from
    // the wrong offset shows up. A seed shifts the start in the same way for images built
    // separately.
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i + seed) % 251);
    return bytes;
}

// Legacy header, B8G8R8A8 masks, 8×8 with 4 levels (256 + 64 + 16 + 4 bytes).
inline Bytes ddsMipmapped() {
    DdsHeader h;
    h.width = 8;
    h.height = 8;
    // Four levels (8, 4, 2, 1) are the full chain for 8×8, so a patched count of 5 is already one
    // too many. A count above 1 also makes writeDds set the mip count flag.
    h.mipCount = 4;
    return writeDds(h, pattern(340));
}

// DX10 header, R8G8B8A8_UNORM 4×4, one level.
inline Bytes ddsDx10() {
    DdsHeader h;
    // Switches writeDds to the 148-byte header. The DXGI format and the 2D dimension come from the
    // DdsHeader defaults, and the legacy masks are not written.
    h.dx10 = true;
    h.width = 4;
    h.height = 4;
    return writeDds(h, pattern(64));
}

// DX10 cube map, R8G8B8A8_UNORM 2×2, arraySize 1.
inline Bytes ddsDx10Cube() {
    DdsHeader h;
    h.dx10 = true;
    h.width = 2;
    h.height = 2;
    // Marks the cube in the DX10 header. The array size stays at its default of 1 because it
    // counts cubes there, not faces.
    h.miscFlag = 0x4;
    h.caps2 = ddsw::caps2Cube | ddsw::caps2AllFaces;
    // Six faces of 2 × 2 texels at 4 bytes, 16 bytes each.
    return writeDds(h, pattern(6 * 16));
}

// Legacy cube map, 2×2 B8G8R8A8.
inline Bytes ddsCube() {
    DdsHeader h;
    h.width = 2;
    h.height = 2;
    // Without a DX10 header these bits are the only sign of a cube map, and all six face bits must
    // be set for the file to load.
    h.caps2 = ddsw::caps2Cube | ddsw::caps2AllFaces;
    return writeDds(h, pattern(6 * 16));
}

// DX10 volume, 2×2×2 R8G8B8A8_UNORM.
inline Bytes ddsDx10Volume() {
    DdsHeader h;
    h.dx10 = true;
    // The value 4 selects a 3D texture in the DX10 header; 2 is 1D and the default 3 is 2D.
    h.dimension = 4;
    h.width = 2;
    h.height = 2;
    h.depth = 2;
    // Added to the default flags, not assigned, so the required width, height and pixel format
    // bits remain. A row below clears this bit and caps2 together to get a 3D file without the
    // volume flag.
    h.flags |= ddsw::depth;
    h.caps2 = ddsw::caps2Volume;
    return writeDds(h, pattern(32));
}

// DX10 1D texture of 4 texels.
inline Bytes ddsDx10OneD() {
    DdsHeader h;
    h.dx10 = true;
    // A 1D texture must have height 1; one of the rows patches it to 2 to get the refusal.
    h.dimension = 2;
    h.width = 4;
    h.height = 1;
    return writeDds(h, pattern(16));
}

// DXT1, 8×8 (four blocks).
inline Bytes ddsBc1() {
    DdsHeader h;
    h.width = 8;
    h.height = 8;
    // Replaces the default RGB flags. With the FourCC bit set, writeDds leaves the bit count and
    // masks at zero.
    h.pfFlags = ddsw::pfFourCC;
    h.fourCC = fourCC("DXT1");
    return writeDds(h, pattern(32));
}

// Gives image i the seed seed + i, so neighbouring faces or layers start with different bytes and
// a mix-up between them can be seen. All images share one size and row length.
inline std::vector<KtxImage> ktxImages(std::size_t count, std::size_t rowBytes, std::size_t size, unsigned seed = 0) {
    std::vector<KtxImage> images;
    for (std::size_t i = 0; i < count; ++i) images.push_back({pattern(size, seed + static_cast<unsigned>(i)), rowBytes});
    return images;
}

// RGBA8 4×4 with 3 levels and one key/value entry.
inline KtxHeader ktxMipmappedHeader() {
    KtxHeader h;
    h.width = 4;
    h.height = 4;
    h.levels = 3;
    // The entry takes 14 + 1 bytes for the key and 7 + 1 for the value, 23 in all. With its 4-byte
    // size field that is 27, padded to 28. The rows that patch a size of 27 or 25 depend on this
    // text.
    h.keyValues = {{"KTXOrientation", "S=r,T=d"}};
    return h;
}
inline Bytes ktxMipmapped(bool bigEndian = false) {
    KtxHeader h = ktxMipmappedHeader();
    h.bigEndian = bigEndian;
    // Levels of 4×4, 2×2 and 1×1 texels with rows of 16, 8 and 4 bytes. The seeds 0, 1 and 2 set
    // them apart. The element size stays 1, so a big-endian file swaps its header and size words
    // but not the pixels.
    return writeKtx(h, {ktxImages(1, 16, 64), ktxImages(1, 8, 16, 1), ktxImages(1, 4, 4, 2)});
}

// RGBA8 2×2 cube map (one imageSize per face, faces padded).
inline Bytes ktxCube() {
    KtxHeader h;
    h.width = 2;
    h.height = 2;
    // With six faces and no array elements, writeKtx stores the size of one face, 16, as
    // imageSize. A row patches in 96, the size of all six, and expects a refusal.
    h.faces = 6;
    return writeKtx(h, {ktxImages(6, 8, 16)});
}

// BC1 (GL_COMPRESSED_RGBA_S3TC_DXT1_EXT) 8×8.
inline Bytes ktxBc1() {
    KtxHeader h;
    // KTX requires both glType and glFormat to be 0 for compressed data. Two rows set one of them
    // again to get the refusal.
    h.glType = 0;
    h.glFormat = 0;
    h.glInternalFormat = s3tc::rgbaDxt1;
    h.width = 8;
    h.height = 8;
    // A row here is a row of blocks: two blocks of 8 bytes make 16, and two such rows make 32.
    return writeKtx(h, {ktxImages(1, 16, 32)});
}

// One row of the table, used with aggregate initialisation. The limits come last and have a
// default, so rows that don't need their own can leave them out.
struct CorruptCase {
    std::string name;
    std::string extension; // "dds" or "ktx"
    Bytes bytes;
    // Substring of the reader's reason; empty when the file must load.
    std::string expected;
    // Limits other than a real context's: for the reader alone.
    std::optional<TextureLimits> limits = std::nullopt;
};

// Takes the bytes by value, so the base file stays intact and calls can be nested to change
// several fields. The value is written in little-endian order, and four bytes must exist at
// offset.
inline Bytes patched(Bytes bytes, std::size_t offset, uint32_t value) {
    putU32(bytes, offset, value);
    return bytes;
}
// Works on a copy. The size must not exceed the current one, because resize would then append
// zeros instead of cutting.
inline Bytes truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}
// Gives the position of the first imageSize: 64 header bytes plus the key/value block, so 64 + 28
// = 92 for ktxMipmapped. It reads the length as little-endian and does not fit a byte-swapped
// file.
inline std::size_t ktxDataStart(const Bytes& ktx) { return 64 + getU32(ktx, ktxw::offKeyValueBytes); }

inline std::vector<CorruptCase> corruptCases() {
    using namespace ddsw;
    // The header ends at byte 128, level 0 at 384 and the file at 468; the truncation rows cut at
    // or next to these borders.
    const Bytes dds = ddsMipmapped();
    // Its header ends at 148. The cut at 140 leaves a whole legacy header that announces a DX10
    // part which is not complete.
    const Bytes dx10 = ddsDx10();
    const Bytes cube = ddsCube();
    // The array size 0x2AAAAAAB times 6 faces is 2^32 + 2. In 32 bits that wraps to 2, which would
    // look like a small, valid layer count.
    const Bytes dx10Cube = ddsDx10Cube();
    const Bytes volume = ddsDx10Volume();
    // After the key/value block come an imageSize and 64 bytes, another and 16 bytes, and another
    // and 4 bytes. The truncation rows add up these parts, so kvEnd + 4 + 64 is the end of level
    // 0.
    const Bytes ktx = ktxMipmapped();
    // It has no key/value entries, so its first imageSize lies directly at byte 64.
    const Bytes ktxCubeFile = ktxCube();
    const Bytes ktxBc1File = ktxBc1();
    const std::size_t kvEnd = ktxDataStart(ktx);
    constexpr uint32_t all = std::numeric_limits<uint32_t>::max();
    // Lifts the device limits, so that oversized dimensions get past those checks and reach the
    // integer range and overflow checks behind them.
    const TextureLimits huge{all, all, all, all};

    // The field that normally holds four characters holds the plain number 116 here, which stands
    // for RGBA32F. At 16 bytes a texel, 16384 × 16384 needs exactly 2^32 bytes. In 32 bits that
    // would wrap to 0, and the short file would seem long enough.
    Bytes hugeFloat = patched(patched(patched(patched(dds, offPfFlags, pfFourCC), offFourCC, 116), offWidth, 16384),
                              offHeight, 16384);
    // One level keeps the total at exactly 2^32; smaller levels would add to it.
    putU32(hugeFloat, offMipCount, 1);
    // 2^31 - 1 is the largest signed 32-bit value, so the dimensions stay in range. Their product
    // times 16 is close to 2^66 and does not fit 64 bits.
    Bytes hugeFloatWide = patched(patched(hugeFloat, offWidth, 0x7FFFFFFF), offHeight, 0x7FFFFFFF);

    // Four slices of one 8-byte block need 32 bytes, just what the file holds. The refusal must
    // therefore come from the format and not from the size.
    Bytes bc1Volume = patched(patched(volume, offDxgi, 71), offDepth, 4);
    Bytes withExtra = dds;
    // Trailing bytes are allowed: both files with extra data must load.
    withExtra.insert(withExtra.end(), 100, 0xEE);
    Bytes ktxWithExtra = ktx;
    ktxWithExtra.insert(ktxWithExtra.end(), 64, 0xEE);

    // Many values sit at the edge of a check. A width of 16385 is refused by the size limit, while
    // the 16384 of hugeFloat must get as far as the data size check. The key/value entry size
    // 0xFFFFFFFD plus its 4-byte size field wraps to 1 in 32 bits and would seem to fit its block.
    // The rows with an empty reason guard the other side: they hold unusual values that the reader
    // has to accept.
    return {
        // DDS: container and header sizes
        {"dds wrong magic", "dds", patched(dds, 0, fourCC("DDX ")), "not a DDS or KTX 1 file"},
        {"dds header size 123", "dds", patched(dds, offHeaderSize, 123), "header size is not 124"},
        {"dds pixel format size 0", "dds", patched(dds, offPfSize, 0), "pixel format size is not 32"},
        {"dds 8 bytes", "dds", truncated(dds, 8), "shorter than its header"},
        {"dds ends inside the magic", "dds", truncated(dds, 3), "not a DDS or KTX 1 file"},
        {"dds ends after the magic", "dds", truncated(dds, 4), "shorter than its header"},
        {"dds ends one byte before the header end", "dds", truncated(dds, 127), "shorter than its header"},
        {"dds ends at the header end", "dds", truncated(dds, 128), "shorter than its image data"},
        {"dds ends inside level 0", "dds", truncated(dds, 128 + 255), "shorter than its image data"},
        {"dds ends after level 0", "dds", truncated(dds, 128 + 256), "shorter than its image data"},
        {"dds ends one byte early", "dds", truncated(dds, dds.size() - 1), "shorter than its image data"},
        {"dds with DX10 FourCC ends before the DX10 header", "dds", truncated(dx10, 140),
         "shorter than its DX10 header"},
        {"dds ends at the DX10 header end", "dds", truncated(dx10, 148), "shorter than its image data"},
        // DDS: dimensions and levels
        {"dds width 0", "dds", patched(dds, offWidth, 0), "width or height is zero"},
        {"dds height 0", "dds", patched(dds, offHeight, 0), "width or height is zero"},
        {"dds width above the maximum texture size", "dds", patched(dds, offWidth, 16385), "maximum texture size"},
        {"dds width 2^31 with unlimited limits", "dds", patched(dds, offWidth, 0x80000000u), "out of range", huge},
        {"dds mip count above what 8x8 allows", "dds", patched(dds, offMipCount, 5), "more mip levels"},
        {"dds mip count 2^32-1", "dds", patched(dds, offMipCount, all), "more mip levels"},
        {"dds mip count 0 means one level", "dds", patched(dds, offMipCount, 0), ""},
        {"dds pitchOrLinearSize is ignored", "dds", patched(dds, offPitch, all), ""},
        {"dds extra bytes after the last image", "dds", withExtra, ""},
        // DDS: pixel formats
        {"dds unknown FourCC", "dds", patched(patched(dds, offPfFlags, pfFourCC), offFourCC, fourCC("ABCD")),
         "unsupported DDS FourCC"},
        {"dds unknown RGB masks", "dds", patched(dds, offRMask, 0x0F0F0F0F), "unsupported DDS RGB layout"},
        {"dds pixel format of no kind", "dds", patched(dds, offPfFlags, 0), "no known kind"},
        {"dds unknown DXGI format", "dds", patched(dx10, offDxgi, 1000), "unsupported DXGI format"},
        {"dds typeless DXGI format", "dds", patched(dx10, offDxgi, 27), "unsupported DXGI format"},
        // DDS: cube maps, volumes, arrays
        {"dds cube map missing a face", "dds", patched(cube, offCaps2, caps2Cube | (caps2AllFaces & ~0x800u)),
         "without all six faces"},
        {"dds cube map not square", "dds", patched(cube, offWidth, 1), "not square"},
        {"dds cube map and volume", "dds", patched(cube, offCaps2, caps2Cube | caps2AllFaces | caps2Volume),
         "both cube map and volume"},
        {"dds cube map above the maximum cube size", "dds",
         patched(patched(cube, offWidth, 16385), offHeight, 16385), "maximum cube map size"},
        {"dds legacy volume with depth 0", "dds",
         patched(patched(dds, offCaps2, caps2Volume), offDepth, 0), "zero texture dimension"},
        {"dds volume above the maximum 3D size", "dds", patched(volume, offDepth, 2049), "maximum 3D texture size"},
        {"dds DX10 3D without the volume flag", "dds",
         patched(patched(volume, offFlags, getU32(volume, offFlags) & ~depth), offCaps2, 0),
         "without the volume flag"},
        {"dds DX10 3D with an array size of 2", "dds", patched(volume, offArraySize, 2), "array size other than 1"},
        {"dds DX10 3D marked as cube map", "dds", patched(volume, offMisc, 0x4), "3D texture marked as cube map"},
        {"dds DX10 1D with height 2", "dds", patched(ddsDx10OneD(), offHeight, 2), "height other than 1"},
        {"dds DX10 unknown resource dimension", "dds", patched(dx10, offDimension, 5),
         "unsupported DDS resource dimension"},
        {"dds DX10 array size 0", "dds", patched(dx10, offArraySize, 0), "array size is zero"},
        {"dds DX10 array size above the maximum layers", "dds", patched(dx10, offArraySize, 2049),
         "exceeds the maximum array layers"},
        {"dds DX10 cube array size whose six faces wrap 32 bits", "dds",
         patched(dx10Cube, offArraySize, 0x2AAAAAABu), "exceeds the maximum array layers"},
        {"dds DX10 cube array size 2^31-1 with unlimited limits", "dds", patched(dx10Cube, offArraySize, 0x7FFFFFFF),
         "exceeds the maximum array layers", huge},
        {"dds DX10 array of 2 without data for the second layer", "dds", patched(dx10, offArraySize, 2),
         "shorter than its image data"},
        {"dds block-compressed volume", "dds", bc1Volume, "block-compressed data is only supported"},
        // DDS: sizes that overflow
        {"dds 16384x16384 RGBA32F: 2^32 bytes", "dds", hugeFloat, "shorter than its image data"},
        {"dds (2^31-1)^2 RGBA32F overflows 64 bits", "dds", hugeFloatWide, "image size overflows", huge},

        // KTX: container and header
        {"ktx wrong identifier", "ktx", patched(ktx, 4, 0), "not a DDS or KTX 1 file"},
        {"ktx ends inside the identifier", "ktx", truncated(ktx, 11), "not a DDS or KTX 1 file"},
        {"ktx ends after the identifier", "ktx", truncated(ktx, 12), "shorter than its header"},
        {"ktx ends one byte before the header end", "ktx", truncated(ktx, 63), "shorter than its header"},
        {"ktx ends at the header end", "ktx", truncated(ktx, 64), "key/value data runs past"},
        {"ktx ends inside the key/value data", "ktx", truncated(ktx, kvEnd - 1), "key/value data runs past"},
        {"ktx ends after the key/value data", "ktx", truncated(ktx, kvEnd), "shorter than its image data"},
        {"ktx ends inside the first imageSize", "ktx", truncated(ktx, kvEnd + 2), "shorter than its image data"},
        {"ktx ends inside level 0", "ktx", truncated(ktx, kvEnd + 4 + 30), "shorter than its image data"},
        {"ktx ends after level 0", "ktx", truncated(ktx, kvEnd + 4 + 64), "shorter than its image data"},
        {"ktx ends after level 1", "ktx", truncated(ktx, kvEnd + 4 + 64 + 4 + 16), "file ends inside"},
        {"ktx ends one byte early", "ktx", truncated(ktx, ktx.size() - 1), "runs past the end of the file"},
        {"ktx extra bytes after the last image", "ktx", ktxWithExtra, ""},
        {"ktx endianness garbage", "ktx", patched(ktx, ktxw::offEndianness, 0x01020305), "endianness"},
        {"ktx byte-swapped file", "ktx", ktxMipmapped(true), ""},
        {"ktx glTypeSize 3", "ktx", patched(ktx, ktxw::offGlTypeSize, 3), "glTypeSize"},
        {"ktx glType 0 with glFormat set", "ktx", patched(ktx, ktxw::offGlType, 0), "not both zero or both set"},
        {"ktx glFormat 0 with glType set", "ktx", patched(ktx, ktxw::offGlFormat, 0), "not both zero or both set"},
        {"ktx glType and glFormat 0 for uncompressed data", "ktx",
         patched(patched(ktx, ktxw::offGlType, 0), ktxw::offGlFormat, 0), ""},
        {"ktx compressed data with a glType", "ktx", patched(ktxBc1File, ktxw::offGlType, 0x1401),
         "compressed data with a glType"},
        {"ktx compressed data with a glFormat", "ktx", patched(ktxBc1File, ktxw::offGlFormat, 0x1908),
         "compressed data with a glType"},
        {"ktx unknown internal format", "ktx", patched(ktx, ktxw::offInternalFormat, 0x1234),
         "unsupported internal format"},
        {"ktx unknown glType", "ktx", patched(ktx, ktxw::offGlType, 0x1234), "unsupported pixel format or type"},
        {"ktx packed type with the wrong component count", "ktx", patched(ktx, ktxw::offGlType, 0x8363),
         "packed pixel type"},
        {"ktx integer internal format with a normalized client format", "ktx",
         patched(ktx, ktxw::offInternalFormat, 0x8D7C), "does not match the internal format"},
        // KTX: dimensions, faces, levels
        {"ktx width 0", "ktx", patched(ktx, ktxw::offWidth, 0), "width is zero"},
        {"ktx depth without height", "ktx", patched(patched(ktx, ktxw::offHeight, 0), ktxw::offDepth, 4),
         "depth without height"},
        {"ktx depth 1 is a 2D texture", "ktx", patched(ktx, ktxw::offDepth, 1), ""},
        {"ktx 0 faces is one face", "ktx", patched(ktx, ktxw::offFaces, 0), ""},
        {"ktx 3 faces", "ktx", patched(ktx, ktxw::offFaces, 3), "face count is not 1 or 6"},
        {"ktx cube map not square", "ktx", patched(ktxCubeFile, ktxw::offHeight, 1), "not square"},
        {"ktx 3D cube map", "ktx", patched(ktxCubeFile, ktxw::offDepth, 2), "cube map that is not 2D"},
        {"ktx array of 3D textures", "ktx",
         patched(patched(ktx, ktxw::offDepth, 2), ktxw::offArrayElements, 2), "array of 3D textures"},
        {"ktx width above the maximum texture size", "ktx", patched(ktx, ktxw::offWidth, 16385),
         "maximum texture size"},
        {"ktx array above the maximum layers", "ktx", patched(ktx, ktxw::offArrayElements, 2049),
         "maximum array layers"},
        {"ktx 33 levels", "ktx", patched(ktx, ktxw::offLevels, 33), "level count above 32"},
        {"ktx 2^32-1 levels", "ktx", patched(ktx, ktxw::offLevels, all), "level count above 32"},
        {"ktx 4 levels on 4x4", "ktx", patched(ktx, ktxw::offLevels, 4), "more mip levels"},
        {"ktx 0 levels holds level 0 only", "ktx", patched(ktx, ktxw::offLevels, 0), ""},
        // KTX: key/value data
        {"ktx key/value size past the end of the file", "ktx", patched(ktx, ktxw::offKeyValueBytes, 4096),
         "key/value data runs past"},
        {"ktx key/value size not a multiple of 4", "ktx", patched(ktx, ktxw::offKeyValueBytes, 27),
         "not a multiple of 4"},
        {"ktx key/value entry past its block", "ktx", patched(ktx, 64, 25), "entry runs past its block"},
        {"ktx key/value entry size wrapping 32 bits", "ktx", patched(ktx, 64, 0xFFFFFFFDu),
         "entry runs past its block"},
        // KTX: image sizes
        {"ktx imageSize one too large", "ktx", patched(ktx, kvEnd, 65), "imageSize does not match"},
        {"ktx imageSize one too small", "ktx", patched(ktx, kvEnd, 63), "imageSize does not match"},
        {"ktx imageSize 2^32-1", "ktx", patched(ktx, kvEnd, all), "imageSize does not match"},
        {"ktx cube imageSize counting all six faces", "ktx", patched(ktxCubeFile, 64, 96),
         "imageSize does not match"},
        {"ktx (2^31-1)^2 RGBA32F overflows 64 bits", "ktx",
         patched(patched(patched(patched(patched(ktx, ktxw::offInternalFormat, 0x8814), ktxw::offGlType, 0x1406),
                                 ktxw::offWidth, 0x7FFFFFFF),
                         ktxw::offHeight, 0x7FFFFFFF),
                 ktxw::offLevels, 1),
         "image size overflows", huge},
    };
}

} // namespace quorvel::test
