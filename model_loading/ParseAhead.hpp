// Parsing the model files ahead of their import, on a second thread, so that
// the parse of the next model overlaps the window and context set-up, the
// shader programs and the GPU side of the model before it. Nothing here
// touches OpenGL.
#pragma once

#include "model_loading/ObjParse.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {

// One file to parse and how (as the import will ask for it).
struct ParseAheadFile {
    std::filesystem::path path;
    bool triangulate = true;
};

// The files the viewer's folder scan imports at start, in its order: those of
// modelFolderFiles(triangleFolder) as triangle models, then those of
// modelFolderFiles(quadFolder) as quad models. A folder that cannot be listed
// adds nothing here: the scan itself reports that, at its own time.
std::vector<ParseAheadFile> startupModelFiles(const std::filesystem::path& triangleFolder,
                                              const std::filesystem::path& quadFolder);

// The files the viewer imports at start for the paths of its command line
// (collectModelSources), in its order: the triangle models, then the quad
// models. What collectModelSources refuses gives nothing here: the import
// names it.
std::vector<ParseAheadFile> commandLineModelFiles(const std::vector<std::string>& paths);

// Parses `files` in order on its own thread, quietly (parseObjQuietly), and
// decodes the pictures each one's materials name (decodeMaterialTextures), at
// most one file ahead of the import: a finished parse waits until take()
// collects it before the next one starts, so at most two parsed files are in
// memory at once. The destructor stops the thread after the parse or the
// picture under way.
class ParseAhead {
public:
    explicit ParseAhead(std::vector<ParseAheadFile> files);
    ~ParseAhead();
    ParseAhead(const ParseAhead&) = delete;
    ParseAhead& operator=(const ParseAhead&) = delete;

    // The result for `path` (compared as generic strings) and `triangulate`
    // when that is the next file in line, waiting for its parse to finish.
    // Anything else (another file, other options, the list used up) gives
    // nothing and ends the parsing ahead: the caller parses for itself.
    std::optional<ObjParseResult> take(const std::filesystem::path& path, bool triangulate);

private:
    void run();

    std::vector<ParseAheadFile> files;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;                // the file take() hands out next
    std::optional<ObjParseResult> ready; // the parse of files[next], once done
    bool stopping = false;
    std::atomic<bool> abandoned{false}; // `stopping`, read between pictures without the lock
    std::thread worker;
};

} // namespace quorvel
