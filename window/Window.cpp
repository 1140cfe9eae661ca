#include "window/Window.hpp"

#include "window/DebugOutput.hpp"
#include "window/ForeignWindowErrors.hpp"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace quorvel {

namespace {

// The GLFW callbacks are free functions; they reach the window through this.
Window* registeredWindow = nullptr;

void windowSizeCallback(GLFWwindow*, int w, int h) {
    if (registeredWindow) registeredWindow->handleResizeOrExpose();
    if (registeredWindow && w >= 0 && h >= 0)
        registeredWindow->resize(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
}
void windowRefreshCallback(GLFWwindow*) {
    if (registeredWindow) registeredWindow->handleResizeOrExpose();
}
void windowIconifyCallback(GLFWwindow*, int) {
    if (registeredWindow) registeredWindow->handleResizeOrExpose();
}
void windowFocusCallback(GLFWwindow*, int) {
    if (registeredWindow) registeredWindow->handleOtherInput();
}
void cursorEnterCallback(GLFWwindow*, int) {
    if (registeredWindow) registeredWindow->handleOtherInput();
}
void charCallback(GLFWwindow*, unsigned int) {
    if (registeredWindow) registeredWindow->handleOtherInput();
}
void cursorPosCallback(GLFWwindow*, double x, double y) {
    if (registeredWindow) registeredWindow->handleCursorPos(x, y);
}
void keyCallback(GLFWwindow*, int key, int scancode, int action, int mods) {
    if (registeredWindow) registeredWindow->handleKey(key, scancode, action, mods);
}
void mouseButtonCallback(GLFWwindow*, int button, int action, int mods) {
    if (registeredWindow) registeredWindow->handleMouseButton(button, action, mods);
}
void scrollCallback(GLFWwindow*, double x, double y) {
    if (registeredWindow) registeredWindow->handleScroll(x, y);
}
void dropCallback(GLFWwindow*, int count, const char** paths) {
    if (registeredWindow) registeredWindow->handleDrop(count, paths);
}

// Truncates toward zero and clamps into [0, n - 1].
uint64_t clampPixel(double value, uint64_t n) {
    if (!(value >= 0.0)) return 0; // negative or NaN
    const double limit = static_cast<double>(n - 1);
    if (value >= limit) return n - 1;
    return static_cast<uint64_t>(value);
}

} // namespace

float normalizedCoordinate(uint64_t c, uint64_t n) {
    const uint64_t clamped = std::min(c, n - 1);
    return static_cast<float>(clamped) / static_cast<float>(n - 1) * 2.0f - 1.0f;
}

Window::Window(const WindowSettings& settings)
    : width(static_cast<uint64_t>(settings.width)), height(static_cast<uint64_t>(settings.height)) {
    if (registeredWindow != nullptr)
        throw std::runtime_error("Only one instance of Window should be open to work properly");
    registeredWindow = this;
    try {
        create(settings);
    } catch (...) {
        // The destructor does not run for a failed construction: undo here so a
        // later Window can be made.
        destroy();
        throw;
    }
}

void applyWindowHints(const WindowSettings& settings) {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 4);
    glfwWindowHint(GLFW_SAMPLES, settings.samples);
    glfwWindowHint(GLFW_SRGB_CAPABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_RESIZABLE, settings.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, settings.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, settings.stencilBits);
}

void Window::create(const WindowSettings& settings) {
    glfwSetErrorCallback(reportGlfwError);
    if (!glfwInit()) throw std::runtime_error("Cannot initialize GLFW!\n");
    // Before the window exists: a drag source that vanishes must not end the
    // viewer, however early it tries.
    ignoreForeignWindowErrors();

    applyWindowHints(settings);
    handle = glfwCreateWindow(settings.width, settings.height, settings.title.c_str(), nullptr, nullptr);
    if (handle == nullptr) throw std::runtime_error("Window creation failed!");
    glfwMakeContextCurrent(handle);
    glfwSetWindowSizeLimits(handle, 100, 100, GLFW_DONT_CARE, GLFW_DONT_CARE);

    const int version = gladLoadGL(glfwGetProcAddress);
    if (version == 0) throw std::runtime_error("Cannot initialize Glad/load gl-function pointers!\n");

    std::cout << "Vendor: " << glGetString(GL_VENDOR) << "\nRenderer: " << glGetString(GL_RENDERER)
              << "\nVersion: " << glGetString(GL_VERSION) << '\n';
    std::cerr << "GL-context version: " << GLAD_VERSION_MAJOR(version) << '.' << GLAD_VERSION_MINOR(version)
              << '\n';

    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, GL_FALSE);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_LOW, 0, nullptr, GL_TRUE);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_MEDIUM, 0, nullptr, GL_TRUE);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_HIGH, 0, nullptr, GL_TRUE);
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(reportGlDebugMessage, nullptr);

    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    glfwSetWindowSizeCallback(handle, windowSizeCallback);
    glfwSetCursorPosCallback(handle, cursorPosCallback);
    glfwSetKeyCallback(handle, keyCallback);
    glfwSetMouseButtonCallback(handle, mouseButtonCallback);
    glfwSetScrollCallback(handle, scrollCallback);
    glfwSetDropCallback(handle, dropCallback);
    glfwSetWindowRefreshCallback(handle, windowRefreshCallback);
    glfwSetWindowIconifyCallback(handle, windowIconifyCallback);
    glfwSetWindowFocusCallback(handle, windowFocusCallback);
    glfwSetCursorEnterCallback(handle, cursorEnterCallback);
    glfwSetCharCallback(handle, charCallback);

    resize(width, height);
}

