// The viewer's two model lists and the ways they are filled: at start-up from
// the working folder's models/ or from the paths given on the command line,
// while running from dropped files and folders, and again in place when the
// import options change.
#pragma once

#include "model_loading/ImportOptions.hpp"
#include "model_loading/ModelList.hpp"
#include "model_loading/ParseAhead.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct ModelCatalog {
    // Folders the models are read from without paths, relative to the working folder.
    static constexpr const char* triangleFolder = "models/triangulated/";
    static constexpr const char* quadFolder = "models/quads/";

    ModelList triangles;
    ModelList quads;
};

// Without paths: every model under triangleFolder and quadFolder, as always.
// With paths: what each stands for (see addModelSource), in the order given.
// Any failure throws std::runtime_error naming the file. `ahead`, when given,
// holds the files parsed in advance on another thread (startupModelFiles
// without paths, commandLineModelFiles with them).
ModelCatalog loadStartupModels(const std::vector<std::string>& paths, const ImportOptions& options,
                               ParseAhead* ahead = nullptr);

// What a drop added, and what went wrong.
struct DropOutcome {
    // Position of the first model the drop added to each list.
    std::optional<std::size_t> firstTriangle;
    std::optional<std::size_t> firstQuad;
    // "could not open NAME: REASON" or "not an OBJ file: NAME" for the last
    // path that failed; empty when every path was imported.
    std::string failure;
};

// Imports every dropped path by the rules of the command line. A path that
// fails adds nothing at all (its models made so far are released with their
// GPU objects); the others are appended to the lists.
DropOutcome importDropped(ModelCatalog& catalog, const std::vector<std::string>& paths, const ImportOptions& options);

// Re-imports in place the models whose normals depend on the change from
// their own options to `next`; the lists keep their order. Returns the
// failures as "could not open NAME: REASON" (the failing model stays as it
// was), or an empty string.
std::string applyImportOptions(ModelCatalog& catalog, const ImportOptions& next);

} // namespace quorvel
