#pragma once

#include <cstdint>

namespace quorvel {

// Measures the duration of the last frame on the steady clock, in nanoseconds.
class FrameTimer {
public:
    void start();
    void stop();
    void computeElapsed();
    double getElapsed() const { return elapsed; }

    // Current steady-clock time in nanoseconds since the clock's epoch.
    static int64_t now();

private:
    int64_t startTime = 0;
    int64_t endTime = 0;
    double elapsed = 0.0;

    friend struct FrameTimerAccess; // lets tests set the elapsed time directly
};

// Caps the frame rate by spinning on the timer until the frame has lasted at
// least 1/targetFps seconds.
class FrameLimiter {
public:
    explicit FrameLimiter(FrameTimer& timer, double targetFps = 60.0);
    void wait();

    double getTargetFps() const { return targetFps; }
    double getMinFrameTime() const { return minFrameTime; }

private:
    double targetFps;
    double minFrameTime;
    FrameTimer& timer;
};

} // namespace quorvel
