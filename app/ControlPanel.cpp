/*
 * Builds and draws the viewer's ImGui panel, and a plainer screen with a progress bar for the time
 * files are being opened. A ControlPanelContext has to exist first, since it sets up the library
 * and its back-ends. drawControlPanel then runs one frame: start it, let buildControlPanel lay out
 * the widgets, render. The widgets edit the settings, cameras and viewer state behind PanelTargets
 * in place, so a change made in an upper row already shapes the rows below it. Some actions are
 * only requested, by raising a flag in the state for other code to answer.
 */
#include "app/ControlPanel.hpp"

#include "app/DistanceColouring.hpp"
#include "app/Shell.hpp"
#include "app/StatisticsPanel.hpp"
#include "app/ViewRecords.hpp"
#include "shaders/LevelColours.hpp"

#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace quorvel {

namespace {

// Reads the rectangle of the item submitted last, so it has to follow its widget directly; one
// widget later it would store the wrong rectangle under this label. The coordinates are ImGui's,
// with the origin at the top left. A null map turns recording off.
void recordRect(WidgetRects* rects, const char* label) {
    if (rects == nullptr) return;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    (*rects)[label] = WidgetRect{min.x, min.y, max.x, max.y};
}

// Three decimals, and more for a model whose unit is smaller than 1, so a
// distance shows at least three significant digits of the model's units.
std::string distanceFormat(float unit) {
    // A unit of 0.05 has -log10 of about 1.3, rounded up to 2 extra decimals, which gives "%.5f";
    // a unit of 1 or more gives "%.3f". The unit must be above 0, because the logarithm of 0 is
    // infinite and fits no int.
    const int extra = unit < 1.0f ? static_cast<int>(std::ceil(-std::log10(unit))) : 0;
    // The cap of 6 extra decimals limits the format to nine, however small the unit.
    return "%." + std::to_string(3 + std::min(extra, 6)) + "f";
}

// Keeps the selection a valid position of `list` (0 for an empty list).
void clampSelection(int32_t& position, const ModelList& list) {
    // With 3 models, position 7 becomes 2. For an empty list last is -1, and the max keeps the
    // upper bound at 0, since std::clamp needs bounds in order. The resulting 0 is then no valid
    // index, so callers still check for an empty list.
    const auto last = static_cast<int32_t>(list.size()) - 1;
    position = std::clamp(position, 0, std::max(last, 0));
}

// Per view: its surface, the base mesh and the colour by level; then the
// following right camera and, while a view colours by level, the legend.
void buildViewRows(TessSettings& settings, ViewerState& state, WidgetRects* rects) {
    // Indexed with the same numbers as settings.view, so the order has to match TessSettings::left
    // and TessSettings::right.
    const char* const names[] = {"left", "right"};
    for (const std::size_t i : {TessSettings::left, TessSettings::right}) {
        ViewSettings& view = settings.view(i);
        const std::string name = names[i];
        // Both rows use the same widget labels, and ImGui tells widgets apart by label. The pushed
        // number keeps the "Phong" of one row from being taken for the "Phong" of the other.
        ImGui::PushID(static_cast<int>(i));
        ImGui::Text("%-5s view  surface:", name.c_str());
        ImGui::SameLine();
        // RadioButton works on an int, so the enum goes through a copy and is written back only on
        // a click.
        int surface = static_cast<int>(view.surface);
        if (ImGui::RadioButton("Phong", &surface, static_cast<int>(Surface::Phong))) view.surface = Surface::Phong;
        // The recorded label carries the view's name, as in "left Phong", so the two rows do not
        // overwrite each other's rectangles.
        recordRect(rects, (name + " Phong").c_str());
        ImGui::SameLine();
        if (ImGui::RadioButton("PN", &surface, static_cast<int>(Surface::PN))) view.surface = Surface::PN;
        recordRect(rects, (name + " PN").c_str());
        ImGui::SameLine();
        ImGui::Checkbox("base mesh", &view.baseMesh);
        recordRect(rects, (name + " base mesh").c_str());
        ImGui::SameLine();
        ImGui::Checkbox("colour by level", &view.colourByLevel);
        recordRect(rects, (name + " colour by level").c_str());
        ImGui::SameLine();
        ImGui::Checkbox("colour by distance", &view.colourByDistance);
        recordRect(rects, (name + " colour by distance").c_str());
        ImGui::PopID();
    }
    ImGui::Checkbox("right camera follows left", &state.followLeft);
    recordRect(rects, "right camera follows left");
    // One legend serves both views and appears as soon as either colours by level.
    if (settings.view(TessSettings::left).colourByLevel || settings.view(TessSettings::right).colourByLevel) {
        ImGui::SameLine();
        ImGui::TextUnformatted("  level:");
        for (const int level : {1, 2, 4, 8, 16, 32, 64}) {
            const glm::vec3 c = levelColourSrgb(static_cast<float>(level));
            ImGui::SameLine();
            // The text after "##" is not shown but still counts for the widget's identity, so
            // every swatch needs its own number there.
            ImGui::ColorButton(("##level" + std::to_string(level)).c_str(), ImVec4(c.r, c.g, c.b, 1.0f),
                               ImGuiColorEditFlags_NoTooltip, ImVec2(20.0f, 20.0f));
            ImGui::SameLine();
            ImGui::Text("%d", level);
        }
    }
    // A scale top of 0 leaves the ramp without an upper end to label, so the legend is left out
    // even when a view has the colouring switched on.
    if ((settings.view(TessSettings::left).colourByDistance || settings.view(TessSettings::right).colourByDistance) &&
        state.distanceScaleTop > 0.0f) {
        // The ramp from no distance to the largest measured, in steps.
        ImGui::TextUnformatted("distance: 0 %");
        // Nine swatches cover the ramp with both ends included: step 0 is 0, step 4 is 0.5 and
        // step 8 is 1.
        for (int step = 0; step <= 8; ++step) {
            const glm::vec3 c = distanceRampColourSrgb(static_cast<float>(step) / 8.0f);
            // No spacing between the swatches, so they read as one continuous bar.
            ImGui::SameLine(0.0f, 0.0f);
            ImGui::ColorButton(("##distance" + std::to_string(step)).c_str(), ImVec4(c.r, c.g, c.b, 1.0f),
                               ImGuiColorEditFlags_NoTooltip, ImVec2(16.0f, 16.0f));
        }
        ImGui::SameLine();
        // The scale top is a fraction of the diagonal: 0.02 is shown as "2.000 %". The rectangle
        // recorded next covers this text only, not the swatches.
        ImGui::Text("%.3f %% of the reference's diagonal", 100.0f * state.distanceScaleTop);
        recordRect(rects, "distance legend");
    }
}

// The panel's window, over the panel viewport of a window `windowHeight`
// pixels high (the library's origin is the top-left corner, the viewport's
// the bottom-left).
void beginPanelWindow(int32_t panelWindowFlags, float windowHeight, const Viewport& panelViewport) {
    // Flips the vertical axis: in a window 1000 pixels high, a viewport at y 0 with height 300
    // puts the panel's top at 1000 - 300 - 0 = 700. The trailing 0 sets no condition, so position
    // and size are applied on every call and follow a resized window.
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(panelViewport.x),
                                   windowHeight - static_cast<float>(panelViewport.height) -
                                       static_cast<float>(panelViewport.y)),
                            0);
    ImGui::SetNextWindowSize(
        ImVec2(static_cast<float>(panelViewport.width), static_cast<float>(panelViewport.height)), 0);
    // Leaves the window open for the caller, who must close it with ImGui::End. Begin needs that
    // End whatever it returns, so the result is not used.
    ImGui::Begin("Demo window", nullptr, panelWindowFlags);
}

