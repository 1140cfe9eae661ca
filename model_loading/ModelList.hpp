// The model lists the viewer offers, filled from the model folders.
#pragma once

#include "model_loading/ImportListener.hpp"
#include "model_loading/ImportOptions.hpp"
#include "model_loading/Model.hpp"
#include "model_loading/ParseAhead.hpp"
#include "model_loading/StandIn.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// One imported model with the name it is listed under (its file name, e.g.
// "teapot.obj"), and how it was imported, so that it can be imported again.
// Movable, not copyable: a move hands over every OpenGL object.
class ModelEntry {
public:
    // Imports the OBJ file at `path`; `triangulate`, `options`, `ahead` and
    // `listener` as for loadObjModel.
    ModelEntry(const std::filesystem::path& path, bool triangulate, const ImportOptions& options = {},
               ParseAhead* ahead = nullptr, ImportListener* listener = nullptr);
    // An entry for a model imported elsewhere (see ModelUpload) from `path`
    // with these options.
    ModelEntry(Model model, const std::filesystem::path& path, bool triangulate, const ImportOptions& options);
    ModelEntry(ModelEntry&&) noexcept = default;
    ModelEntry& operator=(ModelEntry&&) noexcept = default;
    ModelEntry(const ModelEntry&) = delete;
    ModelEntry& operator=(const ModelEntry&) = delete;

    Model& getModel() { return model; }
    const Model& getModel() const { return model; }
    const std::string& getName() const { return name; }
    const std::filesystem::path& getPath() const { return filePath; }
    bool isTriangulated() const { return triangulated; }
    const ImportOptions& getOptions() const { return importOptions; }

    // The simplified copy drawn in the model's place when the model is too
    // slow to draw (made by whoever decides so), or none. It goes before the
    // model does, and with it on a re-import.
    std::optional<StandIn>& standIn() { return standInCopy; }
    // "simplify to F": the views draw a copy with F times the triangles (its
    // stand-in), and the model itself is what the copy is measured against.
    std::optional<float>& simplifiedTo() { return simplifyFactor; }
    const std::optional<float>& simplifiedTo() const { return simplifyFactor; }

    // Whether importing the file again with `next` would give the model other
    // normals: it has corners without a file normal, and `next` switches
    // generation on or off, or changes the crease angle while generating.
    bool normalsDependOn(const ImportOptions& next) const;

    // Imports the same file again with `next` and puts the new model in place
    // of the old one, whose OpenGL objects are then deleted. On failure the
    // exception propagates and the entry keeps its old model and options.
    // The name, the entry's place in its list and its missingTexture stay; a
    // stand-in goes with the old model.
    void reimport(const ImportOptions& next, ImportListener* listener = nullptr);

private:
    Model model;
    std::optional<StandIn> standInCopy; // after the model: released before it
    std::optional<float> simplifyFactor;
    std::string name;
    std::filesystem::path filePath;
    bool triangulated = true;
    ImportOptions importOptions;
};

using ModelList = std::vector<ModelEntry>;

// Appends one entry for every file named "*.obj" (exact lower case) lying in a
// folder directly inside `folder`, in the order the file system lists them
// (modelFolderFiles). Every entry directly inside `folder` is opened as a
// folder, so a plain file there fails the scan, before anything is imported;
// deeper files are not looked at. Enumeration errors
// (std::filesystem::filesystem_error) and import errors propagate. Every
// entry is imported with `options`.
// With `ahead`, each file's parse is taken from it when it has parsed that
// file (see loadObjModel); what `listener` hears is the same.
void scanModelFolder(ModelList& list, const std::filesystem::path& folder, bool triangulate,
                     const ImportOptions& options = {}, ParseAhead* ahead = nullptr,
                     ImportListener* listener = nullptr);

} // namespace quorvel
