#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GLFWwindow;

namespace quorvel {

struct WindowSettings {
    int32_t width = 800;
    int32_t height = 800;
    std::string title;
    bool resizable = true;
    int32_t samples = 0;
    int32_t depthBits = 32;
    int32_t stencilBits = 0;
};

// Sets GLFW's hints for the next window to the context and framebuffer the
// Window makes from `settings` (4.4 core, sRGB-capable); after glfwInit().
void applyWindowHints(const WindowSettings& settings);

// What arrived during one pollEvents() or waitEvents() call.
struct WindowEvents {
    bool input = false;            // keys, characters, buttons, cursor, scroll, focus, cursor enter/leave
    bool resizedOrExposed = false; // a size change, a request to paint again, (de)iconification

    bool any() const { return input || resizedOrExposed; }
};

// The one application window with its OpenGL 4.4 core-profile context.
// Input arrives through the eight slots below, called from inside
// pollEvents() and waitEvents().
// Cursor positions are handed out in normalized coordinates: [-1, 1] on both
// axes, x to the right, y upward.
class Window {
public:
    // Values are the GLFW key codes; any other code passes through unchanged.
    enum class Key : int32_t {
        Unknown = -1,
        Escape = 256,
        A = 65,
        D = 68,
        E = 69,
        F = 70,
        L = 76,
        Q = 81,
        S = 83,
        W = 87,
        Down = 264,
        Up = 265,
        F12 = 301,
        LeftShift = 340,
    };
    // Values are the GLFW mouse-button numbers.
    enum class Button : int32_t { Left = 0, Right = 1, Middle = 2 };

    explicit Window(const WindowSettings& settings);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    Window(Window&&) = delete;
    Window& operator=(Window&&) = delete;

    bool isOpen() const { return open; }
    // Ends the window's life as the frame loop sees it, as a close request does.
    void requestClose();
    void swapBuffers();
    // Handles the events that have arrived and returns what they were.
    WindowEvents pollEvents();
    // Sleeps until an event arrives or `timeoutSeconds` have passed, then
    // handles the events like pollEvents() (nothing arrived on a timeout).
    // Does not sleep when an entry point below was called since the last call.
    WindowEvents waitEvents(double timeoutSeconds);
    // Accepts a new client size; a zero width or height (minimized) changes nothing.
    void resize(uint64_t newWidth, uint64_t newHeight);

    float normalizedCursorX() const;
    float normalizedCursorY() const;

    GLFWwindow* glfwHandle() const { return handle; }

private:
    GLFWwindow* handle = nullptr;
    bool open = true;

public:
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t cursorX = 0; // columns from the left edge
    uint64_t cursorY = 0; // rows from the bottom edge
    bool leftButtonDown = false;

    std::function<void(Key)> onKeyPress;
    std::function<void(Key)> onKeyRelease;
    std::function<void(Button, float, float)> onButtonPress;
    std::function<void(Button, float, float)> onButtonRelease;
    std::function<void(float, float, float, float)> onMouseMove;
    std::function<void(float)> onScroll;
    std::function<void(int32_t, int32_t)> onResize;
    // Paths of the files and folders dropped on the window, in GLFW's order.
    std::function<void(const std::vector<std::string>&)> onDrop;

    // Entry points of the GLFW callbacks; public so that tests can drive the
    // window exactly as GLFW does.
    void handleCursorPos(double x, double y);
    void handleMouseButton(int button, int action, int mods);
    void handleKey(int key, int scancode, int action, int mods);
    void handleScroll(double xOffset, double yOffset);
    void handleDrop(int count, const char** paths);
    // Focus changes, the cursor entering or leaving, characters: input that
    // has no slot of its own.
    void handleOtherInput() { eventsSeen.input = true; }
    // The window was resized, must be painted again or was (de)iconified.
    void handleResizeOrExpose() { eventsSeen.resizedOrExposed = true; }

private:
    void create(const WindowSettings& settings);
    void destroy();
    WindowEvents takeEvents();

    WindowEvents eventsSeen; // since the last pollEvents() or waitEvents() returned
};

// Maps pixel c on an axis of n pixels to [-1, 1] (c is clamped to n - 1 first).
float normalizedCoordinate(uint64_t c, uint64_t n);

} // namespace quorvel
