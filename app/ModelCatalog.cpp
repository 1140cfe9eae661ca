/*
 * Fills the two model lists and collects what went wrong as report lines. Start-up has two
 * regimes: without paths, the first failure is thrown out of loadStartupModels; with paths, a
 * failing file becomes a line in the report and the others still load. The triangulate flag of a
 * PlannedFile decides which list its model enters. applyImportOptions later walks both lists and
 * re-imports entries where they stand.
 */
#include "app/ModelCatalog.hpp"

#include "model_loading/ModelSources.hpp"

#include <optional>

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
    // rfind with position 0 is a starts-with test: for models/a.obj, "models/a.obj: no faces"
    // becomes "no faces", while a path further inside the message stays.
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
bool importInto(ModelList& list, const PlannedFile& file, const ImportOptions& options, ParseAhead* ahead,
                ImportReport& report, ImportListener* listener) {
    try {
        list.emplace_back(file.path, file.triangulate, options, ahead, listener);
    } catch (const std::exception& error) {
        // Exceptions derived from std::exception end here, so the caller goes on to the next file.
        addOnce(report.failures, openFailureLine(file.path, error.what()));
        return false;
    }
    // Reached only after a successful import, so back() is the new entry; after a failure it would
    // be an earlier model, or the list could be empty.
    for (const std::string& warning : list.back().getModel().warnings) addOnce(report.warnings, warning);
    return true;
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

ImportOptions forUsersFiles(ImportOptions options) {
    options.missingTexture = MissingTexture::Placeholder;
    return options;
}

std::string openFailureLine(const fs::path& file, const std::string& message) {
    return "could not open " + fileNameOf(file) + ": " + reasonWithoutPath(message, file);
}

std::size_t addImported(ModelCatalog& catalog, const PlannedFile& file, Model model, const ImportOptions& options,
                        ImportReport& report) {
    ModelList& list = file.triangulate ? catalog.triangles : catalog.quads;
    list.emplace_back(std::move(model), file.path, file.triangulate, options);
    for (const std::string& warning : list.back().getModel().warnings) addOnce(report.warnings, warning);
    // The place counts within the chosen list alone: the third quad model gives 2, however many
    // triangle models there are.
    return list.size() - 1;
}

void ImportReport::addFailure(std::string line) { addOnce(failures, std::move(line)); }
void ImportReport::addWarning(std::string line) { addOnce(warnings, std::move(line)); }

std::string ImportReport::text() const {
    std::vector<std::string> lines = failures;
    lines.insert(lines.end(), warnings.begin(), warnings.end());
    return joined(lines);
}

// Branches on `paths` just as loadStartupModels does, which looks at the plan's fault only without
// paths and at its refusals only with them.
ImportPlan startupPlan(const std::vector<std::string>& paths) {
    return paths.empty() ? planModelFolders(ModelCatalog::triangleFolder, ModelCatalog::quadFolder)
                         : planCommandLine(paths);
}

ModelCatalog loadStartupModels(const std::vector<std::string>& paths, const ImportPlan& plan,
                               const ImportOptions& options, ParseAhead* ahead, ImportReport* report,
                               ImportListener* listener) {
    ModelCatalog catalog;
    if (paths.empty()) {
        // Runs one step past the last file, so that a planning fault met after it is still thrown:
        // with 3 files and filesBeforeFault 3, i reaches 3 and the rethrow comes before the break.
        // With filesBeforeFault 1, file 0 is imported first, so its own failure would be thrown
        // instead.
        for (std::size_t i = 0; i <= plan.files.size(); ++i) {
            if (plan.fault && i == plan.filesBeforeFault) std::rethrow_exception(plan.fault);
            if (i == plan.files.size()) break;
            const PlannedFile& file = plan.files[i];
            (file.triangulate ? catalog.triangles : catalog.quads)
                .emplace_back(file.path, file.triangulate, options, ahead, listener);
        }
        return catalog;
    }
    ImportReport said;
    const ImportOptions usersFiles = forUsersFiles(options);
    for (const std::string& refusal : plan.refused) addOnce(said.failures, refusal);
    for (const PlannedFile& file : plan.files)
        importInto(file.triangulate ? catalog.triangles : catalog.quads, file, usersFiles, ahead, said, listener);
    // Nothing to show, and reasons why: those are the error.
    if (catalog.triangles.empty() && !said.failures.empty()) throw std::runtime_error(joined(said.failures));
    // Replaces what the caller's report held. When the line above throws, that report is left
    // untouched.
    if (report != nullptr) *report = std::move(said);
    return catalog;
}

std::string applyImportOptions(ModelCatalog& catalog, const ImportOptions& next, ImportListener* listener) {
    std::string failures;
    for (ModelList* list : {&catalog.triangles, &catalog.quads}) {
        for (ModelEntry& entry : *list) {
            if (!entry.normalsDependOn(next)) continue;
            // The try sits inside the loop, so an entry that fails adds its line and the entries
            // after it are still re-imported.
            try {
                entry.reimport(next, listener);
            } catch (const std::exception& error) {
                if (!failures.empty()) failures += '\n';
                failures += "could not open " + entry.getName() + ": " + reasonWithoutPath(error.what(), entry.getPath());
            }
        }
    }
    return failures;
}

} // namespace quorvel
