// libFuzzer entry point for the DDS/KTX reader. Every input is read twice:
// with the limits of a minimal OpenGL 4.4 context, and with no limits at all
// so that the size arithmetic meets the largest values a header can hold.
// Refusing an input is fine; anything else that escapes, a sanitizer report or
// an inconsistent result is a finding.
//
// With TEXTURE_FUZZ_SEED_DIR set, the program writes the tests' sample files
// (valid and corrupted) into that folder as a seed corpus and exits.

#include "TextureSamples.hpp"

#include "gpu/TextureFile.hpp"

#include <cstdlib>
#include <limits>
#include <string>

using namespace quorvel;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void readAndCheck(const uint8_t* data, size_t size, const TextureLimits& limits) {
    try {
        const TextureFile file = readTextureFile(std::span<const unsigned char>(data, size), limits);
        check(file.width > 0 && file.height > 0 && file.depth > 0);
        check(file.layers > 0 && (file.faces == 1 || file.faces == 6) && file.levels > 0 && file.levels <= 32);
        check(file.images.size() == static_cast<size_t>(file.layers) * static_cast<size_t>(file.faces) *
                                        static_cast<size_t>(file.levels));
        // Images never hold more than the file did.
        check(file.data.size() <= size);
        size_t end = 0;
        for (const TextureFileImage& image : file.images) {
            check(image.offset == end && image.size > 0);
            end = image.offset + image.size;
        }
        check(end == file.data.size());
        check(file.channelCount() >= 0 && file.channelCount() <= 4);
    } catch (const TextureFileError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TEXTURE_FUZZ_SEED_DIR")) {
        using namespace quorvel::test;
        const std::filesystem::path dir(folder);
        int index = 0;
        for (const Bytes& bytes : {ddsMipmapped(), ddsDx10(), ddsDx10Cube(), ddsCube(), ddsDx10Volume(),
                                   ddsDx10OneD(), ddsBc1(), ktxMipmapped(), ktxMipmapped(true), ktxCube(), ktxBc1()})
            writeFile(dir / ("sample" + std::to_string(index++)), bytes);
        for (const CorruptCase& row : corruptCases()) writeFile(dir / ("case" + std::to_string(index++)), row.bytes);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readAndCheck(data, size, TextureLimits{});
    constexpr uint32_t unlimited = std::numeric_limits<uint32_t>::max();
    readAndCheck(data, size, TextureLimits{unlimited, unlimited, unlimited, unlimited});
    return 0;
}
