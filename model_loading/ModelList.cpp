#include "model_loading/ModelList.hpp"

#include "model_loading/ObjImport.hpp"

namespace quorvel {

ModelEntry::ModelEntry(const std::filesystem::path& path, bool triangulate)
    : model(loadObjModel(path.generic_string(), triangulate)), name(path.filename().string()) {}

void scanModelFolder(ModelList& list, const std::filesystem::path& folder, bool triangulate) {
    namespace fs = std::filesystem;
    for (const fs::directory_entry& modelFolder : fs::directory_iterator(folder)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(modelFolder.path())) {
            // extension() is empty for ".", ".." and names like ".obj" whose
            // only dot leads; the comparison is case-sensitive.
            if (entry.path().extension().native() == ".obj") list.emplace_back(entry.path(), triangulate);
        }
    }
}

} // namespace quorvel