// Files being opened: what, how far, and a way to stop it (Esc does the same).
void buildOpeningRow(ModelOpening& opening, WidgetRects* rects) {
    const std::string label = opening.label();
    ImGui::TextUnformatted(label.c_str());
    recordRect(rects, "opening");
    ImGui::SameLine();
    // The width follows the font: at a font size of 20 the bar is 320 pixels wide. A height of 0
    // selects the library's default.
    ImGui::ProgressBar(static_cast<float>(opening.fraction()), ImVec2(ImGui::GetFontSize() * 16.0f, 0.0f));
    recordRect(rects, "opening progress");
    ImGui::SameLine();
    if (ImGui::Button("cancel")) opening.cancel();
    recordRect(rects, "cancel");
}

// Measuring the left view against a reference: which model it is, the
// figures, and the buttons that choose a reference, make a coarse copy to
// measure, search the best alpha and write the refined surface.
void buildMeasureRows(ViewerState& state, WidgetRects* rects) {
    // A button that leaves its request for the scene, which answers it after the frame.
    const auto request = [rects](const char* label, bool& flag, bool sameLine) {
        if (sameLine) ImGui::SameLine();
        // Only raises the flag and never clears it, so a request not yet answered survives the
        // frames in which the button is not pressed.
        if (ImGui::Button(label)) flag = true;
        recordRect(rects, label);
    };
    const bool hasReference = !state.referenceLine.empty();
    if (hasReference) {
        ImGui::TextUnformatted(state.referenceLine.c_str());
        recordRect(rects, "reference");
    }
    // Continues the row only when the reference line was drawn; otherwise it would be attached to
    // whatever widget came before this block.
    request("use as reference", state.referenceRequested, hasReference);
    request("simplify to", state.simplifyRequested, true);
    ImGui::SameLine();
    ImGui::PushItemWidth(ImGui::GetFontSize() * 5.0f);
    // The range leaves out 0 and 1, as --simplify does. The label is hidden because the button
    // before it already reads as the caption.
    ImGui::DragFloat("##simplify to F", &state.simplifyTo, 0.002f, 0.001f, 0.999f, "%.3f");
    ImGui::PopItemWidth();
    recordRect(rects, "simplify to F");
    // Offered only with a reference, as there is nothing to measure an alpha against without one.
    if (hasReference) request("best alpha", state.bestAlphaRequested, true);
    request("export refined surface", state.exportRequested, true);
    if (!state.distanceLine.empty()) {
        ImGui::TextUnformatted(state.distanceLine.c_str());
        recordRect(rects, "distance to reference");
    }
}

