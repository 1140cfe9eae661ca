#include "app/CommandLine.hpp"
#include "app/Scene.hpp"
#include "app/Shell.hpp"
#include "app/StartupTimes.hpp"
#include "model_loading/ModelHeap.hpp"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    // Notes when each start-up phase ends, for startup_bench (see StartupTimes.hpp).
    quorvel::StartupTimes& startup = quorvel::StartupTimes::process();
    // Usage errors, --help and --version end here, before any window opens.
    const quorvel::CommandLineResult commandLine = quorvel::parseCommandLine(argc, argv);
    if (commandLine.kind != quorvel::CommandLineResult::Kind::Run)
        return quorvel::reportCommandLineResult(commandLine, std::cout, std::cerr);
    // Before any thread, window or model: the heap the models are read into.
    quorvel::useModelHeap();
    startup.mark("main");
    try {
        // The models' parse needs no OpenGL: it starts on the second core while
        // the window, the context and the programs are made.
        const quorvel::ImportPlan plan = quorvel::startupPlan(commandLine.options.paths);
        quorvel::ParseAhead ahead(plan.files);
        const quorvel::WindowSettings settings = quorvel::applicationWindowSettings();
        quorvel::Window window(settings);
        startup.mark("window");
        quorvel::Scene scene(window, commandLine.options, &plan, &ahead);
        quorvel::useSkyClearColour();
        scene.beforeFirstFrame();
        startup.mark("scene");
        bool firstFrame = true;
        quorvel::runFrameLoop(
            window,
            [&] {
                scene.drawFrame();
                startup.mark("drawn");
            },
            [&](const quorvel::WindowEvents& events) {
                if (firstFrame) {
                    // The first frame is on screen: the start-up is over.
                    firstFrame = false;
                    startup.firstFramePresented(std::cout);
                    quorvel::endModelHeapStartup();
                }
                return scene.endOfFrame(events);
            });
        scene.finish();
    } catch (const std::exception& error) {
        // Leaving the scope above released everything created so far, in reverse
        // order and the window last, so the window is closed by now.
        std::cerr << "ERR: " << error.what() << '\n';
        std::cin.get();
        return 1;
    }
    return 0;
}
