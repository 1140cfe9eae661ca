// Time from process start to the first presented frame: the floor (a bare
// GLFW window with the viewer's settings, one clear and one swap) against the
// viewer itself on a given OBJ file or folder, each started anew for every
// run. The viewer reports when each of its start-up phases ended
// (MARROWLIGHT_STARTUP_TIMES, see app/StartupTimes.hpp) and is ended as soon
// as its first frame is presented.
//
// Usage: startup_bench PATH [--repeat N] [--viewer FILE]
//   PATH          an OBJ file or a folder, given to the viewer as its command line
//   --repeat N    runs of each (default 5)
//   --viewer FILE the viewer to start (default: the one built beside this bench)
// Needs a display (xvfb-run on a machine without one).
#include "app/ControlPanel.hpp"
#include "app/Shell.hpp"
#include "app/StartupTimes.hpp"
#include "model_loading/ModelSources.hpp"
#include "model_loading/ObjParse.hpp"
#include "window/Window.hpp"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double nowSeconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// The bare window's child: "startup_times window=T presented=T", as the viewer prints it.
int runFloor() {
    quorvel::StartupTimes times(true);
    if (!glfwInit()) return 1;
    const quorvel::WindowSettings settings = quorvel::applicationWindowSettings();
    quorvel::applyWindowHints(settings);
    GLFWwindow* window = glfwCreateWindow(settings.width, settings.height, "floor", nullptr, nullptr);
    if (window == nullptr) return 1;
    glfwMakeContextCurrent(window);
    if (gladLoadGL(glfwGetProcAddress) == 0) return 1;
    times.mark("window");
    quorvel::useSkyClearColour();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glfwSwapBuffers(window);
    times.firstFramePresented(std::cout);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}

// Phase names and their ends, in seconds since the process was started.
using Marks = std::vector<std::pair<std::string, double>>;

// Starts `argv` in `workFolder` with MARROWLIGHT_STARTUP_TIMES set, its
// standard output into a pipe and its standard error dropped (the import's
// progress would only clutter the figures); reads up to the startup_times
// line, then ends the process.
Marks runOnce(const std::vector<std::string>& arguments, const fs::path& workFolder) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    std::cout.flush();
    const double started = nowSeconds();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        if (const int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(workFolder.c_str()) != 0) _exit(1);
        setenv(quorvel::startupTimesVariable, "1", 1);
        std::vector<std::string> all = arguments;
        std::vector<char*> argv;
        for (auto& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output, line;
    char buffer[4096];
    while (line.empty()) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
        const std::size_t at = output.find("startup_times");
        if (at != std::string::npos && output.find('\n', at) != std::string::npos)
            line = output.substr(at, output.find('\n', at) - at);
    }
    kill(child, SIGTERM);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (line.empty()) throw std::runtime_error("a start-up run reported nothing: " + arguments.front());
    Marks marks;
    std::istringstream fields(line.substr(std::string("startup_times").size()));
    for (std::string field; fields >> field;) {
        const std::size_t equals = field.find('=');
        marks.emplace_back(field.substr(0, equals), std::stod(field.substr(equals + 1)) - started);
    }
    if (marks.empty()) throw std::runtime_error("a start-up run reported no phase: " + line);
    return marks;
}

// Every run's marks, sorted by the time of the last one.
std::vector<Marks> runs(const std::vector<std::string>& arguments, int repeat, const fs::path& work) {
    std::vector<Marks> all;
    for (int i = 0; i < repeat; ++i) all.push_back(runOnce(arguments, work));
    std::sort(all.begin(), all.end(), [](const Marks& a, const Marks& b) { return a.back().second < b.back().second; });
    return all;
}

void printPhases(const std::string& title, const std::vector<Marks>& all) {
    const Marks& median = all[all.size() / 2];
    std::printf("%s\n  the run of median total (fastest %.3f s, slowest %.3f s):\n", title.c_str(),
                all.front().back().second, all.back().back().second);
    double previous = 0.0;
    for (const auto& [name, at] : median) {
        std::printf("  %-12s %7.3f s   (at %7.3f s)\n", name.c_str(), at - previous, at);
        previous = at;
    }
}

const char* phaseMeaning =
    "  main: the command line read, the heap set up; window: window and context made; panel: the control\n"
    "  panel's context; programs: the three tessellation and plain programs; models: the import (the parse\n"
    "  ahead taken); scene: cameras, buffers, first frame's state; drawn: the first frame drawn; presented:\n"
    "  swapped and finished\n";

} // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 1 && args[0] == "--floor-child") return runFloor();
        std::string path;
        std::string viewer = MARROWLIGHT_VIEWER;
        int repeat = 5;
        const char* usage = "usage: startup_bench PATH [--repeat N] [--viewer FILE]";
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--repeat" && i + 1 < args.size())
                repeat = std::max(1, std::stoi(args[++i]));
            else if (args[i] == "--viewer" && i + 1 < args.size())
                viewer = fs::absolute(args[++i]).string();
            else if (path.empty() && !args[i].empty() && args[i][0] != '-')
                path = args[i];
            else
                throw std::invalid_argument(usage);
        }
        if (path.empty()) throw std::invalid_argument(usage);
        path = fs::absolute(path).string();

        // The runs start in a folder of their own (the panel writes its
        // imgui.ini there), with the panel's font.
        char pattern[] = "/tmp/startup_bench_XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        const fs::path work = pattern;
        std::error_code ignored;
        fs::create_symlink(quorvel::systemPanelFontFile, work / quorvel::panelFontFile, ignored);

        // The parse alone, on this thread, for the target.
        double parseSeconds = 0.0;
        const quorvel::ModelSources sources = quorvel::collectModelSources({path});
        for (int round = 0; round < 2; ++round) {
            double sum = 0.0;
            const auto each = [&](const fs::path& file, bool triangulate) {
                const auto start = Clock::now();
                quorvel::parseObjQuietly(file.generic_string(), triangulate);
                sum += std::chrono::duration<double>(Clock::now() - start).count();
            };
            for (const auto& file : sources.triangleFiles) each(file, true);
            for (const auto& file : sources.quadFiles) each(file, false);
            parseSeconds = round == 0 ? sum : std::min(parseSeconds, sum);
        }

        const std::vector<Marks> floor = runs({fs::read_symlink("/proc/self/exe").string(), "--floor-child"}, repeat, work);
        const std::vector<Marks> viewerRuns = runs({viewer, path}, repeat, work);
        fs::remove_all(work, ignored);

        std::printf("start-up to the first presented frame, %d run(s) each, seconds since the process was started\n\n",
                    repeat);
        printPhases("floor: bare window (4.4 core, 8x multisampling, 1366x768), one clear, one swap", floor);
        printPhases("\nthe viewer, " + viewer + " " + path + ", its own phases", viewerRuns);
        std::printf("%s", phaseMeaning);
        const double floorTotal = floor.front().back().second;
        const double viewerTotal = viewerRuns.front().back().second;
        const double target = floorTotal + parseSeconds + 0.10;
        std::printf("\nparse alone (tinyobjloader, main thread): %.3f s\n", parseSeconds);
        std::printf("fastest: floor %.3f s; viewer %.3f s = floor + parse + %.3f s\n", floorTotal, viewerTotal,
                    viewerTotal - floorTotal - parseSeconds);
        std::printf("target: first frame within floor + parse + 0.10 s = %.3f s: %s\n", target,
                    viewerTotal <= target ? "met" : "NOT met");
    } catch (const std::exception& error) {
        std::cerr << "ERR: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
