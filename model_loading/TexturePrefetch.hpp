// Decoding the pictures a model's materials name on a second core while the
// model is parsed, so that its import only has to upload them. Nothing here
// touches OpenGL.
#pragma once

#include "model_loading/DecodedTextures.hpp"

#include <tiny_obj_loader.h>

#include <atomic>
#include <cstddef>
#include <future>
#include <string>
#include <vector>

namespace quorvel {

// The MTL libraries named on `mtllib` lines within the first `headBytes` bytes
// of the OBJ file at `objPath`, as the parser looks for them: each name next
// to the OBJ file; of the names on one line (separated by spaces, a backslash
// taking the next character as it is) only the first that can be opened.
// Nothing when the file cannot be read.
std::vector<std::string> mtlLibrariesNamedAtTop(const std::string& objPath, std::size_t headBytes = 64 * 1024);

// Decodes, once each, the pictures that `materials` name as diffuse, specular
// and normal maps, from where the import will load them for a model in
// `baseFolder` (findTexture). DDS and KTX files are left to the import, which
// reads them without decoding; so is a picture that fails to decode, which
// the import then meets again and reports. Stops between pictures once
// `cancelled` is set. The decoded pictures wait in memory for the import, next
// to the textures already made: once they would hold more than `budgetBytes`,
// the pictures that follow are left to the import, which makes each texture
// and lets its picture go before decoding the next.
inline constexpr std::size_t texturePrefetchBudget = std::size_t{256} << 20;
DecodedTextures decodeMaterialTextures(const std::vector<tinyobj::material_t>& materials,
                                       const std::string& baseFolder, const std::atomic<bool>* cancelled = nullptr,
                                       std::size_t budgetBytes = texturePrefetchBudget);

// Decodes, on its own thread, the pictures of the libraries the OBJ file at
// `objPath` names at its top (mtlLibrariesNamedAtTop), while the caller parses
// the file. That is a guess at what the import will load: a library named
// further down is missed, and the import decodes whatever is missing itself.
class TexturePrefetch {
public:
    // Without a thread to be had, decodes nothing.
    explicit TexturePrefetch(const std::string& objPath);
    // Stops after the picture under way and waits for it.
    ~TexturePrefetch();
    TexturePrefetch(const TexturePrefetch&) = delete;
    TexturePrefetch& operator=(const TexturePrefetch&) = delete;

    // Waits for the decoding and hands over what it decoded (nothing after a
    // failure of its own, such as running out of memory).
    DecodedTextures finish();

private:
    std::atomic<bool> cancelled{false};
    std::future<DecodedTextures> decoding;
};

} // namespace quorvel
