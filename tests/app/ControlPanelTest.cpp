// Drives the control panel through the panel library's own input state, frame
// by frame, as its GLFW back-end would, and checks what the widgets change.
#include "app/ControlPanel.hpp"
#include "app/ViewRecords.hpp"
#include "support/GlTest.hpp"

#include <imgui.h>

#include <filesystem>
#include <fstream>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::GlTest;

// An absolute path: the fixture needs this font to be installed there.
const char* const fontFile = "/usr/share/fonts/truetype/ttf-bitstream-vera/VeraMono.ttf";

// Runs the panel without a window: the fixture supplies the input and timing a back-end would, and
// keeps the settings, state, cameras and model lists the widgets act on. Tests click through
// clickOn, then read those fields or the returned widget rectangles.
class ControlPanelTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        folder = fs::temp_directory_path() / ("panel-test-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const char* triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
        const char* quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
        // One-face models are enough, as the tests use just their names and their places in the
        // lists. Two per list let a test tell the first entry from another.
        for (const char* name : {"ball.obj", "cone.obj"}) std::ofstream(folder / name) << triangle;
        for (const char* name : {"box.obj", "ring.obj"}) std::ofstream(folder / name) << quad;
        triangles.emplace_back((folder / "ball.obj").string(), true);
        triangles.emplace_back((folder / "cone.obj").string(), true);
        quads.emplace_back((folder / "box.obj").string(), false);
        quads.emplace_back((folder / "ring.obj").string(), false);

        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Stops ImGui from loading or saving its settings file, so no layout carries over from one
        // run to the next.
        io.IniFilename = nullptr;
        io.Fonts->AddFontFromFileTTF(fontFile, 20.0f);
        ImGui::StyleColorsDark();
        // Matches the width and height of panelViewport. A back-end would normally set this and
        // the frame time.
        io.DisplaySize = ImVec2(1366, 768);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the pixels builds the font atlas, which has to exist before the first
        // NewFrame when no renderer back-end prepares it. The pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        // ImGui lays out some things from the frame before, so two idle frames let the panel
        // settle before a test reads positions.
        frame();
        frame();
    }
    void TearDown() override {
        // The context is still null if SetUp ended early, because TearDown runs even then.
        if (context) ImGui::DestroyContext(context);
        triangles.clear();
        quads.clear();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // One frame of the panel with the mouse at `mouse`, the left button as given.
    WidgetRects frame(ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        // Input has to be set before NewFrame, which works out hovering and clicks from it. The
        // default position (-1, -1) lies outside the display, so nothing is hovered.
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        WidgetRects rects;
        buildControlPanel(panelFlags, 768.0f, panelViewport, PanelTargets{settings, state, left, right, triangles, quads},
                          &rects);
        // Ends the frame. Its draw data is not drawn, as the tests look at rectangles and state.
        ImGui::Render();
        return rects;
    }
    // Presses and releases the left button over a widget; returns the widgets
    // of the frame in which the click took effect.
    WidgetRects clickOn(const std::string& label) {
        // An idle frame finds where the widget is now. at() throws for a label that is not on
        // show, which fails the test.
        const WidgetRects before = frame();
        const WidgetRect& r = before.at(label);
        const ImVec2 centre((r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2);
        // Hover, press and release take one frame each, because ImGui buttons act on a release
        // over the widget that was pressed.
        frame(centre, false);
        frame(centre, true);
        return frame(centre, false);
    }

    fs::path folder;
    ModelList triangles;
    ModelList quads;
    // Declared before the cameras because their constructors take it, and members are built in
    // order of declaration.
    FrameTimer timer;
    Camera left{1366.0f / 768.0f, glm::vec3(-1), glm::vec3(1), timer, true};
    Camera right{1366.0f / 768.0f, glm::vec3(-1), glm::vec3(1), timer, false};
    TessSettings settings;
    ViewerState state;
    Viewport panelViewport{1366, 768, 0.0f, 0.0f, 1.0f, 0.5f};
    ImGuiContext* context = nullptr;
};

TEST_F(ControlPanelTest, StartsWithFixedLevelWidgetsOverTheLowerHalf) {
    const WidgetRects rects = frame();
    for (const char* label : {"control left camera", "control right camera", "Wireframe Left", "Wireframe Right",
                              "models", "Tesselation Shader", "Triangles", "Quads", "distance based tesselation",
                              "alpha", "gl_TessLevelOuter", "gl_TessLevelInner"})
        EXPECT_TRUE(rects.count(label)) << label;
    // Fixed levels are the starting mode, so the distance widgets must be absent.
    EXPECT_FALSE(rects.count("minimum tessellation distance"));
    // Every widget lies in the panel: the lower half, in top-left coordinates.
    for (const auto& [label, r] : rects) {
        // The display is 768 high, so the lower half runs from 384 to 768.
        EXPECT_GE(r.minY, 384.0f) << label;
        EXPECT_LE(r.maxY, 768.0f) << label;
    }
    // Widgets sharing a row.
    EXPECT_EQ(rects.at("control left camera").minY, rects.at("control right camera").minY);
    EXPECT_EQ(rects.at("Triangles").minY, rects.at("Quads").minY);
    EXPECT_EQ(modelPreview(triangles, state.selectedModel), "ball.obj");
    EXPECT_TRUE(left.controlled);
    EXPECT_FALSE(right.controlled);
}

TEST_F(ControlPanelTest, QuadsSelectsTheQuadListFromItsFirstEntry) {
    // Starts away from 0, so that the reset to the first entry can be seen.
    state.selectedModel = 1;
    clickOn("Quads");
    EXPECT_EQ(settings.patchType(), PatchType::Quads);
    EXPECT_EQ(state.selectedModel, 0);
    // The next frames offer the quad list: open the combo and pick its second entry.
    const WidgetRects open = clickOn("models");
    // The entries have rectangles only while the combo is open; the returned frame is the one in
    // which the click opened it.
    EXPECT_TRUE(open.count("box.obj"));
    EXPECT_TRUE(open.count("ring.obj"));
    EXPECT_FALSE(open.count("ball.obj"));
    clickOn("ring.obj");
    EXPECT_EQ(state.selectedModel, 1);

    // Pressing the already chosen button still goes back to the first entry.
    clickOn("Quads");
    EXPECT_EQ(state.selectedModel, 0);
    EXPECT_EQ(settings.patchType(), PatchType::Quads);
    clickOn("Triangles");
    EXPECT_EQ(settings.patchType(), PatchType::Triangles);
}

TEST_F(ControlPanelTest, DistanceModeSwapsTheLevelWidgetsInTheSameFrame) {
    const WidgetRects after = clickOn("distance based tesselation");
    // A level mode of 1 goes with the distance widgets, and 0 with the fixed ones.
    EXPECT_EQ(settings.uniforms().levelMode, 1);
    // These rectangles come from the frame of the click itself, so a panel that swapped its
    // widgets one frame late would fail.
    for (const char* label : {"minimum tessellation distance", "maximum tessellation distance",
                              "maximum tessellation level", "minimum tessellation level"})
        EXPECT_TRUE(after.count(label)) << label;
    EXPECT_FALSE(after.count("gl_TessLevelOuter"));
    EXPECT_FALSE(after.count("gl_TessLevelInner"));
    clickOn("distance based tesselation");
    EXPECT_EQ(settings.uniforms().levelMode, 0);
}

TEST_F(ControlPanelTest, UntickingTessellationHidesItsRowsAtOnce) {
    const WidgetRects after = clickOn("Tesselation Shader");
    EXPECT_FALSE(settings.tessellationShader());
    for (const char* label : {"Triangles", "Quads", "distance based tesselation", "alpha", "gl_TessLevelOuter"})
        EXPECT_FALSE(after.count(label)) << label;
}

TEST_F(ControlPanelTest, CameraAndWireframeWidgetsSetTheirFlags) {
    // Starts with the right camera, since the left one is already in control. Choosing either must
    // release the other.
    clickOn("control right camera");
    EXPECT_TRUE(right.controlled);
    EXPECT_FALSE(left.controlled);
    clickOn("control left camera");
    EXPECT_TRUE(left.controlled);
    EXPECT_FALSE(right.controlled);
    clickOn("Wireframe Right");
    EXPECT_TRUE(settings.view(TessSettings::right).wireframe);
    EXPECT_FALSE(settings.view(TessSettings::left).wireframe);
}

// The panel shows the state in effect, not the last choice made with it.
TEST_F(ControlPanelTest, CameraButtonsFollowAClickInAView) {
    clickOn("control left camera");
    // A click in the right view hands control over without the panel.
    right.controlled = true;
    // Both flags are changed by hand, leaving the panel's cameraChoice behind until the next
    // frame.
    left.controlled = false;
    frame();
    // An idle frame must copy the flags into cameraChoice. If it stayed at 0, choosing the left
    // camera again would look like no change.
    EXPECT_EQ(state.cameraChoice, 1);
    // Choosing the left camera again through the panel now takes effect.
    clickOn("control left camera");
    EXPECT_TRUE(left.controlled);
    EXPECT_FALSE(right.controlled);
    EXPECT_EQ(state.cameraChoice, 0);
}

TEST_F(ControlPanelTest, ModelComboOffersTheListTheViewsDraw) {
    clickOn("Quads");
    state.selectedModel = 1;
    clickOn("Tesselation Shader"); // off: the views draw the triangle list
    ASSERT_FALSE(settings.tessellationShader());
    // The patch type is still Quads, so the combo cannot go by that alone: with tessellation off
    // it has to offer the triangle list.
    ASSERT_EQ(settings.patchType(), PatchType::Quads);
    const WidgetRects open = clickOn("models");
    EXPECT_TRUE(open.count("ball.obj"));
    EXPECT_TRUE(open.count("cone.obj"));
    EXPECT_FALSE(open.count("box.obj"));
    clickOn("ball.obj");
    EXPECT_EQ(state.selectedModel, 0);
    EXPECT_EQ(modelPreview(triangles, state.selectedModel), "ball.obj");
}

TEST_F(ControlPanelTest, SelectionStaysInsideTheListInUse) {
    struct Case {
        int32_t selected;
        std::size_t quadCount;
        int32_t expected;
    };
    // An index past the end becomes the last entry (5 in a list of 2 gives 1), a negative one
    // becomes 0, and an empty list also gives 0. The counts must not rise from case to case,
    // because the loop below only removes models.
    const Case cases[] = {{1, 2, 1}, {5, 2, 1}, {-2, 2, 0}, {1, 1, 0}, {3, 0, 0}};
    settings.patchType() = PatchType::Quads;
    for (const Case& c : cases) {
        while (quads.size() > c.quadCount) quads.pop_back();
        state.selectedModel = c.selected;
        // Building the panel corrects the selection by itself, without a click.
        frame();
        EXPECT_EQ(state.selectedModel, c.expected) << c.selected << " in " << c.quadCount;
    }
}

// Needs no fixture, as an empty list involves no model. The text is the same for index 0 and index
// -1.
TEST(ModelPreview, NamesTheEntryOrSaysWhyThereIsNone) {
    ModelList empty;
    EXPECT_EQ(modelPreview(empty, 0), "(no models)");
    EXPECT_EQ(modelPreview(empty, -1), "(no models)");
}

} // namespace
} // namespace quorvel
