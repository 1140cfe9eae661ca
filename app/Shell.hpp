#pragma once

#include "window/Window.hpp"

#include <functional>

namespace quorvel {

// The frame loop: until the window is asked to close, clear, draw the frame,
// present, poll events and run the end-of-frame work.
void runFrameLoop(Window& window, const std::function<void()>& drawFrame,
                  const std::function<void()>& endOfFrame);

// Fills the settings of the one application window.
WindowSettings applicationWindowSettings();

} // namespace quorvel
