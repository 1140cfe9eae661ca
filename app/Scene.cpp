#include "app/Scene.hpp"

#include "app/ControlPanel.hpp"
#include "app/DrawnModel.hpp"
#include "app/ViewRecords.hpp"
#include "gpu/Screenshot.hpp"
#include "window/InputHandlers.hpp"

#include <glad/gl.h>
#include <imgui.h>

#include <chrono>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

namespace quorvel {

namespace {

// Bytes of vertex data an opening hands to OpenGL between two frames: tens of
// milliseconds of copying on a software renderer, well inside the guard's
// frame budget.
constexpr std::size_t openingSliceBytes = std::size_t{32} << 20;

// The cameras frame the first triangle model; without one there is nothing to show.
const Model& firstTriangleModel(ModelList& triangleModels) {
    if (triangleModels.empty())
        throw std::runtime_error(std::string("No model found: put at least one .obj file in a folder inside ") +
                                 Scene::triangleFolder);
    return triangleModels.front().getModel();
}

Camera makeStartCamera(const Window& window, const Model& model, const FrameTimer& timer, bool controlled) {
    Camera camera(window, model.boundsMin, model.boundsMax, timer, controlled);
    applyStartPose(camera, sceneFrameOf(model.boundsMin, model.boundsMax).unit);
    return camera;
}

// A panel widget held with the mouse, or text being typed into the panel.
bool panelBusy() {
    if (ImGui::GetCurrentContext() == nullptr) return false;
    return ImGui::IsAnyItemActive() || ImGui::GetIO().WantTextInput;
}

Surface surfaceOf(SurfaceKind kind) { return kind == SurfaceKind::Pn ? Surface::PN : Surface::Phong; }

// The command line's choices over the defaults; what it does not name stays.
TessSettings startSettings(const ViewerOptions& options) {
    TessSettings settings;
    if (options.alpha) settings.alpha() = *options.alpha;
    if (options.outer) settings.tessLevelOuter() = *options.outer;
    if (options.inner) settings.tessLevelInner() = *options.inner;
    if (options.levels) settings.setLevelMode(*options.levels);
    if (options.pixels) settings.pixelsPerSegment() = static_cast<float>(*options.pixels);
    if (options.noTessellation) settings.tessellationShader() = false;
    if (options.cull) settings.cullHiddenPatches() = true;
    if (options.noWatertight) settings.setWatertight(false);
    if (options.quads) settings.patchType() = PatchType::Quads;
    for (const std::size_t index : {TessSettings::left, TessSettings::right}) {
        const bool left = index == TessSettings::left;
        const auto includes = [left](ViewSides sides) { return left ? includesLeft(sides) : includesRight(sides); };
        ViewSettings& view = settings.view(index);
        if (const std::optional<SurfaceKind> surface = left ? options.leftSurface() : options.rightSurface())
            view.surface = surfaceOf(*surface);
        if (options.wireframe) view.wireframe = includes(*options.wireframe);
        if (options.baseMesh) view.baseMesh = includes(*options.baseMesh);
        if (options.colourLevels) view.colourByLevel = includes(*options.colourLevels);
    }
    return settings;
}

ViewerState startState(const ViewerOptions& options) {
    ViewerState state;
    state.importOptions.smoothNormals = options.smoothNormals;
    state.followLeft = options.follow;
    return state;
}

} // namespace

void Scene::wireInput() {
    installInputHandlers(window, leftCamera, rightCamera, leftViewport, rightViewport, panelViewport, settings);
    // F frames the selected model, F12 saves the window's picture; both
    // happen at the end of the frame, outside the event callbacks.
    window.onKeyPress = [this, cameraKeys = window.onKeyPress](Window::Key key) {
        cameraKeys(key);
        if (key == Window::Key::F) state.frameRequested = true;
        if (key == Window::Key::F12) screenshotRequested = true;
        // Esc stops an opening under way, as its "cancel" button does.
        if (key == Window::Key::Escape && openingNow) openingNow->cancel();
    };
    // Dropped paths are imported after the events are handled, never inside
    // the window system's callback.
    window.onDrop = [this](const std::vector<std::string>& paths) {
        pendingDrops.insert(pendingDrops.end(), paths.begin(), paths.end());
    };
}

Scene::Scene(Window& win, const ViewerOptions& viewerOptions, const ImportPlan* plan, ParseAhead* ahead)
    : window(win), options(viewerOptions), leftViewport(win, 0.0f, 0.5f, 0.5f, 1.0f),
      rightViewport(win, 0.5f, 0.5f, 1.0f, 1.0f), panelViewport(win, 0.0f, 0.0f, 1.0f, 0.5f),
      panel(win), renderer(), settings(startSettings(viewerOptions)), state(startState(viewerOptions)),
      console(std::cout, std::cerr), startupFiles(plan ? *plan : startupPlan(viewerOptions.paths)),
      startupProgress(console, win, panelViewport, panel.flags(), startupFiles),
      models(loadStartupModels(viewerOptions.paths, startupFiles, state.importOptions, ahead, &startupReport,
                               &startupProgress)),
      timer(),
      limiter(timer, 60.0),
      leftCamera(makeStartCamera(win, firstTriangleModel(models.triangles), timer, true)),
      rightCamera(makeStartCamera(win, firstTriangleModel(models.triangles), timer, false)),
      statistics(), statsReport(std::cout),
      appliedImportOptions(state.importOptions) {
    wireInput();
    followSelectedModelFrame();
    // A model of the user's own is framed with a speed to match its size.
    if (!options.paths.empty()) frameSelectedModel();
    if (options.screenshot) idleAllowed = false;
    if (options.noGuard) guard.enabled() = false;
    showImportReport(startupReport, false);
}

void Scene::beforeFirstFrame() {
    // The frame loop clears before the views apply it: without this the first
    // frame's sky would be stored without the sRGB encoding of the others.
    renderer.pipelineState().apply();
    leftCamera.update();
    rightCamera.update();
    if (state.followLeft) rightCamera.copyPose(leftCamera);
    timer.start();
}

ModelEntry* Scene::shownEntry() { return shownModel(settings, state.selectedModel, models.triangles, models.quads); }

void Scene::drawModelViews() {
    const DrawnModel drawn = pickDrawnModel(shownEntry(), settings, guard);
    standInPending = drawn.waitingForStandIn;
    drawnPatches = drawn.model != nullptr ? submittedPrimitives(*drawn.model, drawn.settings) : 0;
    renderer.drawViews(ViewFrame{leftCamera, rightCamera, leftViewport, rightViewport, drawn.settings, drawn.model,
                                 state.sceneFrame, &guard});
}

void Scene::drawFrame() {
    drawModelViews();
    drawControlPanel(panel.flags(), window, panelViewport,
                     PanelTargets{settings, state, leftCamera, rightCamera, models.triangles, models.quads,
                                  &statistics, &guard, openingNow.get()});
    // A model drawn as a stand-in is pictured as one from its first frame.
    if (!standInPending) ++framesDrawn;
    if (screenshotRequested) {
        screenshotRequested = false;
        saveScreenshot(screenshotFileNameNow());
    }
    if (options.screenshot && framesDrawn >= options.framesToDraw()) {
        saveWindowPicture(*options.screenshot, static_cast<int32_t>(window.width),
                          static_cast<int32_t>(window.height));
        window.requestClose();
    }
}

void Scene::saveScreenshot(const std::string& file) {
    try {
        saveWindowPicture(file, static_cast<int32_t>(window.width), static_cast<int32_t>(window.height));
        state.status = "screenshot saved as " + file;
        std::cout << state.status << std::endl;
    } catch (const std::exception& error) {
        state.status = error.what();
        std::cerr << state.status << '\n';
    }
}

void Scene::showImportReport(const ImportReport& report, bool addedModels) {
    for (const std::string& failure : report.failures) std::cerr << failure << '\n';
    if (!report.empty())
        state.status = report.text();
    else if (addedModels)
        state.status.clear();
}

void Scene::importDroppedPaths(const std::vector<std::string>& paths) {
    pendingDrops.insert(pendingDrops.end(), paths.begin(), paths.end());
    while (!pendingDrops.empty() || openingNow) {
        advanceOpening(std::numeric_limits<std::size_t>::max());
        if (openingNow) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Scene::advanceOpening(std::size_t byteBudget) {
    if (!openingNow && !pendingDrops.empty()) {
        openingNow = std::make_unique<ModelOpening>(std::move(pendingDrops), state.importOptions, &console);
        pendingDrops.clear();
    }
    if (!openingNow || !openingNow->advance(models, byteBudget)) return;
    const std::unique_ptr<ModelOpening> done = std::move(openingNow);
    applyOpened(done->outcome(), done->cancelled());
}

void Scene::applyOpened(const DropOutcome& outcome, bool cancelled) {
    showImportReport(outcome.report, outcome.firstTriangle || outcome.firstQuad);
    if (cancelled && outcome.report.empty()) state.status = "opening cancelled";
    // The first dropped model of the list the views draw becomes the selection.
    const ModelList& list = shownList(settings, models.triangles, models.quads);
    const std::optional<std::size_t> first = &list == &models.quads ? outcome.firstQuad : outcome.firstTriangle;
    if (first) {
        state.selectedModel = static_cast<int32_t>(*first);
        frameSelectedModel();
    }
}

void Scene::followSelectedModelFrame() {
    const ModelEntry* entry = shownEntry();
    if (entry == nullptr) return;
    const SceneFrame next = sceneFrameOf(entry->getModel().boundsMin, entry->getModel().boundsMax);
    if (next == state.sceneFrame) return;
    const float ratio = next.unit / state.sceneFrame.unit;
    settings.minTessDistance() *= ratio;
    settings.maxTessDistance() *= ratio;
    for (Camera* camera : {&leftCamera, &rightCamera}) {
        camera->speed *= ratio;
        camera->fitPlanesTo(next.unit);
    }
    state.sceneFrame = next;
}

void Scene::frameSelectedModel() {
    // Into the model's frame first, so that framing sets the speed last.
    followSelectedModelFrame();
    const ModelEntry* entry = shownEntry();
    if (entry == nullptr) return;
    leftCamera.frame(entry->getModel().boundsMin, entry->getModel().boundsMax);
    rightCamera.frame(entry->getModel().boundsMin, entry->getModel().boundsMax);
}

void Scene::recordFrameStatistics() {
    QueryRing& queries = renderer.queries();
    statistics.takeQueryResults(queries);
    // The guard learns from every newly measured frame: GPU time, not the paced frame time.
    const ViewQueryResult& left = queries.latest(Statistics::left);
    const ViewQueryResult& right = queries.latest(Statistics::right);
    if (left.frame > guardMeasuredFrame) {
        guardMeasuredFrame = left.frame;
        guard.recordFrame(left.gpuMilliseconds + right.gpuMilliseconds,
                          left.primitivesGenerated + right.primitivesGenerated);
    }
    statistics.setSubmitted(Statistics::left, drawnPatches);
    statistics.setSubmitted(Statistics::right, drawnPatches);
    statistics.recordFrame(timer.getElapsed() / 1e6);
    if (options.stats) statsReport.frameDone(statistics, static_cast<double>(FrameTimer::now()) / 1e9);
}

FrameDecision Scene::endOfFrame(const WindowEvents& events) {
    const bool waited = idleTracker.waiting();
    if (!waited) {
        timer.stop();
        timer.computeElapsed();
        recordFrameStatistics();
        limiter.wait();
        timer.start();
    } else if (events.any()) {
        timer.resume();
    }

    // Dropped files open over the frames that follow, a slice a frame.
    advanceOpening(openingSliceBytes);
    // New import options apply once the panel lets go of its widgets, so a
    // drag re-imports once rather than on every step.
    if (state.importOptions != appliedImportOptions && !panelBusy()) {
        appliedImportOptions = state.importOptions;
        const std::string failures = applyImportOptions(models, state.importOptions, &console);
        if (!failures.empty()) std::cerr << failures << '\n';
        state.status = failures;
    }
    if (state.frameRequested) {
        state.frameRequested = false;
        frameSelectedModel();
    }
    // A model chosen in the panel is lit and measured in its own frame; the
    // cameras stay where they are.
    followSelectedModelFrame();

    if (!waited || events.any()) {
        leftCamera.update();
        rightCamera.update();
        if (state.followLeft) rightCamera.copyPose(leftCamera);
    }

    FrameActivity activity;
    activity.eventsSeen = events.input;
    activity.keysHeld = leftCamera.movementKeyHeld() || rightCamera.movementKeyHeld();
    activity.cameraMoving = leftCamera.moving() || rightCamera.moving();
    activity.panelActive = panelBusy();
    activity.resizedOrExposed = events.resizedOrExposed;
    activity.workPending = standInPending || openingNow != nullptr;
    return idleTracker.next(activity, timer.read(), idleAllowed);
}

void Scene::finish() {
    if (!options.stats) return;
    renderer.queries().finish();
    statistics.takeQueryResults(renderer.queries());
    statsReport.lastLine(statistics);
}

} // namespace quorvel
