// When each start-up phase of the viewer ended, for startup_bench: with
// MARROWLIGHT_STARTUP_TIMES set in its environment, the viewer prints one
// line on standard output once its first frame is presented,
//     startup_times main=T window=T panel=T programs=T models=T scene=T drawn=T presented=T
// each T the steady clock's reading in seconds (CLOCK_MONOTONIC, which every
// process reads alike) when that phase ended, so that whoever started the
// viewer takes them from its own start. Without the variable nothing is
// measured or printed.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

inline constexpr const char* startupTimesVariable = "MARROWLIGHT_STARTUP_TIMES";

class StartupTimes {
public:
    explicit StartupTimes(bool enabled) : on(enabled) {}

    // The viewer's own, on when the variable is set.
    static StartupTimes& process();

    bool enabled() const { return on; }
    // Notes that `phase` ends now; nothing once the line is printed.
    void mark(const char* phase);
    // After the first swap: waits for the driver to finish it, notes
    // "presented" and prints the line. Later calls do nothing.
    void firstFramePresented(std::ostream& out);

    // "startup_times" and every phase noted, in order.
    std::string line() const;

private:
    bool on;
    bool printed = false;
    std::vector<std::pair<const char*, double>> phases;
};

// A scene member placed right after the members whose construction ends a
// phase: notes the phase when it is constructed.
struct StartupMark {
    explicit StartupMark(const char* phase) { StartupTimes::process().mark(phase); }
};

} // namespace quorvel
