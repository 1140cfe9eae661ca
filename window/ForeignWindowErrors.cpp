#include "window/ForeignWindowErrors.hpp"

#include <cstdio>
#include <iostream>
#include <string>

// Xlibint.h gives the connection's resource-id range (resource_base and
// resource_mask), which tells the viewer's own resources from other clients'.
// It defines min and max as macros: it comes after the standard headers.
#include <X11/Xlibint.h>
#undef min
#undef max

// From GLFW's native access header, which would also pull in the XRandR
// headers; the declaration is GLFW's own.
extern "C" Display* glfwGetX11Display(void);

namespace quorvel {

namespace {

struct Watched {
    Display* display = nullptr;
    XID ownBase = 0;
    XID ownMask = 0;
    XErrorHandler previous = nullptr;
    bool installed = false;
};

Watched watched;

bool namesAWindow(unsigned char errorCode) { return errorCode == BadWindow || errorCode == BadDrawable; }

std::string requestName(Display* display, unsigned char requestCode) {
    char name[128] = {};
    const std::string key = std::to_string(static_cast<int>(requestCode));
    XGetErrorDatabaseText(display, "XRequest", key.c_str(), "", name, sizeof name);
    return name[0] != '\0' ? std::string(name) : "request " + key;
}

int handleXError(Display* display, XErrorEvent* event) {
    const bool foreign = (event->resourceid & ~watched.ownMask) != watched.ownBase;
    if (display == watched.display && namesAWindow(event->error_code) && foreign) {
        // Only text lookups here: a handler must not send requests.
        char text[128] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        char id[32] = {};
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(event->resourceid));
        std::cerr << "Warning: X error " << text << " from " << requestName(display, event->request_code)
                  << " on window " << id << " of another client, ignored\n";
        return 0;
    }
    if (watched.previous != nullptr) return watched.previous(display, event);
    return 0;
}

} // namespace

void ignoreForeignWindowErrors() {
    Display* display = glfwGetX11Display();
    if (display == nullptr) return;
    watched.display = display;
    watched.ownBase = display->resource_base;
    watched.ownMask = display->resource_mask;
    const XErrorHandler before = XSetErrorHandler(handleXError);
    if (!watched.installed) watched.previous = before;
    watched.installed = true;
}

void restoreXErrorHandler() {
    if (!watched.installed) return;
    XSetErrorHandler(watched.previous);
    watched = Watched{};
}

} // namespace quorvel
