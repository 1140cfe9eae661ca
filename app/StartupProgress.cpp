#include "app/StartupProgress.hpp"

#include "app/ControlPanel.hpp"
#include "model_loading/ModelSources.hpp"

#include <algorithm>

namespace quorvel {

namespace {

// The share of a file's import done once its parse is (the rest: meshes and materials).
constexpr double parseShare = 0.8;

} // namespace

StartupProgress::StartupProgress(ImportListener& importConsole, Window& win, const Viewport& viewport,
                                 int32_t flags, const ImportPlan& plan)
    : console(importConsole), window(win), panelViewport(viewport), panelFlags(flags) {
    for (const PlannedFile& file : plan.files) names.push_back(fileNameOf(file.path));
}

void StartupProgress::parseStarted() {
    ++started;
    console.parseStarted();
    show(building(), parseShare);
}

void StartupProgress::parserWarnings(const std::string& text) { console.parserWarnings(text); }

void StartupProgress::shapeBuilt(std::size_t done, std::size_t total) {
    console.shapeBuilt(done, total);
    show(building(), parseShare + 0.1 * static_cast<double>(done) / static_cast<double>(std::max<std::size_t>(total, 1)));
}

void StartupProgress::meshesBuilt() { console.meshesBuilt(); }

void StartupProgress::textureWarning(const std::string& line) { console.textureWarning(line); }

void StartupProgress::materialBuilt(std::size_t done, std::size_t total) {
    console.materialBuilt(done, total);
    show(building(), parseShare + 0.1 + 0.1 * static_cast<double>(done) / static_cast<double>(std::max<std::size_t>(total, 1)));
}

void StartupProgress::materialsBuilt() { console.materialsBuilt(); }

// Waits come before the file's parse is taken: the file under way is the next.
void StartupProgress::waiting(double parseFraction) { show(started, parseShare * parseFraction); }

void StartupProgress::show(std::size_t file, double withinFile) {
    const auto now = std::chrono::steady_clock::now();
    if (std::chrono::duration<double>(now - begin).count() < showAfterSeconds) return;
    if (now - lastShown < std::chrono::milliseconds(50)) return;
    const std::size_t index = std::min(file, names.empty() ? 0 : names.size() - 1);
    const std::string label = "opening " + (names.empty() ? std::string() : names[index]);
    const double fraction =
        names.empty() ? 0.0 : (static_cast<double>(index) + std::clamp(withinFile, 0.0, 1.0)) / static_cast<double>(names.size());
    drawOpeningScreen(panelFlags, window, panelViewport, label, static_cast<float>(fraction));
    ++shown;
    // Counted from the frame's end: the import gets at least 50 ms between
    // frames, however long a frame takes to draw.
    lastShown = std::chrono::steady_clock::now();
}

} // namespace quorvel
