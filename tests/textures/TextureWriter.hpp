/*
 * Turns a header struct and raw pixel bytes into the bytes of a DDS or KTX 1 file. Header values
 * are written as given, without checks, so a caller can also describe files that no reader should
 * accept. Both writers start from a zeroed header and fill it by offset, through the same
 * little-endian helpers that the samples use for patching. writeKtx first builds the whole file in
 * little-endian order and, for a big-endian one, swaps the finished bytes in place. writeFile and
 * TempDir put such bytes on disk for code that loads from a path.
 */
#pragma once

// Writes small DDS and KTX 1 files for the tests: valid ones to load, and
// bases for the corrupted-header cases.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

using Bytes = std::vector<unsigned char>;

// Writes the lowest byte first on any host, so 0x04030201 becomes 01 02 03 04. The buffer must
// already reach offset + 4, as nothing grows here.
inline void putU32(Bytes& out, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}
// Inverse of putU32. It always assumes little-endian order, so it must not be used on words that
// writeKtx has already swapped.
inline uint32_t getU32(const Bytes& in, std::size_t offset) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[offset + i]) << (8 * i);
    return value;
}
// Grows the buffer first, because putU32 writes only into existing bytes.
inline void appendU32(Bytes& out, uint32_t value) {
    out.resize(out.size() + 4);
    putU32(out, out.size() - 4, value);
}
inline void append(Bytes& out, const Bytes& data) { out.insert(out.end(), data.begin(), data.end()); }

// The array reference accepts exactly four characters plus the terminator, so a code of the wrong
// length does not compile. The first character lands in the lowest byte: "DXT1" gives 0x31545844.
// Going through unsigned char keeps a negative char from filling the upper bits.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

// ----------------------------------------------------------------------------
// DDS

namespace ddsw {
constexpr uint32_t caps = 0x1, height = 0x2, width = 0x4, pixelFormat = 0x1000, mipCount = 0x20000,
                   depth = 0x800000;
constexpr uint32_t pfAlphaPixels = 0x1, pfAlpha = 0x2, pfFourCC = 0x4, pfRgb = 0x40, pfLuminance = 0x20000;
// caps2AllFaces is six bits, 0x400 to 0x8000, one for each cube face. Clearing one of them
// describes a cube map with a missing face.
constexpr uint32_t caps2Cube = 0x200, caps2AllFaces = 0xFC00, caps2Volume = 0x200000;
// Byte offsets of header fields in the file (after the 4-byte magic).
constexpr std::size_t offHeaderSize = 4, offFlags = 8, offHeight = 12, offWidth = 16, offPitch = 20,
                      offDepth = 24, offMipCount = 28, offPfSize = 76, offPfFlags = 80, offFourCC = 84,
                      offBitCount = 88, offRMask = 92, offGMask = 96, offBMask = 100, offAMask = 104,
                      offCaps2 = 112, offDxgi = 128, offDimension = 132, offMisc = 136, offArraySize = 140;
} // namespace ddsw

// The defaults describe a complete 1×1 texture with 32 bits per texel, so a sample sets only what
// differs.
struct DdsHeader {
    uint32_t width = 1, height = 1, depth = 0, mipCount = 1;
    uint32_t flags = ddsw::caps | ddsw::height | ddsw::width | ddsw::pixelFormat;
    uint32_t pfFlags = ddsw::pfRgb | ddsw::pfAlphaPixels;
    uint32_t fourCC = 0, bitCount = 32;
    // Red lies in bits 16 to 23 and blue in the lowest byte, which gives the order B, G, R, A in
    // the file.
    uint32_t rMask = 0x00FF0000, gMask = 0x0000FF00, bMask = 0x000000FF, aMask = 0xFF000000;
    uint32_t caps2 = 0;
    // DX10 extension, written when dx10 is set (and the FourCC becomes "DX10").
    bool dx10 = false;
    // Format 28 is R8G8B8A8_UNORM and dimension 3 is a 2D texture.
    uint32_t dxgiFormat = 28, dimension = 3, miscFlag = 0, arraySize = 1;
};

