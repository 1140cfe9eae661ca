#include "app/ModelCatalog.hpp"

#include "model_loading/ModelSources.hpp"

#include <filesystem>
#include <stdexcept>

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// An import whose error does not say which file it was about gets the path
// in front, so that every failure the user sees names the file.
ModelEntry importNamed(const fs::path& path, bool triangulate, const ImportOptions& options, ParseAhead* ahead) {
    try {
        return ModelEntry(path, triangulate, options, ahead);
    } catch (const std::exception& error) {
        const std::string message = error.what();
        if (message.find(path.filename().string()) != std::string::npos) throw;
        throw std::runtime_error(path.string() + ": " + message);
    }
}

// Triangle files first, then quad files: the order commandLineModelFiles
// hands them to the parse ahead.
void importSources(ModelCatalog& catalog, const ModelSources& sources, const ImportOptions& options,
                   ParseAhead* ahead = nullptr) {
    for (const fs::path& file : sources.triangleFiles)
        catalog.triangles.push_back(importNamed(file, true, options, ahead));
    for (const fs::path& file : sources.quadFiles) catalog.quads.push_back(importNamed(file, false, options, ahead));
}

std::string fileName(const std::string& path) {
    const fs::path p(path);
    const std::string name = p.filename().string();
    return name.empty() ? p.parent_path().filename().string() : name;
}

} // namespace

ModelCatalog loadStartupModels(const std::vector<std::string>& paths, const ImportOptions& options,
                               ParseAhead* ahead) {
    ModelCatalog catalog;
    if (paths.empty()) {
        scanModelFolder(catalog.triangles, ModelCatalog::triangleFolder, true, options, ahead);
        scanModelFolder(catalog.quads, ModelCatalog::quadFolder, false, options, ahead);
        return catalog;
    }
    importSources(catalog, collectModelSources(paths), options, ahead);
    return catalog;
}

DropOutcome importDropped(ModelCatalog& catalog, const std::vector<std::string>& paths, const ImportOptions& options) {
    DropOutcome outcome;
    for (const std::string& path : paths) {
        const std::string name = fileName(path);
        std::error_code ignored;
        if (!fs::is_directory(path, ignored) && fs::exists(path, ignored) && !isObjFileName(path)) {
            outcome.failure = "not an OBJ file: " + name;
            continue;
        }
        // Everything of one path is imported aside first, so that a failure
        // leaves the lists untouched.
        ModelCatalog added;
        try {
            ModelSources sources;
            addModelSource(sources, path);
            importSources(added, sources, options);
        } catch (const std::exception& error) {
            outcome.failure = "could not open " + name + ": " + error.what();
            continue;
        }
        if (!added.triangles.empty() && !outcome.firstTriangle) outcome.firstTriangle = catalog.triangles.size();
        if (!added.quads.empty() && !outcome.firstQuad) outcome.firstQuad = catalog.quads.size();
        for (ModelEntry& entry : added.triangles) catalog.triangles.push_back(std::move(entry));
        for (ModelEntry& entry : added.quads) catalog.quads.push_back(std::move(entry));
    }
    return outcome;
}

std::string applyImportOptions(ModelCatalog& catalog, const ImportOptions& next) {
    std::string failures;
    for (ModelList* list : {&catalog.triangles, &catalog.quads}) {
        for (ModelEntry& entry : *list) {
            if (!entry.normalsDependOn(next)) continue;
            try {
                entry.reimport(next);
            } catch (const std::exception& error) {
                if (!failures.empty()) failures += '\n';
                failures += "could not open " + entry.getName() + ": " + error.what();
            }
        }
    }
    return failures;
}

} // namespace quorvel