// The status, one line or many (a drop's failures): wrapped at the panel's
// edge, in a region of at most statusLinesShown lines that scrolls when the
// text is longer.
void buildStatusLines(const std::string& status, WidgetRects* rects) {
    constexpr float statusLinesShown = 5.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    // Measured as wrapped beside a scroll bar, so one never appears for nothing.
    const float wrapWidth = ImGui::GetContentRegionAvail().x - style.ScrollbarSize;
    // Measures the wrapped text first, so a short status takes only the height it needs and a long
    // one stops at five lines: at 24 pixels a line, the region grows to 120 and then scrolls.
    const float textHeight = ImGui::CalcTextSize(status.c_str(), nullptr, false, wrapWidth).y;
    const float height = std::min(textHeight, statusLinesShown * ImGui::GetTextLineHeightWithSpacing());
    ImGui::BeginChild("status", ImVec2(0.0f, height), false);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.75f, 0.3f, 1.0f));
    // A wrap position of 0 means the right edge of the region, which moves in when a scroll bar is
    // present. Both this and the colour are popped before EndChild, to keep ImGui's stacks
    // balanced.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(status.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::EndChild();
    // After EndChild the last item is the region itself, so the rectangle covers the visible part
    // and not the full length of the text.
    recordRect(rects, "status");
}

} // namespace

// Accepts any position and tells an empty list from a position outside it, so it can be called
// without clamping first.
std::string modelPreview(const ModelList& list, int32_t position) {
    if (list.empty()) return "(no models)";
    if (position < 0 || static_cast<std::size_t>(position) >= list.size()) return "(none selected)";
    return list[static_cast<std::size_t>(position)].getName();
}

