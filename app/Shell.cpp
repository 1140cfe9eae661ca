#include "app/Shell.hpp"

#include <glad/gl.h>

namespace quorvel {

WindowSettings applicationWindowSettings() {
    WindowSettings settings;
    settings.width = 1366;
    settings.height = 768;
    settings.title = "Marrowlight";
    settings.samples = 8;
    return settings;
}

void useSkyClearColour() { glClearColor(0.6f, 0.9f, 1.0f, 0.0f); }

void runFrameLoop(Window& window, const std::function<void()>& drawFrame,
                  const std::function<FrameDecision(const WindowEvents&)>& endOfFrame) {
    FrameDecision next = FrameDecision::Draw;
    while (window.isOpen()) {
        WindowEvents events;
        if (next == FrameDecision::Draw) {
            // Depth writes may have been switched off by earlier drawing; force
            // them on so the depth buffer is always cleared.
            glDepthMask(GL_TRUE);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if (drawFrame) drawFrame();
            window.swapBuffers();
            events = window.pollEvents();
        } else {
            // The last picture stays on screen; an event wakes the loop at once.
            events = window.waitEvents(idleWaitSeconds);
        }
        next = endOfFrame ? endOfFrame(events) : FrameDecision::Draw;
    }
}

} // namespace quorvel
