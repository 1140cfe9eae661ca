#pragma once

#include "window/FrameTimer.hpp"

#include <cstdint>

namespace quorvel {

// Test-only access to a FrameTimer's clock readings.
struct FrameTimerAccess {
    static void setElapsed(FrameTimer& timer, double nanoseconds) { timer.elapsed = nanoseconds; }
    static void setTimes(FrameTimer& timer, int64_t start, int64_t end) {
        timer.startTime = start;
        timer.endTime = end;
    }
    static int64_t startTime(const FrameTimer& timer) { return timer.startTime; }
    static int64_t endTime(const FrameTimer& timer) { return timer.endTime; }
};

} // namespace quorvel