// Header followed by `data`, which must already be in the file's order
// (layer, face, level) with tightly packed rows.
inline Bytes writeDds(const DdsHeader& h, const Bytes& data) {
    // Magic and header take 4 + 124 = 128 bytes, and the DX10 part adds five words to make 148.
    // Fields not set below, such as the pitch, stay 0.
    Bytes out(h.dx10 ? 148 : 128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    putU32(out, ddsw::offHeaderSize, 124);
    // The mip count flag follows from the count, so the two agree until a test patches one of
    // them.
    putU32(out, ddsw::offFlags, h.flags | (h.mipCount > 1 ? ddsw::mipCount : 0));
    putU32(out, ddsw::offHeight, h.height);
    putU32(out, ddsw::offWidth, h.width);
    putU32(out, ddsw::offDepth, h.depth);
    putU32(out, ddsw::offMipCount, h.mipCount);
    putU32(out, ddsw::offPfSize, 32);
    // With a DX10 header the legacy pixel format only points to it, so the caller's pfFlags and
    // fourCC are not used.
    putU32(out, ddsw::offPfFlags, h.dx10 ? ddsw::pfFourCC : h.pfFlags);
    putU32(out, ddsw::offFourCC, h.dx10 ? fourCC("DX10") : h.fourCC);
    // Bit count and masks have a meaning only for legacy uncompressed data; otherwise they stay 0.
    if (!h.dx10 && !(h.pfFlags & ddsw::pfFourCC)) {
        putU32(out, ddsw::offBitCount, h.bitCount);
        putU32(out, ddsw::offRMask, h.rMask);
        putU32(out, ddsw::offGMask, h.gMask);
        putU32(out, ddsw::offBMask, h.bMask);
        putU32(out, ddsw::offAMask, h.aMask);
    }
    putU32(out, 108, 0x1000); // DDSCAPS_TEXTURE
    putU32(out, ddsw::offCaps2, h.caps2);
    if (h.dx10) {
        putU32(out, ddsw::offDxgi, h.dxgiFormat);
        putU32(out, ddsw::offDimension, h.dimension);
        putU32(out, ddsw::offMisc, h.miscFlag);
        putU32(out, ddsw::offArraySize, h.arraySize);
    }
    // The length is not compared with the header, so the caller has to pass the right number of
    // bytes.
    append(out, data);
    return out;
}

// ----------------------------------------------------------------------------
// KTX 1

namespace ktxw {
constexpr unsigned char identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
// The fields follow each other in 4-byte steps from 12 to 60; writeKtx relies on this when it
// writes them in one loop.
constexpr std::size_t offEndianness = 12, offGlType = 16, offGlTypeSize = 20, offGlFormat = 24,
                      offInternalFormat = 28, offBaseFormat = 32, offWidth = 36, offHeight = 40, offDepth = 44,
                      offArrayElements = 48, offFaces = 52, offLevels = 56, offKeyValueBytes = 60;
} // namespace ktxw

struct KtxHeader {
    // The defaults are GL_UNSIGNED_BYTE, GL_RGBA and GL_RGBA8, that is, uncompressed data with 4
    // bytes per texel.
    uint32_t glType = 0x1401, glTypeSize = 1, glFormat = 0x1908, glInternalFormat = 0x8058,
             glBaseInternalFormat = 0x1908;
    uint32_t width = 1, height = 1, depth = 0, arrayElements = 0, faces = 1, levels = 1;
    std::vector<std::pair<std::string, std::string>> keyValues;
    bool bigEndian = false;
    // Pad every row to 4 bytes as the format asks; false writes them tightly.
    bool padRows = true;
};

// One image of a level: its rows, tightly packed.
struct KtxImage {
    Bytes data;
    // Must be set whenever data is not empty, and must divide its size. With 0 the row loop in
    // writeKtx would never advance, and a partial last row would be read past its end.
    std::size_t rowBytes = 0;
};

// `levels[l]` holds the images of level l in layer, face order.
inline Bytes writeKtx(const KtxHeader& h, const std::vector<std::vector<KtxImage>>& levels,
                      uint32_t elementSize = 1) {
    Bytes out(64, 0);
    std::memcpy(out.data(), ktxw::identifier, 12);
    // In file order, starting with the endianness mark. The last entry holds the place of the
    // key/value size, which is not known yet.
    const uint32_t fields[13] = {0x04030201u,   h.glType,        h.glTypeSize, h.glFormat, h.glInternalFormat,
                                 h.glBaseInternalFormat, h.width, h.height,     h.depth,    h.arrayElements,
                                 h.faces,       h.levels,        0};
    for (int i = 0; i < 13; ++i) putU32(out, 12 + 4 * static_cast<std::size_t>(i), fields[i]);

    Bytes keyValues;
    for (const auto& [key, value] : h.keyValues) {
        // Counts both terminating zeros but neither the size field nor the padding: 14 + 1 + 7 + 1
        // = 23 for the orientation entry.
        const auto size = static_cast<uint32_t>(key.size() + 1 + value.size() + 1);
        appendU32(keyValues, size);
        keyValues.insert(keyValues.end(), key.begin(), key.end());
        keyValues.push_back(0);
        keyValues.insert(keyValues.end(), value.begin(), value.end());
        keyValues.push_back(0);
        while (keyValues.size() % 4) keyValues.push_back(0);
    }
    // Unlike the size of an entry, this total includes size fields and padding, so the same entry
    // adds 28.
    putU32(out, ktxw::offKeyValueBytes, static_cast<uint32_t>(keyValues.size()));
    append(out, keyValues);

    // For a cube map that is not an array, KTX 1 stores the size of a single face as imageSize. In
    // all other cases it covers the whole level.
    const bool cubeFaces = h.faces == 6 && h.arrayElements == 0;
    std::vector<std::size_t> dataRanges; // begin, end pairs of pixel data, for byte swapping
    for (const auto& images : levels) {
        Bytes level;
        std::vector<Bytes> written;
        for (const auto& image : images) {
            Bytes padded;
            // Pads each row by itself: a row of 6 bytes gets 2 zeros. Padding only the end of the
            // image would shift the later rows.
            for (std::size_t row = 0; row * image.rowBytes < image.data.size(); ++row) {
                padded.insert(padded.end(), image.data.begin() + static_cast<std::ptrdiff_t>(row * image.rowBytes),
                              image.data.begin() + static_cast<std::ptrdiff_t>((row + 1) * image.rowBytes));
                while (h.padRows && padded.size() % 4) padded.push_back(0);
            }
            written.push_back(std::move(padded));
        }
        // Taken from the padded images, since imageSize includes row padding. A cube level without
        // images makes at(0) throw.
        const std::size_t imageSize = cubeFaces ? written.at(0).size() : [&] {
            std::size_t total = 0;
            for (const auto& image : written) total += image.size();
            return total;
        }();
        appendU32(out, static_cast<uint32_t>(imageSize));
        for (const auto& image : written) {
            // The range ends before any padding between faces, so only image data is swapped
            // later.
            dataRanges.push_back(out.size());
            append(out, image);
            dataRanges.push_back(out.size());
            while (cubeFaces && out.size() % 4) out.push_back(0);
        }
        while (out.size() % 4) out.push_back(0);
    }

    if (h.bigEndian) {
        // Every 32-bit header word, key/value size and imageSize, then the pixel data by element.
        const auto swapRange = [&](std::size_t begin, std::size_t end, uint32_t unit) {
            // Reverses the bytes of each unit and leaves an incomplete one at the end alone. With
            // a unit of 1 nothing changes.
            for (std::size_t i = begin; i + unit <= end; i += unit)
                for (uint32_t a = 0, b = unit - 1; a < b; ++a, --b) std::swap(out[i + a], out[i + b]);
        };
        // Starts after the 12 identifier bytes, which are the same in both byte orders.
        swapRange(12, 64, 4);
        for (std::size_t kv = 0; kv < keyValues.size();) {
            // Read from keyValues, which is still little-endian; the copy in out is being swapped.
            // The step then rounds up to the next entry: 4 + 23 = 27 becomes 28.
            const uint32_t size = getU32(keyValues, kv);
            swapRange(64 + kv, 64 + kv + 4, 4);
            kv += (4 + size + 3) / 4 * 4;
        }
        std::size_t cursor = 64 + keyValues.size();
        std::size_t range = 0;
        for (const auto& images : levels) {
            swapRange(cursor, cursor + 4, 4);
            // Walks dataRanges in the order it was filled, two entries per image. The cursor
            // follows the image ends and, once aligned to 4, stands on the next imageSize.
            for (std::size_t i = 0; i < images.size(); ++i, range += 2) {
                swapRange(dataRanges[range], dataRanges[range + 1], elementSize);
                cursor = dataRanges[range + 1];
            }
            while (cursor % 4) ++cursor;
        }
    }
    return out;
}

// ----------------------------------------------------------------------------

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    // Binary mode prevents newline translation, which would alter pixel and header bytes on some
    // platforms.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh temporary folder, removed with its contents at destruction.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "marrowlight-tex-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and path is
        // set only after it succeeds.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir() {
        // The overload with an error code does not report file system errors by throwing, which
        // would end the program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would be a second owner and would remove the folder while the first is still using
    // it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Only joins the names; it creates no file.
    std::filesystem::path operator/(const std::string& name) const { return path / name; }

    std::filesystem::path path;
};

} // namespace quorvel::test
