// The viewer's two model lists and the ways they are filled: at start-up from
// the working folder's models/ or from the paths given on the command line,
// while running from dropped files and folders, and again in place when the
// import options change.
#pragma once

#include "model_loading/ImportListener.hpp"
#include "model_loading/ImportOptions.hpp"
#include "model_loading/ImportPlan.hpp"
#include "model_loading/ModelList.hpp"
#include "model_loading/ParseAhead.hpp"

#include <cstddef>
#include <filesystem>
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

// What opening files said besides the models it added, one line each, in
// the order the files were met.
struct ImportReport {
    // "could not open NAME: REASON" or "not an OBJ file: NAME" for every
    // file or path that added nothing; each said once.
    std::vector<std::string> failures;
    // The warnings of the models that were added ("Warning: texture NAME:
    // REASON"), which their import has written to standard error already;
    // each said once (a quad file is imported as two models).
    std::vector<std::string> warnings;

    bool empty() const { return failures.empty() && warnings.empty(); }
    // Adds a line unless it is there already.
    void addFailure(std::string line);
    void addWarning(std::string line);
    // Every line, the failures first, joined by '\n'.
    std::string text() const;
};

// The files the viewer opens at start: without paths, every model under
// triangleFolder and quadFolder (planModelFolders); with paths, what they
// stand for (planCommandLine).
ImportPlan startupPlan(const std::vector<std::string>& paths);

// Imports the start-up plan of `paths` (startupPlan(paths), made once by the
// caller and handed in as `plan`).
// Without paths: any failure throws (a missing picture too).
// With paths: every file that can be imported is, with placeholders for its
// missing pictures, and each that cannot is named in `report` (when given).
// Throws std::runtime_error with every failure, one a line, when the paths
// gave no triangle model at all but failures.
// `ahead`, when given, holds the plan's files parsed in advance on another
// thread; `listener` hears every import.
ModelCatalog loadStartupModels(const std::vector<std::string>& paths, const ImportPlan& plan,
                               const ImportOptions& options, ParseAhead* ahead = nullptr,
                               ImportReport* report = nullptr, ImportListener* listener = nullptr);

// The report's line for a file that could not be imported: "could not open
// NAME: REASON", the reason without the path it may start with and on one line.
std::string openFailureLine(const std::filesystem::path& file, const std::string& message);

// Adds `model`, imported from `file`, to its list in `catalog` (the quad list
// for a file not triangulated), its warnings to `report`; returns its place.
std::size_t addImported(ModelCatalog& catalog, const PlannedFile& file, Model model, const ImportOptions& options,
                        ImportReport& report);

// Models the user names are shown even when a picture of theirs is missing:
// `options` with placeholders for missing pictures.
ImportOptions forUsersFiles(ImportOptions options);

// What a drop added, and what went wrong.
struct DropOutcome {
    // Position of the first model the drop added to each list.
    std::optional<std::size_t> firstTriangle;
    std::optional<std::size_t> firstQuad;
    ImportReport report;
};

// Re-imports in place the models whose normals depend on the change from
// their own options to `next`; the lists keep their order. Returns the
// failures as "could not open NAME: REASON" (the failing model stays as it
// was), or an empty string.
std::string applyImportOptions(ModelCatalog& catalog, const ImportOptions& next, ImportListener* listener = nullptr);

} // namespace quorvel
