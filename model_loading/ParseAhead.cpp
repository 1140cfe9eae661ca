#include "model_loading/ParseAhead.hpp"

#include "model_loading/ModelSources.hpp"
#include "model_loading/TexturePrefetch.hpp"

#include <exception>
#include <utility>

namespace quorvel {

std::vector<ParseAheadFile> startupModelFiles(const std::filesystem::path& triangleFolder,
                                              const std::filesystem::path& quadFolder) {
    std::vector<ParseAheadFile> files;
    for (const auto& [folder, triangulate] : {std::pair{triangleFolder, true}, std::pair{quadFolder, false}}) {
        try {
            for (const auto& file : modelFolderFiles(folder)) files.push_back({file, triangulate});
        } catch (const std::exception&) {
            // The scan meets the same error and reports it.
        }
    }
    return files;
}

std::vector<ParseAheadFile> commandLineModelFiles(const std::vector<std::string>& paths) {
    std::vector<ParseAheadFile> files;
    try {
        const ModelSources sources = collectModelSources(paths);
        for (const auto& file : sources.triangleFiles) files.push_back({file, true});
        for (const auto& file : sources.quadFiles) files.push_back({file, false});
    } catch (const std::exception&) {
        // The import collects the same sources and reports the error.
        files.clear();
    }
    return files;
}

ParseAhead::ParseAhead(std::vector<ParseAheadFile> list) : files(std::move(list)) {
    if (!files.empty()) worker = std::thread([this] { run(); });
}

ParseAhead::~ParseAhead() {
    abandoned = true;
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
}

void ParseAhead::run() {
    for (std::size_t index = 0;; ++index) {
        ParseAheadFile file;
        {
            std::unique_lock lock(mutex);
            // Parse the next file only once the one before it was taken.
            changed.wait(lock, [&] { return stopping || next == index; });
            if (stopping || index >= files.size()) return;
            file = files[index];
        }
        ObjParseResult result;
        try {
            const std::string path = file.path.generic_string();
            result = parseObjQuietly(path, file.triangulate);
            if (result.parsed)
                result.textures = decodeMaterialTextures(result.reader.GetMaterials(), baseFolderOf(path), &abandoned);
        } catch (const std::exception&) {
            // Out of memory and the like: the import parses again and meets it.
            const std::lock_guard lock(mutex);
            stopping = true;
            changed.notify_all();
            return;
        }
        {
            const std::lock_guard lock(mutex);
            ready = std::move(result);
        }
        changed.notify_all();
    }
}

std::optional<ObjParseResult> ParseAhead::take(const std::filesystem::path& path, bool triangulate) {
    std::unique_lock lock(mutex);
    if (stopping || next >= files.size() || files[next].triangulate != triangulate ||
        files[next].path.generic_string() != path.generic_string()) {
        stopping = true;
        abandoned = true;
        lock.unlock();
        changed.notify_all();
        return std::nullopt;
    }
    changed.wait(lock, [&] { return stopping || ready.has_value(); });
    if (!ready) return std::nullopt;
    std::optional<ObjParseResult> result = std::move(ready);
    ready.reset();
    ++next;
    lock.unlock();
    changed.notify_all();
    return result;
}

} // namespace quorvel
