// Opening dropped files while the viewer keeps running: the files are planned,
// parsed and built on the second core, and handed to OpenGL in slices between
// frames, so that the views keep drawing and the panel keeps answering. One
// opening covers one drop (or several paths); it can be cancelled.
#pragma once

#include "app/ModelCatalog.hpp"
#include "model_loading/ImportListener.hpp"
#include "model_loading/ImportOptions.hpp"
#include "model_loading/ImportPlan.hpp"
#include "model_loading/ModelUpload.hpp"
#include "model_loading/PreparedModel.hpp"
#include "model_loading/SecondCoreTask.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class ModelOpening {
public:
    // Starts planning `paths` (by the rules of the command line) on the second
    // core. The files are imported with `options` (placeholders for missing
    // pictures); `listener` hears every import, from whichever thread runs it.
    ModelOpening(std::vector<std::string> paths, const ImportOptions& options, ImportListener* listener);
    // Cancels what is under way and waits for the second core.
    ~ModelOpening();
    ModelOpening(const ModelOpening&) = delete;
    ModelOpening& operator=(const ModelOpening&) = delete;

    // Once a frame, with the context current: takes what the second core has
    // finished, uploads at most about `byteBudget` bytes of it, and adds each
    // complete model to `catalog` (noted in outcome()). Returns whether the
    // opening is over: everything opened or named as failed, or cancelled.
    bool advance(ModelCatalog& catalog, std::size_t byteBudget);

    // Stops the opening: the file under way is let go of (nothing of it stays
    // on the GPU), the files after it are not opened; the models already
    // added stay. The next advance() ends it.
    void cancel();
    bool cancelled() const { return stopped; }

    // What it added and what went wrong, so far.
    const DropOutcome& outcome() const { return result; }

    // "opening NAME" (the file under way, or the first path while planning).
    std::string label() const;
    // 0 to 1 over every file: the parse, the build and the upload of each.
    double fraction() const;

private:
    // What the second core made of one file: the model's data, or why not.
    struct Prepared {
        std::optional<PreparedModel> model;
        std::string failure;
    };

    void startPreparing(std::size_t index);
    // Adds the next path's refusals to the report, once its files come up.
    void reportRefusalsUpTo(std::size_t index);

    ImportOptions options;
    ImportListener* listener;
    std::vector<std::string> paths;
    bool stopped = false;
    bool planned = false;
    DropOutcome result;

    SecondCoreTask<std::vector<ImportPlan>> planning;
    std::vector<ImportPlan> plans;
    std::vector<PlannedFile> files;        // every plan's files, in order
    std::vector<std::size_t> filePlan;     // the plan each file came from
    std::size_t refusalsReported = 0;      // plans whose refusals are in the report

    // The file the second core prepares (`preparingIndex`) and the one being
    // uploaded (`uploadingIndex`); the next file is prepared while one uploads.
    std::shared_ptr<PrepareWatch> watch;
    SecondCoreTask<Prepared> preparing;
    std::size_t preparingIndex = 0;
    std::optional<ModelUpload> upload;
    std::size_t uploadingIndex = 0;
    std::size_t filesDone = 0;
};

} // namespace quorvel
