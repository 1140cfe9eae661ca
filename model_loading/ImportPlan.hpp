// The files an import opens, in the order it opens them: made once from the
// model folders or from the paths a user gave (command line or drop), and
// shared by whoever works on them (the parse ahead, the model lists). Nothing
// here imports a model or touches OpenGL.
#pragma once

#include "model_loading/ObjPrescan.hpp"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// One file to import, and how.
struct PlannedFile {
    std::filesystem::path path;
    bool triangulate = true;
    // The file's text as prescanned while the plan was made (files given by
    // path are read to tell quad files); none for the model folders' files.
    std::optional<ObjPrescan> prescan = std::nullopt;
};

struct ImportPlan {
    std::vector<PlannedFile> files;
    // What the paths named that cannot be imported (see ModelSources), in
    // the order met.
    std::vector<std::string> refused;
    // The model folders only: what stopped the listing of one of them. The
    // import throws it once it has imported the first `filesBeforeFault`
    // files (those of the folders listed before), as a scan folder by folder
    // does.
    std::exception_ptr fault;
    std::size_t filesBeforeFault = 0;
};

// Every file of modelFolderFiles(triangleFolder) as a triangle model, then
// every file of modelFolderFiles(quadFolder) as a quad model.
ImportPlan planModelFolders(const std::filesystem::path& triangleFolder, const std::filesystem::path& quadFolder);

// What the paths of a command line stand for (see addModelSource), the
// triangle models of all paths first, then their quad models.
ImportPlan planCommandLine(const std::vector<std::string>& paths);

// What one dropped path stands for: its triangle models, then its quad
// models (a drop of several paths opens them path by path).
ImportPlan planDroppedPath(const std::string& path);

} // namespace quorvel
