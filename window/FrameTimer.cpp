#include "window/FrameTimer.hpp"

#include <chrono>

namespace quorvel {

int64_t FrameTimer::now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FrameTimer::start() { startTime = now(); }
void FrameTimer::stop() { endTime = now(); }
void FrameTimer::computeElapsed() { elapsed = static_cast<double>(endTime - startTime); }

FrameLimiter::FrameLimiter(FrameTimer& frameTimer, double fps)
    : targetFps(fps), minFrameTime(1e9 / fps), timer(frameTimer) {}

void FrameLimiter::wait() {
    // Spins on purpose: sleeping would overshoot the frame time by the
    // scheduler's granularity.
    while (minFrameTime > timer.getElapsed()) {
        timer.stop();
        timer.computeElapsed();
    }
}

} // namespace quorvel