void Window::destroy() {
    if (handle != nullptr) {
        glfwDestroyWindow(handle);
        handle = nullptr;
    }
    restoreXErrorHandler();
    glfwTerminate();
    if (registeredWindow == this) registeredWindow = nullptr;
}

Window::~Window() { destroy(); }

void Window::swapBuffers() { glfwSwapBuffers(handle); }

WindowEvents Window::takeEvents() {
    open = glfwWindowShouldClose(handle) == 0;
    const WindowEvents seen = eventsSeen;
    eventsSeen = WindowEvents{};
    return seen;
}

WindowEvents Window::pollEvents() {
    glfwPollEvents();
    return takeEvents();
}

WindowEvents Window::waitEvents(double timeoutSeconds) {
    // Events handled outside GLFW's dispatch since the last call need no wait.
    if (eventsSeen.any())
        glfwPollEvents();
    else
        glfwWaitEventsTimeout(timeoutSeconds);
    return takeEvents();
}

void Window::resize(uint64_t newWidth, uint64_t newHeight) {
    if (newWidth == 0 || newHeight == 0) return;
    width = newWidth;
    height = newHeight;
    glViewport(0, 0, static_cast<GLsizei>(newWidth), static_cast<GLsizei>(newHeight));
    if (onResize) onResize(static_cast<int32_t>(width), static_cast<int32_t>(height));
}

float Window::normalizedCursorX() const { return normalizedCoordinate(cursorX, width); }
float Window::normalizedCursorY() const { return normalizedCoordinate(cursorY, height); }

void Window::handleCursorPos(double x, double y) {
    eventsSeen.input = true;
    const float oldX = normalizedCursorX();
    const float oldY = normalizedCursorY();
    cursorX = clampPixel(std::trunc(x), width);
    // Flip so that rows count from the bottom edge.
    cursorY = clampPixel(static_cast<double>(height) - std::trunc(y) - 1.0, height);
    const float newX = normalizedCursorX();
    const float newY = normalizedCursorY();
    if (onMouseMove && (newX != oldX || newY != oldY)) onMouseMove(newX, newY, newX - oldX, newY - oldY);
}

void Window::handleMouseButton(int button, int action, int /*mods*/) {
    eventsSeen.input = true;
    if (action == GLFW_PRESS) {
        if (button == GLFW_MOUSE_BUTTON_LEFT) leftButtonDown = true;
        if (onButtonPress) onButtonPress(static_cast<Button>(button), normalizedCursorX(), normalizedCursorY());
    } else if (action == GLFW_RELEASE) {
        if (button == GLFW_MOUSE_BUTTON_LEFT) leftButtonDown = false;
        if (onButtonRelease)
            onButtonRelease(static_cast<Button>(button), normalizedCursorX(), normalizedCursorY());
    }
}

void Window::handleKey(int key, int /*scancode*/, int action, int /*mods*/) {
    eventsSeen.input = true;
    if (action == GLFW_RELEASE) {
        if (onKeyRelease) onKeyRelease(static_cast<Key>(key));
    } else if (action == GLFW_PRESS || action == GLFW_REPEAT) {
        if (onKeyPress) onKeyPress(static_cast<Key>(key));
    }
}

void Window::handleScroll(double /*xOffset*/, double yOffset) {
    eventsSeen.input = true;
    if (onScroll && yOffset != 0.0) onScroll(static_cast<float>(yOffset));
}

void Window::requestClose() {
    glfwSetWindowShouldClose(handle, GLFW_TRUE);
    open = false;
}

void Window::handleDrop(int count, const char** paths) {
    eventsSeen.input = true;
    if (!onDrop || count <= 0 || paths == nullptr) return;
    // GLFW's strings live only until the callback returns: copy them.
    std::vector<std::string> dropped;
    dropped.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        if (paths[i] != nullptr) dropped.emplace_back(paths[i]);
    onDrop(dropped);
}

} // namespace quorvel
