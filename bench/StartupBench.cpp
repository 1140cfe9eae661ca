// Time from process start to the first presented frame: the floor (a bare
// GLFW window with the viewer's settings, one clear and one swap) against the
// viewer's own start-up phases on a given OBJ file or folder, each in a child
// process started the same way, in one run.
//
// Usage: startup_bench PATH [--repeat N]
//   PATH       an OBJ file (imported as a triangle model) or a folder, taken
//              as the command line takes it (collectModelSources)
//   --repeat N runs of each configuration (default 5); the fastest total counts
//
// Configurations: "as before" compiles the programs and parses each model on
// the main thread; "with cache and parse ahead" builds the programs through
// ProgramCache (warmed by one run first) and parses the models on a second
// thread (ParseAhead) from before the window is made. The children keep their
// program binaries in a temporary cache folder, removed at the end.
// Needs a display (xvfb-run on a machine without one).
#include "app/ControlPanel.hpp"
#include "app/Shell.hpp"
#include "gpu/ProgramCache.hpp"
#include "model_loading/HugePageHeap.hpp"
#include "model_loading/ModelSources.hpp"
#include "model_loading/ObjImport.hpp"
#include "model_loading/ParseAhead.hpp"
#include "shaders/ShaderSources.hpp"
#include "window/Window.hpp"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds of the monotonic clock, shared by parent and children.
long long nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// A child reports "NAME SECONDS" lines, seconds since the parent started it.
class Report {
public:
    explicit Report(long long since) : start(since) {}
    void mark(const std::string& name) {
        std::printf("@ %s %.6f\n", name.c_str(), static_cast<double>(nowNs() - start) * 1e-9);
        std::fflush(stdout);
    }

private:
    long long start;
};

int runFloor(long long since) {
    Report report(since);
    // The viewer's window and context, without anything of the viewer's own.
    if (!glfwInit()) return 1;
    const quorvel::WindowSettings settings = quorvel::applicationWindowSettings();
    quorvel::applyWindowHints(settings);
    GLFWwindow* window = glfwCreateWindow(settings.width, settings.height, "floor", nullptr, nullptr);
    if (window == nullptr) return 1;
    glfwMakeContextCurrent(window);
    if (gladLoadGL(glfwGetProcAddress) == 0) return 1;
    quorvel::useSkyClearColour();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glfwSwapBuffers(window);
    glFinish();
    report.mark("presented");
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}

quorvel::ProgramSources tessellationSources(const char* control, const char* evaluation, const char* label) {
    quorvel::ProgramSources sources;
    sources.label = label;
    sources.vertex = quorvel::vertexShaderTess;
    sources.tessControl = control;
    sources.tessEvaluation = evaluation;
    sources.fragment = quorvel::fragmentShaderPhong;
    return sources;
}

// The viewer's start-up in the order Scene makes it, timed phase by phase.
int runViewerPhases(long long since, const std::string& path, bool cache, bool ahead) {
    Report report(since);
    // The viewer's own list (main checked the path already, so it is not empty).
    const std::vector<quorvel::ParseAheadFile> files = quorvel::commandLineModelFiles({path});
    std::optional<quorvel::ParseAhead> parseAhead;
    if (ahead) parseAhead.emplace(files);

    quorvel::Window window(quorvel::applicationWindowSettings());
    report.mark("window and context");

    std::vector<quorvel::ProgramSources> programSources = {
        tessellationSources(quorvel::tessControlTriangles, quorvel::tessEvalTriangles, "Phong triangles"),
        tessellationSources(quorvel::tessControlQuads, quorvel::tessEvalQuads, "Phong quads"),
    };
    programSources.push_back({quorvel::vertexShaderPlain, "", "", quorvel::fragmentShaderPhong, {}, "plain"});
    std::vector<quorvel::ShaderProgram> programs;
    quorvel::ProgramCache programCache(cache ? quorvel::ProgramCache::defaultFolder() : fs::path());
    for (const auto& program : programSources) programs.push_back(programCache.link(program));
    report.mark("shader programs");

    const quorvel::ControlPanelContext panel(window);
    const int32_t flags = panel.flags();
    report.mark("control panel");

    std::vector<quorvel::Model> models;
    for (const auto& file : files) {
        const std::string name = file.path.filename().string();
        std::optional<quorvel::ObjParseResult> parsed;
        if (parseAhead) parsed = parseAhead->take(file.path, file.triangulate);
        if (!parsed) parsed = quorvel::parseObjQuietly(file.path.generic_string(), file.triangulate);
        report.mark("parse " + name);
        models.push_back(quorvel::loadObjModel(file.path.generic_string(), file.triangulate, {}, std::move(*parsed)));
        report.mark("rest of import " + name);
    }

    // The first frame: both views of the first model, the panel, a swap.
    quorvel::useSkyClearColour();
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!models.empty()) {
        quorvel::Model& model = models.front();
        programs[2].use();
        model.vertexArray.bind();
        for (int view = 0; view < 2; ++view) {
            glViewport(view * 683, 384, 683, 384);
            for (const auto& mesh : model.meshes) {
                glBindVertexBuffer(0, mesh.vertexBuffer.getId(), 0, sizeof(quorvel::Vertex));
                glDrawArrays(GL_TRIANGLES, 0, mesh.vertexCount());
            }
        }
    }
    glViewport(0, 0, 1366, 768);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::Begin("Demo window", nullptr, flags);
    ImGui::Text("first frame");
    ImGui::End();
    ImGui::Render();
    quorvel::renderControlPanel();
    window.swapBuffers();
    glFinish();
    report.mark("first frame");
    // The panel's context shuts its back-ends down when it goes.
    return 0;
}

