#include "window/InputHandlers.hpp"

#include <imgui.h>

namespace quorvel {

namespace {

// The panel's mouse-capture flag as of its last frame; without a panel
// context nothing captures the mouse.
bool panelWantsMouse() {
    return ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureMouse;
}

} // namespace

void installInputHandlers(Window& window, Camera& leftCamera, Camera& rightCamera, Viewport& leftViewport,
                          Viewport& rightViewport, Viewport& panelViewport, TessSettings& settings) {
    window.onKeyPress = [&leftCamera, &rightCamera, &settings](Window::Key key) {
        leftCamera.setKey(key, true);
        rightCamera.setKey(key, true);
        if (key == Window::Key::L) {
            if (leftCamera.controlled) TessSettings::toggle(settings.view(TessSettings::left).wireframe);
            if (rightCamera.controlled) TessSettings::toggle(settings.view(TessSettings::right).wireframe);
        }
    };

    window.onKeyRelease = [&leftCamera, &rightCamera](Window::Key key) {
        leftCamera.setKey(key, false);
        rightCamera.setKey(key, false);
    };

    window.onResize = [&leftCamera, &rightCamera, &window, &leftViewport, &rightViewport,
                       &panelViewport](int32_t width, int32_t height) {
        // Both views use the aspect ratio of the whole window.
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        leftCamera.setAspect(aspect);
        rightCamera.setAspect(aspect);
        leftViewport.resize(window);
        rightViewport.resize(window);
        panelViewport.resize(window);
    };

    // A drag turns the camera of the view under the cursor's new position,
    // whichever camera is controlled.
    window.onMouseMove = [&window, &leftViewport, &leftCamera, &rightViewport,
                          &rightCamera](float x, float y, float dx, float dy) {
        if (window.leftButtonDown && leftViewport.contains(x, y) && !panelWantsMouse()) leftCamera.rotate(dx, dy);
        if (window.leftButtonDown && rightViewport.contains(x, y) && !panelWantsMouse())
            rightCamera.rotate(dx, dy);
    };

    // The button itself is not examined: any press while the left button is
    // held selects the view under the cursor. The panel is not consulted.
    window.onButtonPress = [&window, &leftViewport, &leftCamera, &rightViewport,
                            &rightCamera](Window::Button, float x, float y) {
        if (window.leftButtonDown && leftViewport.contains(x, y)) {
            leftCamera.controlled = true;
            rightCamera.controlled = false;
        }
        if (window.leftButtonDown && rightViewport.contains(x, y)) {
            rightCamera.controlled = true;
            leftCamera.controlled = false;
        }
    };
}

} // namespace quorvel
