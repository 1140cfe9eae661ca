#include "app/Scene.hpp"

#include "app/ControlPanel.hpp"
#include "app/Views.hpp"
#include "gpu/Screenshot.hpp"
#include "shaders/ShaderSources.hpp"
#include "shaders/TessellationStages.hpp"
#include "shaders/Transformations.hpp"
#include "window/InputHandlers.hpp"

#include <glad/gl.h>
#include <imgui.h>

#include <iostream>
#include <stdexcept>
#include <string>

namespace quorvel {

namespace {

ShaderProgram buildTessellationProgram(Surface surface, int32_t patchType) {
    const TessellationStages stages = tessellationStages(surface, patchType);
    ShaderProgram program;
    program.label(std::string(surface == Surface::PN ? "PN" : "Phong") + (patchType != 0 ? " quads" : " triangles"));
    program.addVertexShader(stages.vertex)
        .addTessellationShaders(stages.control, stages.evaluation)
        .addFragmentShader(stages.fragment)
        .link();
    return program;
}

ShaderProgram buildPlainProgram() {
    ShaderProgram program;
    program.label("plain").addVertexShader(vertexShaderPlain).addFragmentShader(fragmentShaderPhong).link();
    return program;
}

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

PipelineState scenePipelineState() {
    // The record's defaults are the scene's state: no culling, depth test with
    // GL_LESS and depth writes, no stencil or blending, sRGB framebuffer.
    return PipelineState{};
}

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
    if (options.quads) settings.patchType() = 1;
    if (options.wireframe) {
        settings.wireframeLeft() = includesLeft(*options.wireframe);
        settings.wireframeRight() = includesRight(*options.wireframe);
    }
    return settings;
}

Surface surfaceOf(SurfaceKind kind) { return kind == SurfaceKind::Pn ? Surface::PN : Surface::Phong; }

ViewerState startState(const ViewerOptions& options) {
    ViewerState state;
    state.importOptions.smoothNormals = options.smoothNormals;
    state.followLeft = options.follow;
    for (const std::size_t view : {ViewerState::left, ViewerState::right}) {
        const bool left = view == ViewerState::left;
        ViewChoices& choices = state.views[view];
        const std::optional<SurfaceKind> surface = left ? options.leftSurface() : options.rightSurface();
        if (surface) choices.surface = surfaceOf(*surface);
        if (options.baseMesh) choices.baseMesh = left ? includesLeft(*options.baseMesh) : includesRight(*options.baseMesh);
        if (options.colourLevels)
            choices.colourByLevel = left ? includesLeft(*options.colourLevels) : includesRight(*options.colourLevels);
    }
    return state;
}

} // namespace

Scene::InputWiring::InputWiring(Scene& scene) {
    Window& window = scene.window;
    installInputHandlers(window, scene.leftCamera, scene.rightCamera, scene.leftViewport, scene.rightViewport,
                         scene.panelViewport, scene.settings);
    // F frames the selected model, F12 saves the window's picture; both
    // happen at the end of the frame, outside the event callbacks.
    window.onKeyPress = [&scene, cameraKeys = window.onKeyPress](Window::Key key) {
        cameraKeys(key);
        if (key == Window::Key::F) scene.state.frameRequested = true;
        if (key == Window::Key::F12) scene.screenshotRequested = true;
    };
    // Dropped paths are imported after the events are handled, never inside
    // the window system's callback.
    window.onDrop = [&scene](const std::vector<std::string>& paths) {
        scene.pendingDrops.insert(scene.pendingDrops.end(), paths.begin(), paths.end());
    };
}

Scene::Scene(Window& win, const ViewerOptions& viewerOptions, ParseAhead* ahead)
    : window(win), options(viewerOptions), leftViewport(win, 0.0f, 0.5f, 0.5f, 1.0f),
      rightViewport(win, 0.5f, 0.5f, 1.0f, 1.0f), panelViewport(win, 0.0f, 0.0f, 1.0f, 0.5f),
      panel(win), programTriangles(buildTessellationProgram(Surface::Phong, 0)),
      programQuads(buildTessellationProgram(Surface::Phong, 1)), programPlain(buildPlainProgram()),
      settings(startSettings(viewerOptions)), state(startState(viewerOptions)),
      models(loadStartupModels(viewerOptions.paths, state.importOptions, ahead, &startupReport)), timer(),
      limiter(timer, 60.0),
      leftCamera(makeStartCamera(win, firstTriangleModel(models.triangles), timer, true)),
      rightCamera(makeStartCamera(win, firstTriangleModel(models.triangles), timer, false)), inputWiring(*this),
      sampler(GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true),
      transformationsBuffer(GL_UNIFORM_BUFFER, static_cast<int32_t>(sizeof(Transformations)), nullptr,
                            GL_DYNAMIC_STORAGE_BIT),
      settingsBuffer(GL_UNIFORM_BUFFER, static_cast<int32_t>(sizeof(TessUniforms)), nullptr, GL_DYNAMIC_STORAGE_BIT),
      pipelineState(scenePipelineState()), queries(std::vector<std::string>{"left view", "right view"}), statistics(),
      statsReport(std::cout), appliedImportOptions(state.importOptions) {
    sampler.label("material maps");
    transformationsBuffer.label("transformations block");
    settingsBuffer.label("TessShaderSettings block");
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
    pipelineState.apply();
    leftCamera.update();
    rightCamera.update();
    if (state.followLeft) rightCamera.copyPose(leftCamera);
    timer.start();
}

