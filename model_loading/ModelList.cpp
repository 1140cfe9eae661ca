/*
 * Builds list entries from OBJ files and replaces an entry's model with a fresh import. Each entry
 * keeps the path, triangulation flag and options of its import; normalsDependOn compares against
 * those options, and reimport reuses the path and flag. The folder scan imports file by file,
 * straight into the caller's list.
 */
#include "model_loading/ModelList.hpp"

#include "model_loading/ModelSources.hpp"
#include "model_loading/ObjImport.hpp"

#include <utility>

namespace quorvel {

ModelEntry::ModelEntry(const std::filesystem::path& path, bool triangulate, const ImportOptions& options,
                       ParseAhead* ahead, ImportListener* listener)
    : model(loadObjModel(path.generic_string(), triangulate, options, ahead, listener)), name(path.filename().string()), filePath(path),
      triangulated(triangulate), importOptions(options) {}

ModelEntry::ModelEntry(Model imported, const std::filesystem::path& path, bool triangulate,
                       const ImportOptions& options)
    : model(std::move(imported)), name(path.filename().string()), filePath(path), triangulated(triangulate),
      importOptions(options) {}

bool ModelEntry::normalsDependOn(const ImportOptions& next) const {
    // When no corner lacks a file normal, the options cannot matter. Otherwise a changed crease
    // angle counts only with smoothing on: 30 to 60 degrees while it stays off gives false.
    if (!model.hasCornersWithoutNormals) return false;
    if (next.smoothNormals != importOptions.smoothNormals) return true;
    return next.smoothNormals && next.creaseAngleDegrees != importOptions.creaseAngleDegrees;
}

void ModelEntry::reimport(const ImportOptions& next, ImportListener* listener) {
    // How a missing picture is met stays the entry's own.
    ImportOptions options = next;
    options.missingTexture = importOptions.missingTexture;
    Model fresh = loadObjModel(filePath.generic_string(), triangulated, options, listener);
    standInCopy.reset(); // its materials point into the old model's pictures
    model = std::move(fresh); // the old model's objects end with `fresh`
    importOptions = options;
}

void scanModelFolder(ModelList& list, const std::filesystem::path& folder, bool triangulate,
                     const ImportOptions& options, ParseAhead* ahead, ImportListener* listener) {
    // If an import throws, the entries appended before it stay in the list.
    for (const std::filesystem::path& file : modelFolderFiles(folder))
        list.emplace_back(file, triangulate, options, ahead, listener);
}

} // namespace quorvel
