#include "app/Statistics.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace quorvel {

namespace {

void appendDecimal(std::string& out, const char* key, double value) {
    if (!std::isfinite(value) || value < 0.0) value = 0.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, " %s=%.3f", key, value);
    out += buffer;
}

void appendWhole(std::string& out, const char* key, uint64_t value) {
    out += ' ';
    out += key;
    out += '=';
    out += std::to_string(value);
}

// Reads "key=" then a value from `text` at `at`, moving `at` past it.
class LineReader {
public:
    explicit LineReader(std::string_view line) : text(line) {}

    bool literal(std::string_view expected) {
        if (text.substr(at, expected.size()) != expected) return false;
        at += expected.size();
        return true;
    }
    bool whole(std::string_view key, uint64_t& value) {
        if (!literal(key) || !literal("=")) return false;
        const std::size_t digits = countDigits();
        if (digits == 0) return false;
        const auto result = std::from_chars(text.data() + at, text.data() + at + digits, value);
        if (result.ec != std::errc()) return false;
        at += digits;
        return true;
    }
    bool decimal(std::string_view key, double& value) {
        if (!literal(key) || !literal("=")) return false;
        const std::size_t start = at;
        const std::size_t integral = countDigits();
        if (integral == 0) return false;
        at += integral;
        if (!literal(".")) return false;
        const std::size_t fraction = countDigits();
        if (fraction == 0) return false;
        at += fraction;
        const auto result = std::from_chars(text.data() + start, text.data() + at, value);
        return result.ec == std::errc() && result.ptr == text.data() + at;
    }
    bool atEnd() const { return at == text.size(); }

private:
    std::size_t countDigits() const {
        std::size_t n = 0;
        while (at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '9') ++n;
        return n;
    }

    std::string_view text;
    std::size_t at = 0;
};

} // namespace

std::string formatStatsLine(const StatsLine& line) {
    std::string out = "stats";
    appendDecimal(out, "frame_ms", line.frameMilliseconds);
    appendDecimal(out, "fps", line.framesPerSecond);
    appendWhole(out, "left_patches", line.left.submitted);
    appendWhole(out, "left_primitives", line.left.primitivesGenerated);
    appendDecimal(out, "left_gpu_ms", line.left.gpuMilliseconds);
    appendWhole(out, "right_patches", line.right.submitted);
    appendWhole(out, "right_primitives", line.right.primitivesGenerated);
    appendDecimal(out, "right_gpu_ms", line.right.gpuMilliseconds);
    return out;
}

std::optional<StatsLine> parseStatsLine(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    StatsLine line;
    LineReader reader(text);
    const bool ok = reader.literal("stats ") && reader.decimal("frame_ms", line.frameMilliseconds) &&
                    reader.literal(" ") && reader.decimal("fps", line.framesPerSecond) && reader.literal(" ") &&
                    reader.whole("left_patches", line.left.submitted) && reader.literal(" ") &&
                    reader.whole("left_primitives", line.left.primitivesGenerated) && reader.literal(" ") &&
                    reader.decimal("left_gpu_ms", line.left.gpuMilliseconds) && reader.literal(" ") &&
                    reader.whole("right_patches", line.right.submitted) && reader.literal(" ") &&
                    reader.whole("right_primitives", line.right.primitivesGenerated) && reader.literal(" ") &&
                    reader.decimal("right_gpu_ms", line.right.gpuMilliseconds) && reader.atEnd();
    if (!ok) return std::nullopt;
    return line;
}

uint64_t submittedPrimitives(const Model& model, const TessSettings& settings) {
    const auto perPrimitive = static_cast<uint64_t>(settings.verticesPerPrimitive());
    uint64_t total = 0;
    for (const Mesh& mesh : model.meshes) total += static_cast<uint64_t>(mesh.vertexCount()) / perPrimitive;
    return total;
}

void FrameTimeHistory::push(float milliseconds) {
    samples[head] = milliseconds;
    head = (head + 1) % capacity;
    count = std::min(count + 1, capacity);
}

float FrameTimeHistory::at(std::size_t i) const {
    const std::size_t oldest = count < capacity ? 0 : head;
    return samples[(oldest + i) % capacity];
}

float FrameTimeHistory::largest() const {
    float result = 0.0f;
    for (std::size_t i = 0; i < count; ++i) result = std::max(result, samples[i]);
    return result;
}

void Statistics::recordFrame(double milliseconds) {
    lastFrame = milliseconds;
    windowSum += milliseconds;
    ++windowFrames;
    frameTimes.push(static_cast<float>(milliseconds));
}

void Statistics::takeQueryResults(const QueryRing& ring) {
    for (std::size_t i = 0; i < views.size() && i < ring.viewCount(); ++i) {
        const ViewQueryResult& result = ring.latest(i);
        if (result.frame < 0) continue;
        views[i].primitivesGenerated = result.primitivesGenerated;
        views[i].gpuMilliseconds = result.gpuMilliseconds;
    }
}

double Statistics::frameMilliseconds() const {
    return windowFrames > 0 ? windowSum / static_cast<double>(windowFrames) : lastFrame;
}

double Statistics::framesPerSecond() const {
    const double ms = frameMilliseconds();
    return ms > 0.0 ? 1000.0 / ms : 0.0;
}

void Statistics::restartWindow() {
    windowSum = 0.0;
    windowFrames = 0;
}

StatsLine Statistics::line() const {
    return {frameMilliseconds(), framesPerSecond(), views[left], views[right]};
}

StatsLine Statistics::lastFrameLine() const {
    return {lastFrame, lastFrame > 0.0 ? 1000.0 / lastFrame : 0.0, views[left], views[right]};
}

bool StatsReporter::due(double nowSeconds) {
    if (!last) {
        last = nowSeconds;
        return false;
    }
    if (nowSeconds - *last < interval) return false;
    // Keep to the one-second grid unless the program fell a whole interval
    // behind (a stall), then start again from now.
    *last += interval;
    if (nowSeconds - *last >= interval) last = nowSeconds;
    return true;
}

} // namespace quorvel
