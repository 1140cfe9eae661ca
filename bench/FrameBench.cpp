// Renders the viewer's two views for a fixed number of frames at 1366 x 768
// without the frame limiter and prints milliseconds and primitives per frame
// for the plain program and several tessellation settings, then for a
// generated 2-million-triangle torus at the defaults with the guard on,
// which draws it as a simplified stand-in: the frame time, the stand-in's
// triangles and how long making it took.
//
// Usage: frame_bench [working folder with models/] [frames]
// Run it under a display (xvfb-run on a machine without one).
#include "app/Scene.hpp"
#include "app/Shell.hpp"
#include "DemoModels.hpp"

#include <glad/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include <unistd.h>

using namespace quorvel;

namespace {

struct Case {
    const char* name;
    std::function<void(TessSettings&)> configure;
    // The guard caps the levels of a frame it predicts too slow; the cases
    // measure the levels they name, except where the guard is the point.
    bool guarded = false;
};

void resetSettings(TessSettings& s) { s = TessSettings{}; }

void screenLevels(TessSettings& s, float pixelsPerSegment) {
    s.setLevelMode(LevelMode::Screen);
    s.pixelsPerSegment() = pixelsPerSegment;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::filesystem::path folder = argc > 1 ? argv[1] : MARROWLIGHT_SOURCE_DIR;
        const int frames = argc > 2 ? std::atoi(argv[2]) : 60;
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        std::filesystem::current_path(folder);

        Window window(applicationWindowSettings());
        Scene scene(window);
        useSkyClearColour();
        scene.beforeFirstFrame();

        const Case cases[] = {
            {"plain program", [](TessSettings& s) { s.tessellationShader() = false; }},
            {"tessellation, defaults", [](TessSettings&) {}},
            {"distance mode, defaults", [](TessSettings& s) { s.setDistanceBased(true); }},
            {"screen space, 16 pixels", [](TessSettings& s) { screenLevels(s, 16.0f); }},
            {"screen space, 8 pixels", [](TessSettings& s) { screenLevels(s, 8.0f); }},
            {"screen space, 4 pixels", [](TessSettings& s) { screenLevels(s, 4.0f); }},
            {"fixed levels 8", [](TessSettings& s) { s.tessLevelOuter() = s.tessLevelInner() = 8; }},
            {"fixed levels 16", [](TessSettings& s) { s.tessLevelOuter() = s.tessLevelInner() = 16; }},
            {"fixed levels 16, culled",
             [](TessSettings& s) {
                 s.tessLevelOuter() = s.tessLevelInner() = 16;
                 s.cullHiddenPatches() = true;
             }},
            // Last: uncapped, one frame takes minutes on a software renderer; the
            // guard draws it at the levels that fit its budget.
            {"fixed levels 64, guarded", [](TessSettings& s) { s.tessLevelOuter() = s.tessLevelInner() = 64; },
             true},
        };

        std::printf("%d frames of two views at %llux%llu, model: %s\n", frames,
                    static_cast<unsigned long long>(window.width), static_cast<unsigned long long>(window.height),
                    scene.getTriangleModels().empty() ? "-" : scene.getTriangleModels().front().getName().c_str());
        std::printf("%-26s %12s %16s\n", "case", "ms/frame", "primitives/frame");
        int64_t viewFramesBefore = 0;

        // Runs `count` frames, or fewer when they take longer than ten
        // seconds. The primitives are the views' own per-frame counts (the
        // scene's queries; a query of ours around them could not nest), read
        // once the last frame is done: every frame of a case draws the same.
        auto runFrames = [&](int count, const std::function<void()>& draw) {
            const auto start = std::chrono::steady_clock::now();
            int done = 0;
            for (; done < count && std::chrono::steady_clock::now() - start < std::chrono::seconds(10); ++done) {
                glDepthMask(GL_TRUE);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                draw();
                window.swapBuffers();
                window.pollEvents();
            }
            glFinish();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            QueryRing& queries = scene.getQueries();
            queries.finish();
            const bool drewViews = queries.framesBegun() > viewFramesBefore;
            viewFramesBefore = queries.framesBegun();
            const double primitives =
                drewViews ? static_cast<double>(queries.latest(0).primitivesGenerated +
                                                queries.latest(1).primitivesGenerated)
                          : 0.0;
            return std::make_pair(ms / done, primitives);
        };

        // What every frame costs before anything is drawn: clearing the
        // multisampled framebuffer and presenting it.
        const auto [baseMs, basePrimitives] = runFrames(frames, [] {});
        std::printf("%-26s %12.2f %16.0f\n", "clear and swap only", baseMs, basePrimitives);

        resetSettings(scene.getSettings());
        runFrames(1, [&] { scene.drawFrame(); });
        const auto [panelMs, panelPrimitives] = runFrames(frames, [&] { scene.drawFrame(); });
        std::printf("%-26s %12.2f %16.0f\n", "defaults + control panel", panelMs, panelPrimitives);
        std::printf("default frame / empty frame: %.2f\n", panelMs / baseMs);

        double level16Ms = 0.0;
        for (const Case& c : cases) {
            resetSettings(scene.getSettings());
            c.configure(scene.getSettings());
            scene.getGuard().enabled() = c.guarded;
            runFrames(1, [&] { scene.drawModelViews(); }); // warm-up: shader variants, caches
            const auto [ms, primitives] = runFrames(frames, [&] { scene.drawModelViews(); });
            std::printf("%-26s %12.2f %16.0f\n", c.name, ms, primitives);
            if (std::string(c.name) == "fixed levels 16") level16Ms = ms;
            if (std::string(c.name) == "fixed levels 16, culled")
                std::printf("level 16 culled / unculled: %.2f\n", ms / level16Ms);
        }
        std::printf("target: default frame work under 16.7 ms\n");

        // A model too large for any level: the guard draws its stand-in.
        const std::filesystem::path large =
            std::filesystem::temp_directory_path() / ("frame-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(large);
        const std::filesystem::path torus = large / "torus_2m.obj";
        modelgen::writeLargeModel(torus, 1000, modelgen::FaceKind::Triangles);
        const auto importStart = std::chrono::steady_clock::now();
        scene.importDroppedPaths({torus.string()});
        const double importMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - importStart).count();
        std::filesystem::remove_all(large);
        resetSettings(scene.getSettings());
        scene.getGuard().enabled() = true;
        const auto waitStart = std::chrono::steady_clock::now();
        int waitingFrames = 0;
        double readBackMs = 0.0; // the first frame reads the model's buffers back
        do {
            const double ms = runFrames(1, [&] { scene.drawModelViews(); }).first;
            if (waitingFrames++ == 0) readBackMs = ms;
        } while (scene.waitingForStandIn());
        const double readyMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - waitStart).count();
        const auto [standInMs, standInPrimitives] = runFrames(frames, [&] { scene.drawModelViews(); });
        std::printf("%-26s %12.2f %16.0f\n", "2M triangles, guarded", standInMs, standInPrimitives);
        ModelEntry& entry = scene.getTriangleModels().back();
        if (entry.standIn() && entry.standIn()->model() != nullptr)
            std::printf("stand-in: %zu triangles (target %zu) of %llu, made in %.0f ms on the second core, "
                        "drawn %.0f ms after it was asked for (%d frames without the model, the first %.0f ms long); "
                        "import %.0f ms\n",
                        entry.standIn()->triangles(), entry.standIn()->targetTriangles(),
                        static_cast<unsigned long long>(submittedPrimitives(entry.getModel(), scene.getSettings())),
                        entry.standIn()->simplifyMilliseconds(), readyMs, waitingFrames - 1, readBackMs, importMs);
        else
            std::printf("stand-in: none (%s)\n", scene.getGuard().statusText().c_str());
    } catch (const std::exception& error) {
        std::cerr << "ERR: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
