// Decoding the pictures a model's materials name on a second core while the
// model is parsed, so that its import only has to upload them. Nothing here
// touches OpenGL.
#pragma once

#include "model_loading/DecodedTextures.hpp"
#include "model_loading/ObjPrescan.hpp"
#include "model_loading/SecondCoreTask.hpp"

#include <tiny_obj_loader.h>

#include <atomic>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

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

// Decodes on the second core the pictures of the libraries the OBJ file at
// `objPath` names (from `known`, its prescan, or from a prescan of its own),
// while the caller parses the file. Libraries that cannot be read give
// nothing here: the import meets them and decodes whatever is missing itself.
class TexturePrefetch {
public:
    explicit TexturePrefetch(const std::string& objPath, std::optional<ObjPrescan> known = std::nullopt);

    // Waits for the decoding and hands over what it decoded (nothing after a
    // failure of its own, such as running out of memory). Once.
    DecodedTextures finish();

    // The file's prescan, made on the second core before the decoding starts
    // (waits for it); nothing when the file could not be read.
    const std::optional<ObjPrescan>& prescan() const;

private:
    std::shared_ptr<std::promise<std::optional<ObjPrescan>>> scanned;
    std::shared_future<std::optional<ObjPrescan>> scan;
    SecondCoreTask<DecodedTextures> decoding; // stopped after the picture under way when dropped; last
};

} // namespace quorvel
