/* Asks a top-level X11 window, found by its exact title, to close, the way a
   window manager's close button does: a WM_DELETE_WINDOW client message.
   Usage: close_window TITLE | --id WINDOW_ID
   Exit status 0 when the message was sent, 1 when there is no such window. */
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static Window findByTitle(Display* display, Window root, const char* title) {
    Window parent, *children = NULL;
    unsigned int count = 0;
    Window found = 0;
    char* name = NULL;
    if (XFetchName(display, root, &name) && name) {
        int match = strcmp(name, title) == 0;
        XFree(name);
        if (match) return root;
    }
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) found = findByTitle(display, children[i], title);
    if (children) XFree(children);
    return found;
}

int main(int argc, char** argv) {
    const int byId = argc == 3 && strcmp(argv[1], "--id") == 0;
    if (argc != 2 && !byId) {
        fprintf(stderr, "usage: %s TITLE | --id WINDOW_ID\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "close_window: cannot open display\n");
        return 1;
    }
    Window target = byId ? (Window)strtoul(argv[2], NULL, 0) : findByTitle(display, DefaultRootWindow(display), argv[1]);
    if (!target) {
        fprintf(stderr, "close_window: no window \"%s\"\n", argv[argc - 1]);
        XCloseDisplay(display);
        return 1;
    }
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}
