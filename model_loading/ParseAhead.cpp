/*
 * Keeps a parse running on the second core while the import is busy with the model before it. The
 * constructor starts the first file; take() waits for the parse under way, hands over its result
 * and starts the following one. Calls to take() must follow the order of the list, since the first
 * mismatch or failed parse sets `stopped` for good.
 */
#include "model_loading/ParseAhead.hpp"

#include "model_loading/MtlMaterials.hpp"
#include "model_loading/TexturePrefetch.hpp"

#include <chrono>
#include <exception>
#include <utility>

namespace quorvel {

ParseAhead::ParseAhead(std::vector<PlannedFile> list) : files(std::move(list)) { start(0); }

void ParseAhead::start(std::size_t index) {
    if (index >= files.size()) return;
    watch = std::make_shared<ParseWatch>();
    parsing = SecondCoreTask<std::optional<ObjParseResult>>(
        [file = files[index], progress = watch](const std::atomic<bool>& cancelled) -> std::optional<ObjParseResult> {
            try {
                const std::string path = file.path.generic_string();
                progress->cancelled = &cancelled;
                ObjParseResult result = parseObjQuietly(path, file.triangulate, progress.get());
                if (cancelled) return std::nullopt;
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

std::optional<ObjParseResult> ParseAhead::take(const std::filesystem::path& path, bool triangulate,
                                               ImportListener* listener) {
    if (stopped || next >= files.size() || files[next].triangulate != triangulate ||
        files[next].path.generic_string() != path.generic_string()) {
        stopped = true;
        // Assigning an empty task cancels the parse under way and waits for it, so a mismatch can
        // block here for a while.
        parsing = {};
        return std::nullopt;
    }
    constexpr std::chrono::milliseconds tick(40);
    while (!parsing.waitFor(tick))
        if (listener) listener->waiting(watch->fraction());
    std::optional<ObjParseResult> result = parsing.get();
    if (!result) {
        stopped = true;
        return std::nullopt;
    }
    // For a list of two files the second take() calls start(2), which returns at once; a third
    // call ends at the range test above.
    start(++next);
    return result;
}

} // namespace quorvel
