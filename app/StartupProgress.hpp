// The window during a long start-up: once the models have taken more than
// half a second, each import step (and every tick of a wait for the parse
// ahead) may draw a frame with "opening NAME" and a progress bar, so that the
// window shows something and answers rather than staying blank.
#pragma once

#include "model_loading/ImportListener.hpp"
#include "model_loading/ImportPlan.hpp"
#include "window/Viewport.hpp"
#include "window/Window.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class StartupProgress : public ImportListener {
public:
    // Seconds of start-up before the window shows the progress.
    static constexpr double showAfterSeconds = 0.5;

    // Every call is passed on to `console`; the progress is drawn into
    // `window` (its context current, the panel's library ready) over the
    // panel's viewport. `plan` gives the files, in the order they are imported.
    StartupProgress(ImportListener& console, Window& window, const Viewport& panelViewport, int32_t panelFlags,
                    const ImportPlan& plan);

    void parseStarted() override;
    void parserWarnings(const std::string& text) override;
    void shapeBuilt(std::size_t done, std::size_t total) override;
    void meshesBuilt() override;
    void textureWarning(const std::string& line) override;
    void materialBuilt(std::size_t done, std::size_t total) override;
    void materialsBuilt() override;
    void waiting(double parseFraction) override;

    // Frames drawn so far.
    int32_t framesShown() const { return shown; }

private:
    // Draws a frame when the start-up has been long enough and the last one
    // ended at least 50 ms ago; `file` is the plan's file under way and
    // `withinFile` how far it is, 0 to 1.
    void show(std::size_t file, double withinFile);
    // The file whose parse was taken last, which the import now builds.
    std::size_t building() const { return started == 0 ? 0 : started - 1; }

    ImportListener& console;
    Window& window;
    const Viewport& panelViewport;
    int32_t panelFlags;
    std::vector<std::string> names;
    std::size_t started = 0; // files whose parse was taken: the one being built is started - 1, the one waited for started
    std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastShown{};
    int32_t shown = 0;
};

} // namespace quorvel
