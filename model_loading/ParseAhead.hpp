// Parsing the model files ahead of their import, on the second core, so that
// the parse of the next model overlaps the window and context set-up, the
// shader programs and the GPU side of the model before it. Nothing here
// touches OpenGL.
#pragma once

#include "model_loading/ImportPlan.hpp"
#include "model_loading/ObjParse.hpp"
#include "model_loading/SecondCoreTask.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// Parses `files` in order on the second core, quietly (parseObjQuietly), and
// decodes the pictures each one's materials name (decodeMaterialTextures), at
// most one file ahead of the import: the next parse starts when take()
// collects the one before, so at most two parsed files are in memory at once.
// Dropping it stops the work after the parse or the picture under way.
class ParseAhead {
public:
    explicit ParseAhead(std::vector<PlannedFile> files);

    // The result for `path` (compared as generic strings) and `triangulate`
    // when that is the next file in line, waiting for its parse to finish.
    // Anything else (another file, other options, the list used up, a parse
    // that failed for want of memory) gives nothing and ends the parsing
    // ahead: the caller parses for itself.
    // `listener`, when given, hears waiting() while the parse is under way.
    std::optional<ObjParseResult> take(const std::filesystem::path& path, bool triangulate,
                                       ImportListener* listener = nullptr);

private:
    void start(std::size_t index);

    std::vector<PlannedFile> files;
    std::size_t next = 0; // the file take() hands out next
    bool stopped = false;
    std::shared_ptr<ParseWatch> watch;                     // how far the parse of files[next] is
    SecondCoreTask<std::optional<ObjParseResult>> parsing; // of files[next]
};

} // namespace quorvel
