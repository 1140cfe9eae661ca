#include "model_loading/ParseAhead.hpp"

#include "model_loading/MtlMaterials.hpp"
#include "model_loading/TexturePrefetch.hpp"

#include <exception>
#include <utility>

namespace quorvel {

ParseAhead::ParseAhead(std::vector<PlannedFile> list) : files(std::move(list)) { start(0); }

void ParseAhead::start(std::size_t index) {
    if (index >= files.size()) return;
    parsing = SecondCoreTask<std::optional<ObjParseResult>>(
        [file = files[index]](const std::atomic<bool>& cancelled) -> std::optional<ObjParseResult> {
            try {
                const std::string path = file.path.generic_string();
                ObjParseResult result = parseObjQuietly(path, file.triangulate);
                if (result.parsed)
                    result.textures = decodeMaterialTextures(result.reader.GetMaterials(), baseFolderOf(path),
                                                             &cancelled);
                result.prescan = file.prescan;
                return result;
            } catch (const std::exception&) {
                // Out of memory and the like: the import parses again and meets it.
                return std::nullopt;
            }
        });
}

std::optional<ObjParseResult> ParseAhead::take(const std::filesystem::path& path, bool triangulate) {
    if (stopped || next >= files.size() || files[next].triangulate != triangulate ||
        files[next].path.generic_string() != path.generic_string()) {
        stopped = true;
        parsing = {};
        return std::nullopt;
    }
    std::optional<ObjParseResult> result = parsing.get();
    if (!result) {
        stopped = true;
        return std::nullopt;
    }
    start(++next);
    return result;
}

} // namespace quorvel
