#pragma once

#include "app/CommandLine.hpp"
#include "app/ControlPanel.hpp"
#include "app/LevelGuard.hpp"
#include "app/ImportConsole.hpp"
#include "app/ModelCatalog.hpp"
#include "app/DistanceColouring.hpp"
#include "app/ModelOpening.hpp"
#include "app/RefinementMeasure.hpp"
#include "app/StartupProgress.hpp"
#include "app/Statistics.hpp"
#include "app/StartupTimes.hpp"
#include "app/StatsReport.hpp"
#include "app/ViewerState.hpp"
#include "app/ViewRenderer.hpp"
#include "model_loading/ModelList.hpp"
#include "shaders/TessSettings.hpp"
#include "window/Camera.hpp"
#include "window/FrameTimer.hpp"
#include "window/IdlePolicy.hpp"
#include "window/Viewport.hpp"
#include "window/Window.hpp"

#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// Everything the program owns besides the window. Members are created in
// declaration order and released in the reverse order, so every OpenGL object
// is gone before the window (and its context) is destroyed.
class Scene {
public:
    // Folders the models are read from without paths, relative to the working folder.
    static constexpr const char* triangleFolder = ModelCatalog::triangleFolder;
    static constexpr const char* quadFolder = ModelCatalog::quadFolder;

    // With default options: the working folder's models and the settings'
    // defaults. Options given on the command line change what they name.
    // `plan`, when given, is startupPlan(options.paths), made by the caller
    // (otherwise made here); `ahead`, when given, has started parsing its
    // files (see loadStartupModels).
    explicit Scene(Window& window, const ViewerOptions& options = {}, const ImportPlan* plan = nullptr,
                   ParseAhead* ahead = nullptr);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Right before the frame loop: the pipeline state every frame's clear
    // relies on (the sRGB framebuffer), first view matrices, then the frame
    // clock starts.
    void beforeFirstFrame();
    // Between the clear and the buffer swap: both views, then the panel, then
    // a screenshot when one is due (which may end the run).
    void drawFrame();
    // The two views alone.
    void drawModelViews();
    // After the loop's pass handled the window's events: dropped files, frame
    // time, pacing to 60 frames per second, cameras; then whether the next
    // pass draws or, when nothing could change the picture for a while, waits
    // for events. After a wait the frame clock restarts, so the cameras never
    // see the pause.
    FrameDecision endOfFrame(const WindowEvents& events);
    // After the frame loop: the last statistics line when asked for.
    void finish();

    Camera& getLeftCamera() { return leftCamera; }
    Camera& getRightCamera() { return rightCamera; }
    TessSettings& getSettings() { return settings; }
    ViewerState& getState() { return state; }
    ModelList& getTriangleModels() { return models.triangles; }
    ModelList& getQuadModels() { return models.quads; }
    const Statistics& getStatistics() const { return statistics; }
    // The views' per-frame queries (benchmarks read their figures).
    QueryRing& getQueries() { return renderer.queries(); }
    LevelGuard& getGuard() { return guard; }
    // The shown model's stand-in is being made: the views show nothing of the
    // model, and the frame counts toward no screenshot.
    bool waitingForStandIn() const { return standInPending; }

    // Imports dropped paths now and waits for them (a drop on the window
    // opens them over the frames that follow, see ModelOpening).
    void importDroppedPaths(const std::vector<std::string>& paths);
    // The opening of dropped files under way, if any.
    const ModelOpening* opening() const { return openingNow.get(); }
    // Puts both cameras in the start pose for the selected model.
    void frameSelectedModel();

    // False: every pass draws a frame, as screenshot runs and benchmarks need.
    bool idleAllowed = true;

private:
    // Keys, pointer and drops: the cameras' handlers, then the scene's own.
    void wireInput();
    // The model the views show (see shownModel).
    ModelEntry* shownEntry();
    void saveScreenshot(const std::string& file);
    // Takes the scene into the selected model's frame when it has another
    // one: the distance-based levels' distances and the cameras' speeds scale
    // by the ratio of the units, the cameras' planes fit the new unit.
    void followSelectedModelFrame();
    void recordFrameStatistics();
    // Shows what opening files said in the panel, the failures on standard
    // error too; a success without a word clears the panel's line.
    void showImportReport(const ImportReport& report, bool addedModels);
    // Starts opening the drops that wait, unless an opening is under way;
    // moves the one under way on by a slice, and applies what it added once
    // it is over.
    void advanceOpening(std::size_t byteBudget);
    void applyOpened(const DropOutcome& outcome, bool cancelled);
    // Measuring against a reference (see RefinementMeasure).
    MeasureInput measureInput();
    const ModelEntry* referenceEntry();
    void measureAfterDrawing();
    void answerMeasureRequests();
    // Writes the left view's refined surface to `path` (and its materials
    // beside it); says so on the panel's line and standard output.
    void exportLeftView(const std::string& path);

    Window& window;
    ViewerOptions options;
    Viewport leftViewport;
    Viewport rightViewport;
    Viewport panelViewport;
    ControlPanelContext panel;
    StartupMark panelMade{"panel"};
    ViewRenderer renderer;
    StartupMark programsMade{"programs"};
    TessSettings settings;
    ViewerState state;
    ImportReport startupReport; // what the command line's files said
    ImportConsole console;      // where every import's progress and messages go
    ImportPlan startupFiles;    // the files opened at start
    StartupProgress startupProgress; // shows them being opened when that takes a while
    ModelCatalog models;
    StartupMark modelsMade{"models"};
    std::unique_ptr<ModelOpening> openingNow; // after the console and the lists it reports to and fills
    FrameTimer timer;
    FrameLimiter limiter;
    IdleTracker idleTracker;
    Camera leftCamera;
    Camera rightCamera;
    LevelGuard guard;
    int64_t guardMeasuredFrame = -1; // the last frame the guard learnt from
    bool standInPending = false;      // see waitingForStandIn
    uint64_t drawnPatches = 0;        // per view, of what the views drew last (the model or its stand-in)
    Statistics statistics;
    StatsReport statsReport;
    ImportOptions appliedImportOptions;
    std::vector<std::string> pendingDrops;
    bool screenshotRequested = false;
    int32_t framesDrawn = 0;

    // What the left view is measured against: nothing, the shown model's
    // own original (when it is drawn simplified), or an entry of a list.
    struct Reference {
        enum class Kind { None, ShownOriginal, Listed } kind = Kind::None;
        bool quadList = false;
        std::size_t index = 0;
    };
    Reference reference;
    RefinementMeasure measure; // after the lists: what it measures lives there
    std::unique_ptr<SurfaceCapture> surfaceCapture; // for measuring and exporting, made on first use
    Model* lastDrawnModel = nullptr; // what the left view drew last frame, and how
    TessSettings lastDrawnSettings;
    bool bestAlphaPending = false; // --best-alpha: the run waits for it
    std::optional<DistanceColouring> distanceColours; // "colour by distance", made on first use
    uint64_t colouredGeneration = 0;
};

} // namespace quorvel
