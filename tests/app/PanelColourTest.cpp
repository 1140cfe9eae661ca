// The panel drawn for real into the test window's sRGB-capable framebuffer:
// its colours must come out as the style defines them, encoded once.
#include "app/ControlPanel.hpp"
#include "gpu/PipelineState.hpp"
#include "support/GlTest.hpp"
#include "support/Pictures.hpp"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <array>
#include <cmath>

namespace quorvel {
namespace {

using test::GlTest;

// The viewer's clear colour, a linear value encoded by the framebuffer.
constexpr std::array<float, 3> clearColour{0.6f, 0.9f, 1.0f};

float srgbEncode(float linear) {
    return linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

// `over` with its alpha composited over `under`, as the panel's blending does.
std::array<float, 3> composite(const ImVec4& over, const std::array<float, 3>& under) {
    return {over.x * over.w + under[0] * (1.0f - over.w), over.y * over.w + under[1] * (1.0f - over.w),
            over.z * over.w + under[2] * (1.0f - over.w)};
}

std::array<int, 3> pixelAt(const test::Picture& picture, int x, int y) {
    const std::array<uint8_t, 4> rgba = picture.rgba(x, y);
    return {rgba[0], rgba[1], rgba[2]};
}

void expectColour(const std::array<int, 3>& actual, const std::array<float, 3>& expected, const char* what) {
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c] * 255.0f, 2.0f) << what << ", channel " << c;
}

class PanelColourTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // The back-end restores the program bound before it; earlier tests of
        // this process may have left one bound that they have deleted since.
        glUseProgram(0);
        createPanelContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplOpenGL3_Init("#version 440");
    }
    void TearDown() override {
        if (ImGui::GetCurrentContext() == nullptr) return;
        ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext();
    }
};

TEST_F(PanelColourTest, StyleColoursAreEncodedOnceAndTheViewsStateIsRestored) {
    const Window& win = window();
    const int width = static_cast<int>(win.width);
    const int height = static_cast<int>(win.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    // The frame as the viewer starts it: the views' state, then the clear.
    PipelineState{}.apply();
    glClearColor(clearColour[0], clearColour[1], clearColour[2], 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    FrameTimer timer;
    Camera left(1.0f, glm::vec3(-1), glm::vec3(1), timer, true);
    Camera right(1.0f, glm::vec3(-1), glm::vec3(1), timer, false);
    TessSettings settings;
    ViewerState state;
    ModelList none;
    const Viewport panel(win.width, win.height, 0.0f, 0.0f, 1.0f, 0.5f);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DeltaTime = 1.0f / 60.0f;
    WidgetRects rects;
    for (int frame = 0; frame < 2; ++frame) { // the first frame only sizes the window
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        buildControlPanel(panelFlags, static_cast<float>(height), panel,
                          PanelTargets{settings, state, left, right, none, none}, &rects);
        ImGui::Render();
        renderControlPanel();
    }
    EXPECT_EQ(glIsEnabled(GL_FRAMEBUFFER_SRGB), GL_TRUE) << "the views draw with sRGB encoding on";
    const test::Picture picture = test::readPixels(0, 0, width, height);
    test::FailurePictures pictures;
    pictures.add("window", picture);

    const std::array<float, 3> clearStored{srgbEncode(clearColour[0]), srgbEncode(clearColour[1]),
                                           srgbEncode(clearColour[2])};
    expectColour(pixelAt(picture, width / 2, height * 3 / 4), clearStored, "above the panel");
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::array<float, 3> background = composite(style.Colors[ImGuiCol_WindowBg], clearStored);
    // In the window padding at the panel's bottom-left corner (the right edge
    // holds the scroll bar in a window this small).
    expectColour(pixelAt(picture, 4, 4), background, "panel background");
    // Inside the model combo's frame, left of its text.
    const WidgetRect& combo = rects.at("models");
    const int comboX = static_cast<int>(combo.minX) + 2;
    const int comboY = height - 1 - static_cast<int>((combo.minY + combo.maxY) / 2);
    expectColour(pixelAt(picture, comboX, comboY), composite(style.Colors[ImGuiCol_FrameBg], background), "widget frame");
}

} // namespace
} // namespace quorvel
