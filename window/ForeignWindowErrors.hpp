// X errors that other clients cause: a drag source whose window is gone by
// the time the viewer answers it (XdndStatus, XdndFinished, its type list)
// makes the X server report BadWindow for a request the viewer sent, and
// Xlib's default handler would end the process for it.
#pragma once

namespace quorvel {

// Installs an X error handler on GLFW's display (after glfwInit; nothing
// happens when GLFW does not run on X11): a BadWindow or BadDrawable error
// about a resource of another client is written to standard error as one
// "Warning: X error ..." line and otherwise ignored; every other error,
// among them any about the viewer's own window, context and drawables, goes
// to the handler that was installed before (Xlib's default prints it and
// ends the process). Installing again replaces the display it watches.
void ignoreForeignWindowErrors();

// Puts back the handler found by ignoreForeignWindowErrors (before
// glfwTerminate closes the display). Does nothing when none is installed.
void restoreXErrorHandler();

} // namespace quorvel
