#include "app/Scene.hpp"

#include "app/ControlPanel.hpp"
#include "app/DrawnModel.hpp"
#include "app/RefinedExport.hpp"
#include "app/ViewRecords.hpp"
#include "gpu/Screenshot.hpp"
#include "window/InputHandlers.hpp"

#include <glad/gl.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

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
        if (options.colourDistance) view.colourByDistance = includes(*options.colourDistance);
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
    if (options.reference) {
        // The reference is one of the models: it can be looked at too.
        const std::filesystem::path path(*options.reference);
        try {
            models.triangles.emplace_back(path, true, forUsersFiles(state.importOptions), nullptr, &console);
        } catch (const std::exception& error) {
            throw std::runtime_error(openFailureLine(path, error.what()));
        }
        reference = {Reference::Kind::Listed, false, models.triangles.size() - 1};
    }
    if (options.simplify) {
        if (ModelEntry* entry = shownEntry()) {
            entry->simplifiedTo() = *options.simplify;
            if (!options.reference) reference = {Reference::Kind::ShownOriginal, false, 0};
        }
    }
    if (options.bestAlpha) {
        if (reference.kind == Reference::Kind::None)
            throw std::runtime_error("--best-alpha needs a reference: give --reference PATH or --simplify F");
        measure.requestBestAlpha();
        bestAlphaPending = true;
    }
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
    lastDrawnModel = drawn.model;
    lastDrawnSettings = drawn.settings;
    drawnPatches = drawn.model != nullptr ? submittedPrimitives(*drawn.model, drawn.settings) : 0;
    // Coloured by distance only while there is a reference to measure against.
    const DistanceColouring* distances =
        reference.kind != Reference::Kind::None && distanceColours ? &*distanceColours : nullptr;
    renderer.drawViews(ViewFrame{leftCamera, rightCamera, leftViewport, rightViewport, drawn.settings, drawn.model,
                                 state.sceneFrame, &guard, distances});
}

void Scene::drawFrame() {
    drawModelViews();
    drawControlPanel(panel.flags(), window, panelViewport,
                     PanelTargets{settings, state, leftCamera, rightCamera, models.triangles, models.quads,
                                  &statistics, &guard, openingNow.get()});
    // A model drawn as a stand-in is pictured as one from its first frame, and
    // with the best alpha once that was asked for (from the frame after the
    // one that found it).
    const bool alphaWasPending = bestAlphaPending;
    measureAfterDrawing();
    if (!standInPending && !alphaWasPending) ++framesDrawn;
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
    answerMeasureRequests();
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
    activity.workPending = standInPending || openingNow != nullptr || measure.busy();
    return idleTracker.next(activity, timer.read(), idleAllowed);
}

void Scene::finish() {
    if (options.exportFile) exportLeftView(*options.exportFile);
    if (options.reference || options.simplify) {
        measure.finish(measureInput());
        if (const std::optional<TwoSidedDistance>& distance = measure.latest()) {
            std::printf("distance rms=%.6g max=%.6g\n", distance->rms(), distance->max());
            std::fflush(stdout);
        } else {
            std::cerr << measure.statusText() << '\n';
        }
    }
    if (!options.stats) return;
    renderer.queries().finish();
    statistics.takeQueryResults(renderer.queries());
    statsReport.lastLine(statistics);
}

const ModelEntry* Scene::referenceEntry() {
    switch (reference.kind) {
    case Reference::Kind::ShownOriginal: {
        const ModelEntry* entry = shownEntry();
        return entry != nullptr && entry->simplifiedTo() ? entry : nullptr;
    }
    case Reference::Kind::Listed: {
        const ModelList& list = reference.quadList ? models.quads : models.triangles;
        return reference.index < list.size() ? &list[reference.index] : nullptr;
    }
    case Reference::Kind::None: return nullptr;
    }
    return nullptr;
}

