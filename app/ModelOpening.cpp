#include "app/ModelOpening.hpp"

#include "model_loading/ModelSources.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace quorvel {

ModelOpening::ModelOpening(std::vector<std::string> dropped, const ImportOptions& importOptions,
                           ImportListener* importListener)
    : options(forUsersFiles(importOptions)), listener(importListener), paths(std::move(dropped)),
      planning([paths = paths](const std::atomic<bool>& cancelled) {
          // Listing folders and reading each file to tell quad files apart
          // takes a while on a large drop: it is the second core's too.
          std::vector<ImportPlan> made;
          for (const std::string& path : paths) {
              if (cancelled) break;
              made.push_back(planDroppedPath(path));
          }
          return made;
      }) {}

ModelOpening::~ModelOpening() { cancel(); }

void ModelOpening::cancel() {
    stopped = true;
    planning.cancel();
    if (watch) watch->cancelled = true;
    preparing.cancel();
}

void ModelOpening::startPreparing(std::size_t index) {
    preparingIndex = index;
    if (index >= files.size() || stopped) {
        preparing = {};
        return;
    }
    watch = std::make_shared<PrepareWatch>();
    preparing = SecondCoreTask<Prepared>(
        [file = files[index], opts = options, said = listener, progress = watch](const std::atomic<bool>&) {
            Prepared prepared;
            try {
                prepared.model =
                    prepareObjModel(file.path.generic_string(), file.triangulate, opts, file.prescan, said, *progress);
            } catch (const std::exception& error) {
                prepared.failure = openFailureLine(file.path, error.what());
            }
            return prepared;
        });
}

void ModelOpening::reportRefusalsUpTo(std::size_t index) {
    // A plan's refusals are said when its first file comes up (or when the
    // opening ends), so that the lines keep the order of the paths.
    const std::size_t upTo = index < files.size() ? filePlan[index] + 1 : plans.size();
    for (; refusalsReported < upTo; ++refusalsReported)
        for (const std::string& refusal : plans[refusalsReported].refused) result.report.addFailure(refusal);
}

bool ModelOpening::advance(ModelCatalog& catalog, std::size_t byteBudget) {
    if (stopped) {
        upload.reset();
        preparing = {};
        return true;
    }
    if (!planned) {
        if (!planning.ready()) return false;
        plans = planning.get();
        planned = true;
        for (std::size_t p = 0; p < plans.size(); ++p)
            for (const PlannedFile& file : plans[p].files) {
                files.push_back(file);
                filePlan.push_back(p);
            }
        startPreparing(0);
    }

    if (!upload && preparing.valid() && preparing.ready()) {
        Prepared prepared = preparing.get();
        uploadingIndex = preparingIndex;
        reportRefusalsUpTo(uploadingIndex);
        if (prepared.model) {
            upload.emplace(std::move(*prepared.model), listener);
        } else {
            if (!prepared.failure.empty()) result.report.addFailure(prepared.failure);
            ++filesDone;
        }
        // The next file is prepared while this one goes to OpenGL.
        startPreparing(uploadingIndex + 1);
    }

    if (upload) {
        try {
            if (upload->step(byteBudget)) {
                const PlannedFile& file = files[uploadingIndex];
                const std::size_t place = addImported(catalog, file, upload->take(), options, result.report);
                std::optional<std::size_t>& first = file.triangulate ? result.firstTriangle : result.firstQuad;
                if (!first) first = place;
                upload.reset();
                ++filesDone;
            }
        } catch (const std::exception& error) {
            result.report.addFailure(openFailureLine(files[uploadingIndex].path, error.what()));
            upload.reset();
            ++filesDone;
        }
    }

    if (filesDone < files.size()) return false;
    reportRefusalsUpTo(files.size());
    return true;
}

std::string ModelOpening::label() const {
    // While planning, the first path; then the file being uploaded, or else prepared.
    if (!planned) return "opening " + (paths.empty() ? std::string() : fileNameOf(paths.front()));
    const std::size_t index = upload ? uploadingIndex : preparingIndex;
    return "opening " + (index < files.size() ? fileNameOf(files[index].path) : std::string());
}

double ModelOpening::fraction() const {
    if (!planned || files.empty()) return 0.0;
    // Each file: nine tenths for its parse and build, a tenth for its upload.
    double current = 0.0;
    if (upload)
        current = 0.9 + 0.1 * upload->fraction();
    else if (watch && preparingIndex == filesDone)
        current = 0.9 * watch->fraction();
    return std::min(1.0, (static_cast<double>(filesDone) + current) / static_cast<double>(files.size()));
}

} // namespace quorvel
