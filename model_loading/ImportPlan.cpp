/*
 * Builds the ordered file list for an import, from two folders or from user-given paths. Paths are
 * first sorted into a ModelSources, which addSources then flattens into the plan, triangle files
 * ahead of quad files, with any prescans and refusals. Folder files go straight into the plan
 * without a prescan, and an exception from listing them is stored in the plan rather than thrown
 * to the caller.
 */
#include "model_loading/ImportPlan.hpp"

#include "model_loading/ModelSources.hpp"

#include <stdexcept>
#include <utility>

namespace quorvel {

namespace {

std::optional<ObjPrescan> prescanOf(const ModelSources& sources, const std::filesystem::path& file) {
    const auto found = sources.prescans.find(file);
    if (found == sources.prescans.end()) return std::nullopt;
    return found->second;
}

void addSources(ImportPlan& plan, const ModelSources& sources) {
    for (const std::filesystem::path& file : sources.triangleFiles)
        plan.files.push_back({file, true, prescanOf(sources, file)});
    for (const std::filesystem::path& file : sources.quadFiles)
        plan.files.push_back({file, false, prescanOf(sources, file)});
    plan.refused.insert(plan.refused.end(), sources.refused.begin(), sources.refused.end());
}

} // namespace

ImportPlan planModelFolders(const std::filesystem::path& triangleFolder, const std::filesystem::path& quadFolder) {
    ImportPlan plan;
    for (const auto& [folder, triangulate] : {std::pair{triangleFolder, true}, std::pair{quadFolder, false}}) {
        try {
            for (std::filesystem::path& file : modelFolderFiles(folder))
                plan.files.push_back({std::move(file), triangulate, std::nullopt});
        } catch (const std::exception&) {
            plan.fault = std::current_exception();
            // A folder is listed in full before its first file is added, so after 5 triangle files
            // a quad folder that cannot be listed leaves 5 here.
            plan.filesBeforeFault = plan.files.size();
            break;
        }
    }
    return plan;
}

ImportPlan planCommandLine(const std::vector<std::string>& paths) {
    ImportPlan plan;
    addSources(plan, collectModelSources(paths));
    return plan;
}

ImportPlan planDroppedPath(const std::string& path) {
    ModelSources sources;
    addModelSource(sources, path);
    ImportPlan plan;
    addSources(plan, sources);
    return plan;
}

} // namespace quorvel