// Starts this program with `arguments`, its standard output into a pipe;
// returns the "@ NAME SECONDS" lines in order.
std::vector<std::pair<std::string, double>> runChild(const std::vector<std::string>& arguments, const fs::path& workFolder,
                                                     const fs::path& cacheHome) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    const std::string since = std::to_string(nowNs());
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        // The import's progress lines would only clutter the figures.
        if (const int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(workFolder.c_str()) != 0) _exit(1);
        setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        std::vector<std::string> all = {"/proc/self/exe", "--child", since};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("a start-up run failed");
    std::vector<std::pair<std::string, double>> marks;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("@ ", 0) != 0) continue;
        const std::size_t space = line.rfind(' ');
        marks.emplace_back(line.substr(2, space - 2), std::stod(line.substr(space + 1)));
    }
    if (marks.empty()) throw std::runtime_error("a start-up run reported nothing");
    return marks;
}

using Marks = std::vector<std::pair<std::string, double>>;

Marks fastest(const std::vector<std::string>& arguments, int repeat, const fs::path& work, const fs::path& cache) {
    Marks best;
    for (int i = 0; i < repeat; ++i) {
        Marks marks = runChild(arguments, work, cache);
        if (best.empty() || marks.back().second < best.back().second) best = std::move(marks);
    }
    return best;
}

void printPhases(const char* title, const Marks& marks) {
    std::printf("%s\n", title);
    double previous = 0.0;
    for (const auto& [name, at] : marks) {
        std::printf("  %-44s %7.3f s   (at %7.3f s)\n", name.c_str(), at - previous, at);
        previous = at;
    }
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() >= 3 && args[0] == "--child") {
            const long long since = std::stoll(args[1]);
            if (args[2] == "--floor") return runFloor(since);
            if (args[2] == "--viewer" && args.size() == 6) {
                // As the viewer's main does first (the restart counts in the time).
                quorvel::restartWithHugePageHeap(argv);
                return runViewerPhases(since, args[3], args[4] == "cache", args[5] == "ahead");
            }
            return 2;
        }
        std::string path;
        int repeat = 5;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--repeat" && i + 1 < args.size())
                repeat = std::max(1, std::stoi(args[++i]));
            else if (path.empty() && !args[i].empty() && args[i][0] != '-')
                path = args[i];
            else
                throw std::invalid_argument("usage: startup_bench PATH [--repeat N]");
        }
        if (path.empty()) throw std::invalid_argument("usage: startup_bench PATH [--repeat N]");
        path = fs::absolute(path).string();

        // The children run in a folder of their own (the panel writes its
        // imgui.ini there), with the panel's font, and keep their program
        // binaries in a cache folder of their own.
        char pattern[] = "/tmp/startup_bench_XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        const fs::path work = pattern;
        const fs::path cache = work / "cache";
        std::error_code ignored;
        fs::create_symlink("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraMono.ttf", work / "VeraMono.ttf", ignored);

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

        const Marks floor = fastest({"--floor"}, repeat, work, cache);
        const Marks before = fastest({"--viewer", path, "compile", "inline"}, repeat, work, cache);
        runChild({"--viewer", path, "cache", "ahead"}, work, cache); // fills the program cache
        const Marks after = fastest({"--viewer", path, "cache", "ahead"}, repeat, work, cache);
        fs::remove_all(work, ignored);

        std::printf("start-up to the first presented frame, fastest of %d run(s), seconds since the process was started\n\n",
                    repeat);
        printPhases("floor: bare window (4.4 core, 8x multisampling, 1366x768), one clear, one swap", floor);
        printPhases("\nviewer as before: programs compiled, models parsed on the main thread", before);
        printPhases("\nviewer with the program cache and the parse ahead on a second thread", after);
        const double floorTotal = floor.back().second;
        const double target = floorTotal + parseSeconds + 0.10;
        std::printf("\nparse alone (tinyobjloader, main thread): %.3f s\n", parseSeconds);
        std::printf("floor %.3f s; as before %.3f s = floor + parse + %.3f s; now %.3f s = floor + parse + %.3f s\n",
                    floorTotal, before.back().second, before.back().second - floorTotal - parseSeconds,
                    after.back().second, after.back().second - floorTotal - parseSeconds);
        std::printf("target: first frame within floor + parse + 0.10 s = %.3f s: %s\n", target,
                    after.back().second <= target ? "met" : "NOT met");
    } catch (const std::exception& error) {
        std::cerr << "ERR: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