MeasureInput Scene::measureInput() {
    MeasureInput input;
    input.model = lastDrawnModel;
    input.settings = &lastDrawnSettings;
    input.surface = lastDrawnSettings.view(TessSettings::left).surface;
    // The levels the panel asks for, not the guard's caps: a measurement
    // waits for no frame, and capped levels would measure another surface.
    input.uniforms = renderer.uploadedSettings(TessSettings::left);
    const TessUniforms asked = lastDrawnSettings.uniforms();
    input.uniforms.tessLevelOuter = asked.tessLevelOuter;
    input.uniforms.tessLevelInner = asked.tessLevelInner;
    input.uniforms.minTessLvl = asked.minTessLvl;
    input.uniforms.maxTessLvl = asked.maxTessLvl;
    input.uniforms.levelCap = asked.levelCap;
    input.camera = renderer.uploaded(TessSettings::left);
    if (const ModelEntry* entry = referenceEntry()) {
        input.reference = &entry->getModel();
        input.referenceCorners = entry->isTriangulated() ? 3 : 4;
    }
    if (!surfaceCapture) surfaceCapture = std::make_unique<SurfaceCapture>();
    input.capture = surfaceCapture.get();
    return input;
}

void Scene::measureAfterDrawing() {
    if (reference.kind == Reference::Kind::None) {
        state.referenceLine.clear();
        state.distanceLine.clear();
        return;
    }
    const bool colouring = settings.view(TessSettings::left).colourByDistance ||
                           settings.view(TessSettings::right).colourByDistance;
    measure.wantCornerDistances(colouring);
    // A copy still being made has nothing to measure yet.
    if (!standInPending) measure.frame(measureInput());
    if (colouring && measure.corners() && measure.cornersGeneration() != colouredGeneration) {
        colouredGeneration = measure.cornersGeneration();
        const CornerDistances& corners = *measure.corners();
        const float top = corners.distances.empty()
                              ? 0.0f
                              : *std::max_element(corners.distances.begin(), corners.distances.end());
        if (!distanceColours) distanceColours.emplace();
        distanceColours->upload(corners.positions, corners.distances, top);
        state.distanceScaleTop = top;
    }
    const ModelEntry* entry = referenceEntry();
    state.referenceLine = entry != nullptr ? "reference: " + entry->getName() : "reference: none";
    state.distanceLine = measure.statusText();
    if (const std::optional<float> alpha = measure.takeBestAlpha()) {
        settings.alpha() = *alpha;
        if (bestAlphaPending && measure.latest()) {
            std::printf("best alpha=%.4g rms=%.6g\n", *alpha, measure.latest()->rms());
            std::fflush(stdout);
        }
        bestAlphaPending = false;
    }
    // A search that cannot be made must not hold a screenshot run forever.
    if (bestAlphaPending && !measure.busy() && measure.failed()) {
        std::cerr << measure.statusText() << '\n';
        bestAlphaPending = false;
    }
}

void Scene::answerMeasureRequests() {
    if (std::exchange(state.referenceRequested, false)) {
        if (ModelEntry* entry = shownEntry()) {
            const bool quads = settings.drawsQuads();
            const ModelList& list = quads ? models.quads : models.triangles;
            reference = {Reference::Kind::Listed, quads, static_cast<std::size_t>(entry - list.data())};
        }
    }
    if (std::exchange(state.simplifyRequested, false)) {
        if (ModelEntry* entry = shownEntry()) {
            entry->simplifiedTo() = std::clamp(state.simplifyTo, 0.001f, 0.999f);
            reference = {Reference::Kind::ShownOriginal, false, 0};
        }
    }
    if (std::exchange(state.bestAlphaRequested, false) && reference.kind != Reference::Kind::None)
        measure.requestBestAlpha();
    if (std::exchange(state.exportRequested, false)) {
        const ModelEntry* entry = shownEntry();
        if (entry != nullptr)
            exportLeftView(std::filesystem::path(entry->getName()).stem().string() + "-refined.obj");
    }
}

void Scene::exportLeftView(const std::string& path) {
    if (lastDrawnModel == nullptr) {
        state.status = "nothing to export: no model is drawn";
        std::cerr << state.status << '\n';
        return;
    }
    try {
        // The surface the distance is measured on: the left view's, at the
        // levels the panel asks for (what the statistics count too, unless
        // the guard caps the levels drawn).
        const MeasureInput input = measureInput();
        const CapturedSurface surface =
            input.capture->capture(*lastDrawnModel, lastDrawnSettings, input.surface, input.uniforms, input.camera);
        const ExportedSurface exported = exportRefinedSurface(surface, *lastDrawnModel, path);
        state.status = "refined surface written to " + path + " (" + std::to_string(exported.triangles) + " triangles)";
        std::cout << state.status << std::endl;
    } catch (const std::exception& error) {
        state.status = error.what();
        std::cerr << state.status << '\n';
    }
}

} // namespace quorvel
