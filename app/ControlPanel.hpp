#pragma once

#include "app/LevelGuard.hpp"
#include "app/ModelOpening.hpp"
#include "app/Statistics.hpp"
#include "app/ViewerState.hpp"
#include "model_loading/ModelList.hpp"
#include "shaders/TessSettings.hpp"
#include "window/Camera.hpp"
#include "window/Viewport.hpp"
#include "window/Window.hpp"

#include <cstdint>
#include <map>
#include <string>

namespace quorvel {

// Screen rectangles of the panel's widgets by label, in the panel library's
// top-left-origin pixel coordinates; filled while the panel is built when the
// caller asks for it (used to drive the panel from tests and tools).
struct WidgetRect {
    float minX, minY, maxX, maxY;
};
using WidgetRects = std::map<std::string, WidgetRect>;

// The panel library's context, font, style and back-ends for the window whose
// context is current, for as long as the object lives. The back-ends chain
// their callbacks to the window's own and put them back when it ends.
class ControlPanelContext {
public:
    explicit ControlPanelContext(const Window& window);
    ~ControlPanelContext();
    ControlPanelContext(const ControlPanelContext&) = delete;
    ControlPanelContext& operator=(const ControlPanelContext&) = delete;

    // The panel's window flags.
    int32_t flags() const;
};
// The context, font and style alone (no back-ends).
void createPanelContext();

// What the panel shows and edits.
struct PanelTargets {
    TessSettings& settings;
    ViewerState& state;
    Camera& leftCamera;
    Camera& rightCamera;
    ModelList& triangleModels;
    ModelList& quadModels;
    // Shown under "statistics" when given.
    const Statistics* statistics = nullptr;
    // "keep interactive" and the line saying the levels are capped, when given.
    LevelGuard* guard = nullptr;
    // Files being opened: "opening NAME", a progress bar and "cancel".
    ModelOpening* opening = nullptr;
};

// Builds, renders and draws the panel over the panel viewport.
void drawControlPanel(int32_t panelWindowFlags, const Window& window, const Viewport& panelViewport,
                      const PanelTargets& targets);

// The widgets alone, between the library's NewFrame and Render, for a window
// `windowHeight` pixels high.
void buildControlPanel(int32_t panelWindowFlags, float windowHeight, const Viewport& panelViewport,
                       const PanelTargets& targets, WidgetRects* widgetRects = nullptr);

// A whole frame for a start-up that takes a while: the sky, and over the
// panel's viewport `label` with a progress bar at `fraction`; then the frame
// is shown and the window's events are handled (nothing is wired to them
// yet), so that the window answers.
void drawOpeningScreen(int32_t panelWindowFlags, Window& window, const Viewport& panelViewport,
                       const std::string& label, float fraction);

// Draws the panel's finished draw data into the current framebuffer. The
// style's colours are sRGB values already, so the framebuffer's sRGB encoding
// is off while the panel is drawn and restored afterwards.
void renderControlPanel();

// The combo's preview text: the name at selectedModel, or a placeholder when
// the list has no entry there.
std::string modelPreview(const ModelList& list, int32_t position);

inline constexpr int32_t panelFlags = 0x2027;
inline constexpr const char* panelFontFile = "VeraMono.ttf";
inline constexpr const char* systemPanelFontFile = "/usr/share/fonts/truetype/ttf-bitstream-vera/VeraMono.ttf";

} // namespace quorvel