void createPanelContext() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // The working folder's font first, then the system's copy; without either
    // the library's built-in font is used.
    for (const char* font : {panelFontFile, systemPanelFontFile}) {
        // Tests by opening the file, so a missing font is passed over before ImGui is asked to
        // load it. The break keeps it to the first one found.
        if (!std::ifstream(font).good()) continue;
        io.Fonts->AddFontFromFileTTF(font, 20.0f);
        break;
    }
    ImGui::StyleColorsDark();
    ImGui::GetStyle().FrameRounding = 4.0f;
}

// The order matters: the context comes first because both back-ends store their data in it. The
// renderer also needs the window's OpenGL context to be current.
ControlPanelContext::ControlPanelContext(const Window& window) {
    createPanelContext();
    // Installs the back-end's callbacks chained to the window's own, so the
    // window's input handlers keep receiving every event.
    ImGui_ImplGlfw_InitForOpenGL(window.glfwHandle(), true);
    ImGui_ImplOpenGL3_Init("#version 440");
}

// Undoes the constructor in reverse; the back-ends have to let go of their data while the ImGui
// context still exists.
ControlPanelContext::~ControlPanelContext() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
}

int32_t ControlPanelContext::flags() const { return panelFlags; }

// Lays out the whole panel. Call it between ImGui::NewFrame and ImGui::Render. The guard, opening
// and statistics targets may be null, and their rows are then left out.
void buildControlPanel(int32_t panelWindowFlags, float windowHeight, const Viewport& panelViewport,
                       const PanelTargets& targets, WidgetRects* rects) {
    TessSettings& settings = targets.settings;
    ViewerState& state = targets.state;
    Camera& leftCamera = targets.leftCamera;
    Camera& rightCamera = targets.rightCamera;

    beginPanelWindow(panelWindowFlags, windowHeight, panelViewport);
    ImGui::PushItemWidth(200.0f);

    // A click in a view may have changed the controlled camera since the last frame.
    state.cameraChoice = rightCamera.controlled ? 1 : 0;
    // Both camera flags are written together on a click, so choosing one camera always releases
    // the other.
    if (ImGui::RadioButton("control left camera", &state.cameraChoice, 0)) {
        leftCamera.controlled = true;
        rightCamera.controlled = false;
    }
    recordRect(rects, "control left camera");
    ImGui::SameLine();
    if (ImGui::RadioButton("control right camera", &state.cameraChoice, 1)) {
        rightCamera.controlled = true;
        leftCamera.controlled = false;
    }
    recordRect(rects, "control right camera");

    ImGui::Checkbox("Wireframe Left", &settings.view(TessSettings::left).wireframe);
    recordRect(rects, "Wireframe Left");
    ImGui::SameLine();
    ImGui::Checkbox("Wireframe Right", &settings.view(TessSettings::right).wireframe);
    recordRect(rects, "Wireframe Right");

    // The list the views draw, whatever the patch type holds while tessellation is off.
    ModelList& list = shownList(settings, targets.triangleModels, targets.quadModels);
    // Has to come before the position is used: the triangle and quad lists can differ in length,
    // and a list can shrink between frames. From here on only an empty list needs a check.
    clampSelection(state.selectedModel, list);
    const std::string preview = modelPreview(list, state.selectedModel);
    const bool comboOpen = ImGui::BeginCombo("models", preview.c_str());
    recordRect(rects, "models");
    // EndCombo may be called only when BeginCombo returned true, hence the stored result.
    if (comboOpen) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const bool isSelected = static_cast<std::size_t>(state.selectedModel) == i;
            const std::string& name = list[i].getName();
            if (ImGui::Selectable(name.c_str(), isSelected)) state.selectedModel = static_cast<int32_t>(i);
            recordRect(rects, name.c_str());
            // Makes the current model the item that has the focus when the list opens.
            if (isSelected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    if (ImGui::Button("frame model (F)")) state.frameRequested = true;
    recordRect(rects, "frame model (F)");
    // The clamped position is 0 for an empty list, where there is no model to index.
    if (!list.empty()) {
        ImGui::SameLine();
        ImGui::TextUnformatted(
            normalSourceText(list[static_cast<std::size_t>(state.selectedModel)].getModel().normalSource));
    }

    ImGui::Checkbox("Tesselation Shader", &settings.tessellationShader());
    recordRect(rects, "Tesselation Shader");
    // Reads the value the checkbox above may just have changed, so the rows appear or vanish in
    // the same frame.
    if (settings.tessellationShader()) {
        int patchType = static_cast<int>(settings.patchType());
        if (ImGui::RadioButton("Triangles", &patchType, static_cast<int>(PatchType::Triangles))) {
            // A position in one list means nothing in the other, so the selection starts again at
            // the first model. The combo above was built from the previous list and shows the new
            // one in the next frame.
            settings.patchType() = PatchType::Triangles;
            state.selectedModel = 0;
        }
        recordRect(rects, "Triangles");
        ImGui::SameLine();
        if (ImGui::RadioButton("Quads", &patchType, static_cast<int>(PatchType::Quads))) {
            settings.patchType() = PatchType::Quads;
            state.selectedModel = 0;
        }
        recordRect(rects, "Quads");

        // Two checkboxes present one three-way mode. They are filled from the settings each frame,
        // so a mode set elsewhere shows up here too, and at most one of them can start out ticked.
        state.distanceBasedChoice = settings.levelMode() == LevelMode::Distance;
        state.screenSpaceChoice = settings.levelMode() == LevelMode::Screen;
        if (ImGui::Checkbox("distance based tesselation", &state.distanceBasedChoice)) {
            settings.setDistanceBased(state.distanceBasedChoice);
            state.screenSpaceChoice = false;
        }
        recordRect(rects, "distance based tesselation");
        ImGui::SameLine();
        if (ImGui::Checkbox("screen space tesselation", &state.screenSpaceChoice)) {
            // Unticking returns to fixed levels. Ticking it in distance mode switches to Screen,
            // and clearing the other choice makes the branch below show the pixel slider in this
            // same frame.
            settings.setLevelMode(state.screenSpaceChoice ? LevelMode::Screen : LevelMode::Fixed);
            state.distanceBasedChoice = false;
        }
        recordRect(rects, "screen space tesselation");
        ImGui::DragFloat("alpha", &settings.alpha(), 0.01f, 0.0f, 1.0f, "%.3f");
        recordRect(rects, "alpha");

        if (state.distanceBasedChoice) {
            // In the model's own units: the ranges and steps follow its scene frame.
            const float unit = state.sceneFrame.unit;
            // With a unit of 0.05 the sliders move in steps of 0.005, the minimum runs from 0 to
            // 0.8 and the maximum from 0.05 to 3.2, all shown with five decimals.
            const std::string format = distanceFormat(unit);
            ImGui::DragFloat("minimum tessellation distance", &settings.minTessDistance(), 0.1f * unit, 0.0f,
                             16.0f * unit, format.c_str());
            recordRect(rects, "minimum tessellation distance");
            ImGui::SameLine();
            ImGui::DragFloat("maximum tessellation distance", &settings.maxTessDistance(), 0.1f * unit, 1.0f * unit,
                             64.0f * unit, format.c_str());
            recordRect(rects, "maximum tessellation distance");
            ImGui::DragInt("maximum tessellation level", &settings.maxTessLvl(), 0.1f, 0, 64, "%d");
            recordRect(rects, "maximum tessellation level");
            ImGui::SameLine();
            ImGui::DragInt("minimum tessellation level", &settings.minTessLvl(), 0.1f, 1, 64, "%d");
            recordRect(rects, "minimum tessellation level");
        } else if (state.screenSpaceChoice) {
            ImGui::DragFloat("pixels per segment", &settings.pixelsPerSegment(), 0.1f, 1.0f, 64.0f, "%.1f");
            recordRect(rects, "pixels per segment");
        } else {
            // The same ranges as --outer and --inner: the outer level starts at 1, the inner one
            // at 0.
            ImGui::DragInt("gl_TessLevelOuter", &settings.tessLevelOuter(), 0.1f, 1, 64, "%d");
            recordRect(rects, "gl_TessLevelOuter");
            ImGui::DragInt("gl_TessLevelInner", &settings.tessLevelInner(), 0.1f, 0, 64, "%d");
            recordRect(rects, "gl_TessLevelInner");
        }
    }

    ImGui::Checkbox("smooth normals where the file has none", &state.importOptions.smoothNormals);
    recordRect(rects, "smooth normals where the file has none");
    ImGui::SameLine();
    ImGui::DragFloat("crease angle", &state.importOptions.creaseAngleDegrees, 0.5f, 0.0f, 180.0f, "%.0f");
    recordRect(rects, "crease angle");
    ImGui::SameLine();
    ImGui::Checkbox("cull hidden patches", &settings.cullHiddenPatches());
    recordRect(rects, "cull hidden patches");
    ImGui::SameLine();
    // Edited as a copy so that a change goes through setWatertight, and only when the box is
    // clicked.
    bool watertight = settings.watertight();
    if (ImGui::Checkbox("watertight", &watertight)) settings.setWatertight(watertight);
    recordRect(rects, "watertight");
    if (targets.guard != nullptr) {
        ImGui::SameLine();
        ImGui::Checkbox("keep interactive", &targets.guard->enabled());
        recordRect(rects, "keep interactive");
        // The text is empty when there is nothing to report, and the line is then left out.
        const std::string capped = targets.guard->statusText();
        if (!capped.empty()) {
            ImGui::TextUnformatted(capped.c_str());
            recordRect(rects, "levels capped");
        }
    }
    if (targets.opening != nullptr) buildOpeningRow(*targets.opening, rects);
    buildMeasureRows(state, rects);
    if (!state.status.empty()) buildStatusLines(state.status, rects);

    // The result is kept because recordRect must see the header itself, before any of its rows
    // become the last item.
    const bool viewsOpen = ImGui::CollapsingHeader("views");
    recordRect(rects, "views");
    if (viewsOpen) buildViewRows(settings, state, rects);
    if (targets.statistics != nullptr) {
        const bool statisticsOpen = ImGui::CollapsingHeader("statistics");
        recordRect(rects, "statistics");
        if (statisticsOpen) drawStatisticsRows(*targets.statistics, settings.tessellationShader());
    }

    // Matches the PushItemWidth at the top, then closes the window opened by beginPanelWindow.
    ImGui::PopItemWidth();
    ImGui::End();
}

// Draws what ImGui::Render prepared, so it must come after that call. The panel's colours are
// already sRGB values; with GL_FRAMEBUFFER_SRGB on they would be encoded a second time and look
// too light. The switch is turned back on only if it was on before.
void renderControlPanel() {
    const GLboolean srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_FRAMEBUFFER_SRGB);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (srgb == GL_TRUE) glEnable(GL_FRAMEBUFFER_SRGB);
}

