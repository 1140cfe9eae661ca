// The X error handler on a real X server: a drag source (another client, on
// its own connection) starts a drag over the viewer's window and vanishes
// before the viewer answers, as an abandoned drag or a closed file manager
// does; the viewer's answer then fails with BadWindow. An error about the
// viewer's own window still ends the process.
#include "window/Window.hpp"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

// GLFW's native access (its header would pull in the XRandR headers too).
extern "C" Display* glfwGetX11Display(void);
extern "C" ::Window glfwGetX11Window(GLFWwindow* window);

namespace quorvel {
namespace {

WindowSettings smallWindow() {
    WindowSettings settings;
    settings.width = 200;
    settings.height = 200;
    settings.title = "x error test";
    return settings;
}

// Standard error while it lives.
class ErrorCapture {
public:
    ErrorCapture() : previous(std::cerr.rdbuf(text.rdbuf())) {}
    ~ErrorCapture() { std::cerr.rdbuf(previous); }
    std::string str() const { return text.str(); }

private:
    std::ostringstream text;
    std::streambuf* previous;
};

// A drag source on a connection of its own: its window exists until vanish().
class DragSource {
public:
    DragSource() : display(XOpenDisplay(nullptr)) {
        if (display == nullptr) throw std::runtime_error("cannot open the X display");
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    }
    ~DragSource() { vanish(); }

    // XdndEnter offering a file list, then XdndPosition over the target's
    // middle: the target answers the position with XdndStatus to the source.
    void dragOver(::Window target) {
        send(target, "XdndEnter", {static_cast<long>(window), 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0});
        send(target, "XdndPosition", {static_cast<long>(window), 0, (100L << 16) | 100L, CurrentTime,
                                      static_cast<long>(atom("XdndActionCopy"))});
        XSync(display, False);
    }
    // Ends the connection, which destroys the source's window.
    void vanish() {
        if (display == nullptr) return;
        XCloseDisplay(display);
        display = nullptr;
    }
    ::Window id() const { return window; }

private:
    Atom atom(const char* name) { return XInternAtom(display, name, False); }
    void send(::Window target, const char* type, std::initializer_list<long> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        int i = 0;
        for (const long value : data) event.xclient.data.l[i++] = value;
        XSendEvent(display, target, False, NoEventMask, &event);
    }

    Display* display;
    ::Window window = 0;
};

// Lets the viewer handle what arrived and read the server's answers to what it sent.
void handleEverything(Window& window) {
    for (int i = 0; i < 5; ++i) {
        window.pollEvents();
        XSync(glfwGetX11Display(), False);
    }
}

TEST(ForeignWindowErrors, DragSourcesThatVanishMidDragAreLoggedAndTheViewerRunsOn) {
    Window window(smallWindow());
    const ::Window target = glfwGetX11Window(window.glfwHandle());
    ErrorCapture errors;
    std::string sources;
    for (int drag = 0; drag < 3; ++drag) {
        DragSource source;
        source.dragOver(target);
        source.vanish();
        handleEverything(window);
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(source.id()));
        sources += std::string(id) + ' ';
    }
    // Each answer to a vanished source is one line naming the request and the window.
    const std::string text = errors.str();
    std::istringstream lines(text);
    int ignored = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("Warning: X error BadWindow", 0), 0u) << line;
        EXPECT_NE(line.find("X_SendEvent"), std::string::npos) << line;
        EXPECT_NE(line.find("of another client, ignored"), std::string::npos) << line;
        ++ignored;
    }
    EXPECT_EQ(ignored, 3) << text << "sources: " << sources;

    // A drag whose source stays answers it without any error, and the
    // window and its context go on working.
    DragSource present;
    present.dragOver(target);
    handleEverything(window);
    EXPECT_EQ(errors.str(), text);
    glClear(GL_COLOR_BUFFER_BIT);
    window.swapBuffers();
    EXPECT_TRUE(window.isOpen());
}

TEST(ForeignWindowErrorsDeathTest, AnErrorAboutTheViewersOwnWindowStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Window window(smallWindow());
            // An id of the viewer's own range that names no window yet.
            Display* display = glfwGetX11Display();
            XMapWindow(display, XAllocID(display));
            XSync(display, False);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "BadWindow");
}

} // namespace
} // namespace quorvel
