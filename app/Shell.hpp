#pragma once

#include "window/IdlePolicy.hpp"
#include "window/Window.hpp"

#include <functional>

namespace quorvel {

// The frame loop: until the window is asked to close, clear, draw the frame,
// present, poll events and run the end-of-frame work, which decides whether
// the next pass draws too. A pass that does not draw sleeps until an event
// arrives (or idleWaitSeconds have passed) and then runs the end-of-frame
// work with those events. Without end-of-frame work every pass draws.
void runFrameLoop(Window& window, const std::function<void()>& drawFrame,
                  const std::function<FrameDecision(const WindowEvents&)>& endOfFrame);

// Sets the colour every frame is cleared to: the views' sky.
void useSkyClearColour();

// Fills the settings of the one application window.
WindowSettings applicationWindowSettings();

} // namespace quorvel