// Draws and shows one complete frame by itself, for use while opening files holds up the normal
// loop. Each call swaps the buffers and polls events, so the window goes on responding between
// steps of the work.
void drawOpeningScreen(int32_t panelWindowFlags, Window& window, const Viewport& panelViewport,
                       const std::string& label, float fraction) {
    useSkyClearColour();
    glEnable(GL_FRAMEBUFFER_SRGB);
    // glClear respects the depth mask: had earlier drawing left it off, the depth buffer would
    // keep its old contents.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    beginPanelWindow(panelWindowFlags, static_cast<float>(window.height), panelViewport);
    ImGui::TextUnformatted(label.c_str());
    ImGui::SameLine();
    ImGui::ProgressBar(fraction, ImVec2(ImGui::GetFontSize() * 16.0f, 0.0f));
    ImGui::End();
    ImGui::Render();
    renderControlPanel();
    window.swapBuffers();
    (void)window.pollEvents();
}

// Draws the panel over what the frame already holds. It neither clears nor swaps, so it belongs
// after the views and before the caller's buffer swap.
void drawControlPanel(int32_t panelWindowFlags, const Window& window, const Viewport& panelViewport,
                      const PanelTargets& targets) {
    // The back-ends go first, because ImGui::NewFrame reads the window size, time and input they
    // supply.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    buildControlPanel(panelWindowFlags, static_cast<float>(window.height), panelViewport, targets);
    ImGui::Render();
    renderControlPanel();
}

} // namespace quorvel
