#include "app/StartupTimes.hpp"

#include <glad/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace quorvel {

StartupTimes& StartupTimes::process() {
    static StartupTimes times(std::getenv(startupTimesVariable) != nullptr);
    return times;
}

void StartupTimes::mark(const char* phase) {
    if (!on || printed) return;
    phases.emplace_back(phase, std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void StartupTimes::firstFramePresented(std::ostream& out) {
    if (!on || printed) return;
    glFinish();
    mark("presented");
    printed = true;
    out << line() << std::endl;
}

std::string StartupTimes::line() const {
    std::string text = "startup_times";
    for (const auto& [phase, seconds] : phases) {
        char value[32];
        std::snprintf(value, sizeof value, "%.6f", seconds);
        text += std::string(" ") + phase + "=" + value;
    }
    return text;
}

} // namespace quorvel
