#pragma once

#include <cstdint>
#include <optional>

namespace quorvel {

// What one pass of the frame loop saw of the things that can change the picture.
struct FrameActivity {
    bool eventsSeen = false;       // an input event (key, button, cursor, scroll, focus, ...) arrived
    bool keysHeld = false;         // a movement key is held down
    bool cameraMoving = false;     // the controlled camera moves with the keys it holds
    bool panelActive = false;      // a panel widget is held or the panel takes text input
    bool resizedOrExposed = false; // the window changed size or has to be painted again
    bool workPending = false;      // work on another thread (files opening, a stand-in) changes the picture

    bool any() const {
        return eventsSeen || keysHeld || cameraMoving || panelActive || resizedOrExposed || workPending;
    }
};

enum class FrameDecision { Draw, Wait };

// Seconds without activity after which the loop stops drawing.
inline constexpr double idleAfterSeconds = 0.5;

// Draw while anything is active, and for `idleAfter` seconds after the last
// activity; after that the picture cannot change, so wait for events.
FrameDecision decideFrame(const FrameActivity& activity, double secondsSinceActivity,
                          double idleAfter = idleAfterSeconds);

// Longest wait for events before the frame loop looks again.
inline constexpr double idleWaitSeconds = 1.0;

// Keeps the time of the last activity and decides each pass with decideFrame.
// The first pass counts as activity, so the loop starts by drawing.
class IdleTracker {
public:
    // nowNs: the current time on a monotonic clock, in nanoseconds. With
    // `idleAllowed` false every pass draws.
    FrameDecision next(const FrameActivity& activity, int64_t nowNs, bool idleAllowed = true);
    // The last pass decided to wait for events instead of drawing.
    bool waiting() const { return lastDecision == FrameDecision::Wait; }

private:
    std::optional<int64_t> lastActivity;
    FrameDecision lastDecision = FrameDecision::Draw;
};

} // namespace quorvel