void Scene::drawModelViews() {
    ViewPrograms programs{programTriangles, programQuads, programPlain};
    const bool pnWanted = settings.tessellationShader() && (state.views[ViewerState::left].surface == Surface::PN ||
                                                            state.views[ViewerState::right].surface == Surface::PN);
    if (pnWanted && !programTrianglesPN) {
        programTrianglesPN.emplace(buildTessellationProgram(Surface::PN, 0));
        programQuadsPN.emplace(buildTessellationProgram(Surface::PN, 1));
    }
    if (programTrianglesPN) {
        programs.trianglesPN = &*programTrianglesPN;
        programs.quadsPN = &*programQuadsPN;
    }
    if (!baseMesh && (state.views[ViewerState::left].baseMesh || state.views[ViewerState::right].baseMesh))
        baseMesh.emplace();

    ViewExtras extras;
    extras.queries = &queries;
    extras.baseMesh = baseMesh ? &*baseMesh : nullptr;
    extras.guard = &guard;
    queries.beginFrame();
    drawViews(leftCamera, rightCamera, leftViewport, rightViewport, programs, settings, state, models.triangles,
              models.quads, transformationsBuffer, settingsBuffer, pipelineState, sampler, extras);
    queries.endFrame();
}

void Scene::drawFrame() {
    drawModelViews();
    drawControlPanel(panel.flags(), window, panelViewport,
                     PanelTargets{settings, state, leftCamera, rightCamera, models.triangles, models.quads,
                                  &statistics, &guard});
    ++framesDrawn;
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
    const DropOutcome outcome = importDropped(models, paths, state.importOptions);
    showImportReport(outcome.report, outcome.firstTriangle || outcome.firstQuad);
    // The first dropped model of the list the views draw becomes the selection.
    const ModelList& list = viewedList(settings, models.triangles, models.quads);
    const std::optional<std::size_t> first = &list == &models.quads ? outcome.firstQuad : outcome.firstTriangle;
    if (first) {
        state.selectedModel = static_cast<int32_t>(*first);
        frameSelectedModel();
    }
}

void Scene::followSelectedModelFrame() {
    const ModelEntry* entry =
        selectedEntry(viewedList(settings, models.triangles, models.quads), state.selectedModel);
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
    const ModelEntry* entry =
        selectedEntry(viewedList(settings, models.triangles, models.quads), state.selectedModel);
    if (entry == nullptr) return;
    leftCamera.frame(entry->getModel().boundsMin, entry->getModel().boundsMax);
    rightCamera.frame(entry->getModel().boundsMin, entry->getModel().boundsMax);
}

void Scene::recordFrameStatistics() {
    statistics.takeQueryResults(queries);
    // The guard learns from every newly measured frame: GPU time, not the paced frame time.
    const ViewQueryResult& left = queries.latest(Statistics::left);
    const ViewQueryResult& right = queries.latest(Statistics::right);
    if (left.frame > guardMeasuredFrame) {
        guardMeasuredFrame = left.frame;
        guard.recordFrame(left.gpuMilliseconds + right.gpuMilliseconds,
                          left.primitivesGenerated + right.primitivesGenerated);
    }
    const ModelEntry* entry = selectedEntry(viewedList(settings, models.triangles, models.quads), state.selectedModel);
    const uint64_t submitted = entry ? submittedPrimitives(entry->getModel(), settings) : 0;
    statistics.setSubmitted(Statistics::left, submitted);
    statistics.setSubmitted(Statistics::right, submitted);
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

    if (!pendingDrops.empty()) {
        const std::vector<std::string> paths = std::move(pendingDrops);
        pendingDrops.clear();
        importDroppedPaths(paths);
    }
    // New import options apply once the panel lets go of its widgets, so a
    // drag re-imports once rather than on every step.
    if (state.importOptions != appliedImportOptions && !panelBusy()) {
        appliedImportOptions = state.importOptions;
        const std::string failures = applyImportOptions(models, state.importOptions);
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
    return idleTracker.next(activity, timer.read(), idleAllowed);
}

void Scene::finish() {
    if (!options.stats) return;
    queries.finish();
    statistics.takeQueryResults(queries);
    statsReport.lastLine(statistics);
}

} // namespace quorvel
