#include "app/ModelCatalog.hpp"

#include "model_loading/ModelSources.hpp"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// The import's reason without the path it starts with ("PATH: no faces"), so
// that the line names the file once.
std::string reasonWithoutPath(std::string message, const fs::path& path) {
    const std::string prefix = path.generic_string() + ": ";
    if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    // The parser's own messages may run over several lines: one line each here.
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    return message;
}

void addOnce(std::vector<std::string>& lines, std::string line) {
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
}

// Imports `file` into `list`; a failure is named in the report instead.
// Returns whether the list grew.
bool importInto(ModelList& list, const fs::path& file, bool triangulate, const ImportOptions& options,
                ParseAhead* ahead, ImportReport& report) {
    try {
        list.emplace_back(file, triangulate, options, ahead);
    } catch (const std::exception& error) {
        addOnce(report.failures, "could not open " + fileNameOf(file) + ": " + reasonWithoutPath(error.what(), file));
        return false;
    }
    for (const std::string& warning : list.back().getModel().warnings) addOnce(report.warnings, warning);
    return true;
}

// Triangle files first, then quad files: the order commandLineModelFiles
// hands them to the parse ahead.
void importSources(ModelCatalog& catalog, const ModelSources& sources, const ImportOptions& options,
                   ParseAhead* ahead, ImportReport& report) {
    for (const std::string& refusal : sources.refused) addOnce(report.failures, refusal);
    for (const fs::path& file : sources.triangleFiles) importInto(catalog.triangles, file, true, options, ahead, report);
    for (const fs::path& file : sources.quadFiles) importInto(catalog.quads, file, false, options, ahead, report);
}

// Models the user names are shown even when a picture of theirs is missing.
ImportOptions forUsersFiles(ImportOptions options) {
    options.missingTexture = MissingTexture::Placeholder;
    return options;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

} // namespace

std::string ImportReport::text() const {
    std::vector<std::string> lines = failures;
    lines.insert(lines.end(), warnings.begin(), warnings.end());
    return joined(lines);
}

ModelCatalog loadStartupModels(const std::vector<std::string>& paths, const ImportOptions& options,
                               ParseAhead* ahead, ImportReport* report) {
    ModelCatalog catalog;
    if (paths.empty()) {
        scanModelFolder(catalog.triangles, ModelCatalog::triangleFolder, true, options, ahead);
        scanModelFolder(catalog.quads, ModelCatalog::quadFolder, false, options, ahead);
        return catalog;
    }
    ImportReport said;
    importSources(catalog, collectModelSources(paths), forUsersFiles(options), ahead, said);
    // Nothing to show, and reasons why: those are the error.
    if (catalog.triangles.empty() && !said.failures.empty()) throw std::runtime_error(joined(said.failures));
    if (report != nullptr) *report = std::move(said);
    return catalog;
}

DropOutcome importDropped(ModelCatalog& catalog, const std::vector<std::string>& paths, const ImportOptions& options) {
    DropOutcome outcome;
    const ImportOptions usersFiles = forUsersFiles(options);
    for (const std::string& path : paths) {
        ModelSources sources;
        addModelSource(sources, path);
        for (const std::string& refusal : sources.refused) addOnce(outcome.report.failures, refusal);
        for (const fs::path& file : sources.triangleFiles) {
            if (importInto(catalog.triangles, file, true, usersFiles, nullptr, outcome.report) && !outcome.firstTriangle)
                outcome.firstTriangle = catalog.triangles.size() - 1;
        }
        for (const fs::path& file : sources.quadFiles) {
            if (importInto(catalog.quads, file, false, usersFiles, nullptr, outcome.report) && !outcome.firstQuad)
                outcome.firstQuad = catalog.quads.size() - 1;
        }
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
                failures += "could not open " + entry.getName() + ": " + reasonWithoutPath(error.what(), entry.getPath());
            }
        }
    }
    return failures;
}

} // namespace quorvel
