// Drives the real viewer (window, scene, views and panel) for many frames
// while cycling through every panel setting, and prints resident memory at
// the start and the end and the number of driver debug messages seen.
//
// Usage: soak_bench [working folder with models/] [frames]
// Run it under a display (xvfb-run on a machine without one).
#include "app/Scene.hpp"
#include "app/Shell.hpp"
#include "window/DebugOutput.hpp"

#include <glad/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <vector>

#include <unistd.h>

using namespace quorvel;

namespace {

// Resident set size in KiB, from /proc.
long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Setting {
    const char* name;
    std::function<void(TessSettings&)> configure;
};

} // namespace

int main(int argc, char** argv) {
    try {
        const std::filesystem::path folder = argc > 1 ? argv[1] : MARROWLIGHT_SOURCE_DIR;
        const int frames = argc > 2 ? std::atoi(argv[2]) : 10000;
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        std::filesystem::current_path(folder);

        Window window(applicationWindowSettings());
        Scene scene(window);
        useSkyClearColour();
        scene.beforeFirstFrame();

        // Low levels: the soak is about what repeats, not about the tessellator's load.
        const std::vector<Setting> settings = {
            {"plain", [](TessSettings& s) { s.tessellationShader() = false; }},
            {"triangles, fixed", [](TessSettings& s) { s.tessLevelOuter() = s.tessLevelInner() = 3; }},
            {"triangles, distance", [](TessSettings& s) { s.setDistanceBased(true); }},
            {"quads, fixed", [](TessSettings& s) { s.patchType() = PatchType::Quads; s.tessLevelOuter() = s.tessLevelInner() = 3; }},
            {"quads, distance", [](TessSettings& s) { s.patchType() = PatchType::Quads; s.setDistanceBased(true); }},
            {"wireframe both", [](TessSettings& s) { s.view(TessSettings::left).wireframe = s.view(TessSettings::right).wireframe = true; }},
        };
        const std::size_t models = std::max(scene.getTriangleModels().size(), scene.getQuadModels().size());
        const std::size_t modelsToCycle = std::max<std::size_t>(models, 1);

        // Every setting on every model is drawn first, two frames each, so that
        // neither the start-up's allocations nor a setting's first use (its
        // programs, the driver's variants of them, the heap they grow) count as
        // growth: what is left is what repeating them adds.
        const auto configure = [&](std::size_t step) {
            TessSettings& s = scene.getSettings();
            s = TessSettings{};
            settings[step % settings.size()].configure(s);
            scene.getState().selectedModel = static_cast<int32_t>((step / settings.size()) % modelsToCycle);
            scene.getState().distanceBasedChoice = s.levelMode() == LevelMode::Distance;
        };
        const auto drawOne = [&] {
            glDepthMask(GL_TRUE);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            scene.drawFrame();
            window.swapBuffers();
            window.pollEvents();
        };
        for (std::size_t step = 0; step < settings.size() * modelsToCycle; ++step) {
            configure(step);
            drawOne();
            drawOne();
        }
        const long startKiB = residentKiB();
        const uint64_t startMessages = glDebugMessageCount();
        std::printf("soak: %d frames, %zu settings x %zu models\n", frames, settings.size(), models);
        std::printf("resident at start: %ld KiB\n", startKiB);

        for (int frame = 0; frame < frames; ++frame) {
            // A new setting every 10 frames, a new model after every round of settings.
            configure(static_cast<std::size_t>(frame / 10));
            drawOne();
            if ((frame + 1) % 1000 == 0) std::printf("frame %d: resident %ld KiB\n", frame + 1, residentKiB());
        }
        glFinish();
        const long endKiB = residentKiB();
        std::printf("resident at end: %ld KiB (%+.2f %%)\n", endKiB,
                    100.0 * static_cast<double>(endKiB - startKiB) / static_cast<double>(startKiB));
        std::printf("driver debug messages: %llu\n",
                    static_cast<unsigned long long>(glDebugMessageCount() - startMessages));
        std::printf("target: resident memory within 2 %%, no driver messages\n");
    } catch (const std::exception& error) {
        std::cerr << "ERR: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
