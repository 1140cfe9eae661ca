#include "FrameTimerAccess.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

constexpr double sixtiethOfASecond = 1e9 / 60.0;

TEST(FrameTimer, ElapsedIsZeroUntilAStopIsComputedThenEndMinusStart) {
    FrameTimer timer;
    EXPECT_EQ(timer.getElapsed(), 0.0);
    timer.start();
    timer.stop();
    // getElapsed only reports the last computed value; it never reads the clock.
    EXPECT_EQ(timer.getElapsed(), 0.0);
    timer.computeElapsed();
    const int64_t start = FrameTimerAccess::startTime(timer);
    const int64_t end = FrameTimerAccess::endTime(timer);
    EXPECT_GT(start, 0);
    EXPECT_GE(end, start);
    EXPECT_EQ(timer.getElapsed(), static_cast<double>(end - start));
}

TEST(FrameLimiter, TargetsSixtyFramesPerSecondInDoublePrecision) {
    FrameTimer timer;
    const FrameLimiter limiter(timer);
    EXPECT_EQ(limiter.getTargetFps(), 60.0);
    EXPECT_EQ(limiter.getMinFrameTime(), sixtiethOfASecond);
}

// A frame that already lasted at least the minimum passes without reading the
// clock: the timer's last stop stays where it was and so does its elapsed time.
TEST(FrameLimiter, ALongEnoughFramePassesWithoutAClockRead) {
    for (const double elapsed : {sixtiethOfASecond, 2.0 * sixtiethOfASecond, 1e12}) {
        SCOPED_TRACE(elapsed);
        FrameTimer timer;
        FrameLimiter limiter(timer);
        FrameTimerAccess::setTimes(timer, 1000, 2000);
        FrameTimerAccess::setElapsed(timer, elapsed);
        limiter.wait();
        EXPECT_EQ(FrameTimerAccess::endTime(timer), 2000);
        EXPECT_EQ(timer.getElapsed(), elapsed);
    }
}

TEST(FrameLimiter, AShortFrameIsStretchedToASixtiethOfASecond) {
    struct Case {
        const char* name;
        int64_t alreadyTaken; // ns between the frame's start and its stop
    };
    for (const Case& c : {Case{"nothing measured yet", 0}, Case{"a 5 ms frame", 5'000'000},
                          Case{"just short of the minimum", static_cast<int64_t>(sixtiethOfASecond)}}) {
        SCOPED_TRACE(c.name);
        FrameTimer timer;
        FrameLimiter limiter(timer);
        const int64_t now = FrameTimer::now();
        FrameTimerAccess::setTimes(timer, now - c.alreadyTaken, now);
        timer.computeElapsed();
        ASSERT_LT(timer.getElapsed(), sixtiethOfASecond);
        limiter.wait();
        EXPECT_GE(timer.getElapsed(), sixtiethOfASecond);
        // What the cameras read is the frame from its start to the end of the wait.
        EXPECT_EQ(timer.getElapsed(),
                  static_cast<double>(FrameTimerAccess::endTime(timer) - FrameTimerAccess::startTime(timer)));
    }
}

} // namespace
} // namespace quorvel
