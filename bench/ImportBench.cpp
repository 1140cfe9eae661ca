// Imports OBJ files and compares the full import of each (parse, mesh
// building, GPU upload) with tinyobjloader's parse of the same file alone,
// and the import with generated smooth normals with the plain one. One row
// per file, then the memory of each. Every file is timed in a fresh process
// and its memory measured in another (see timeFile and measurePeaks).
//
// Usage: import_bench [FILE.obj ...] [--scans] [--torus] [--quads] [--segments N] [--keep-normals] [--repeat N]
//                     [--default-heap]
//   FILE.obj     models to import; without any, the scan-like test surfaces
//                (50k to 150k triangles, with and without normals, mixed
//                polygons; tools/model_generator/ScanMesh.hpp) and a torus of
//                N x N quads are generated into a temporary folder and removed
//                afterwards
//   --scans      generate the scan-like surfaces (also beside given files)
//   --torus      generate the torus (default 1000 segments, written as 2 N^2
//                triangles, or N^2 quads with --quads); written without
//                normals unless --keep-normals, so that the import with
//                generation has every normal to make
//   --quads      import without triangulation, as quad models (the scan-like
//                surfaces are then left out: they have other polygons)
//   --repeat N   time parse and import N times each (default 5), after one
//                untimed round, and report the fastest run of each
//   --default-heap  keep malloc's own settings; by default the bench sets the
//                heap up as the viewer does (model_loading/ModelHeap.hpp)
// Needs a display for its OpenGL context (xvfb-run on a machine without one).
#include "DemoModels.hpp"
#include "ScanMesh.hpp"
#include "model_loading/ModelHeap.hpp"
#include "model_loading/NormalSource.hpp"
#include "model_loading/ObjImport.hpp"
#include "window/Window.hpp"

#include <glad/gl.h>
#include <tiny_obj_loader.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    std::vector<std::string> files;
    bool scans = false;
    bool torus = false;
    bool quads = false;
    bool keepNormals = false;
    uint32_t segments = 1000;
    int repeat = 5;
    bool defaultHeap = false;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quads") {
            options.quads = true;
        } else if (arg == "--scans") {
            options.scans = true;
        } else if (arg == "--torus") {
            options.torus = true;
        } else if (arg == "--keep-normals") {
            options.keepNormals = true;
        } else if (arg == "--segments" && i + 1 < argc) {
            options.segments = static_cast<uint32_t>(std::stoul(argv[++i]));
        } else if (arg == "--default-heap") {
            options.defaultHeap = true;
        } else if (arg == "--repeat" && i + 1 < argc) {
            options.repeat = std::max(1, std::stoi(argv[++i]));
        } else if (!arg.empty() && arg[0] != '-') {
            options.files.push_back(arg);
        } else {
            throw std::invalid_argument("usage: import_bench [FILE.obj ...] [--scans] [--torus] [--quads] [--segments N] "
                                        "[--keep-normals] [--repeat N] [--default-heap]");
        }
    }
    if (options.files.empty() && !options.scans && !options.torus) options.scans = options.torus = true;
    if (options.quads) options.scans = false;
    return options;
}

// Rewrites an OBJ file without its `vn` lines and without the normal indices
// of its faces ("1/2/3" becomes "1/2", "1//3" becomes "1").
void stripNormals(const fs::path& file) {
    const fs::path stripped = file.string() + ".tmp";
    {
        std::ifstream in(file);
        std::ofstream out(stripped);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("vn ", 0) == 0) continue;
            if (line.rfind("f ", 0) == 0) {
                std::string face = "f";
                std::size_t at = 2;
                while (at < line.size()) {
                    const std::size_t end = std::min(line.find(' ', at), line.size());
                    std::string corner = line.substr(at, end - at);
                    if (const auto last = corner.rfind('/'); last != std::string::npos) {
                        corner.erase(last);
                        if (!corner.empty() && corner.back() == '/') corner.pop_back();
                    }
                    if (!corner.empty()) face += " " + corner;
                    at = end + 1;
                }
                line = face;
            }
            out << line << '\n';
        }
        if (!out) throw std::runtime_error("cannot write " + stripped.string());
    }
    fs::rename(stripped, file);
}

// Runs `work` in a child process and returns what it returned (a plain
// struct, handed back through a pipe). The child reports its own error as
// "LABEL: message"; this process then throws `failure`.
template <typename Result, typename Work>
Result inChild(const Work& work, const char* label, const char* failure) {
    static_assert(std::is_trivially_copyable_v<Result>);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        close(fds[0]);
        try {
            const Result result = work();
            std::cout.flush();
            const bool sent = write(fds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
            _exit(sent ? 0 : 1);
        } catch (const std::exception& error) {
            std::cerr << label << ": " << error.what() << std::endl;
            _exit(1);
        }
    }
    close(fds[1]);
    Result result{};
    const ssize_t got = read(fds[0], &result, sizeof result);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof result) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(failure);
    return result;
}

// Writes the generated model in a child process, so that the generator's
// memory never shows in this process's peak.
template <typename Write>
void generateInChild(const Write& write) {
    (void)inChild<bool>([&] { return write(), true; }, "generator", "generating the model failed");
}

// A field of /proc/self/status in kibibytes (VmRSS, VmHWM), or -1.
long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

// Starts a new peak-memory interval (VmHWM falls back to the current RSS).
bool resetPeak() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.close();
    return static_cast<bool>(clearRefs);
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct ParseRun {
    double seconds = 0.0;
    uint64_t faces = 0;
    uint64_t triangles = 0;
};

ParseRun parseOnly(const std::string& file, bool triangulate) {
    tinyobj::ObjReaderConfig config;
    config.triangulate = triangulate;
    config.vertex_color = false;
    config.mtl_search_path = "";
    tinyobj::ObjReader reader;
    const auto start = std::chrono::steady_clock::now();
    if (!reader.ParseFromFile(file, config)) throw std::runtime_error(reader.Error());
    ParseRun run;
    run.seconds = seconds(std::chrono::steady_clock::now() - start);
    for (const auto& shape : reader.GetShapes())
        for (const unsigned char corners : shape.mesh.num_face_vertices) {
            ++run.faces;
            run.triangles += corners >= 3 ? corners - 2u : 0u;
        }
    return run;
}

struct ImportRun {
    double seconds = 0.0;
    uint64_t vertexBytes = 0;
    uint64_t edgeBytes = 0; // the base mesh's line list
    size_t meshes = 0;
    quorvel::NormalSource normals = quorvel::NormalSource::FromFile;
};

// One timed import; `retainedKiB` (when not null) receives what the process
// keeps while the model is alive, measured from `beforeKiB`.
ImportRun timeImport(const std::string& file, bool triangulate, const quorvel::ImportOptions& importOptions,
                     long beforeKiB, long* peakKiB, long* retainedKiB) {
    ImportRun run;
    const auto start = std::chrono::steady_clock::now();
    quorvel::Model model = quorvel::loadObjModel(file, triangulate, importOptions);
    glFinish(); // the upload counts only once the driver has the data
    run.seconds = seconds(std::chrono::steady_clock::now() - start);
    for (const auto& mesh : model.meshes) run.vertexBytes += static_cast<uint64_t>(mesh.vertexBuffer.getSize());
    run.meshes = model.meshes.size();
    run.normals = model.normalSource;
    if (peakKiB) *peakKiB = statusKiB("VmHWM");
    if (retainedKiB) {
        malloc_trim(0);
        *retainedKiB = statusKiB("VmRSS") - beforeKiB;
    }
    // Made when a view first shows them, after what the import measures.
    run.edgeBytes = static_cast<uint64_t>(model.baseMeshEdges().getSize());
    return run;
}

// Runs `work` in a child process with a window and context of its own. Each
// file is measured in fresh processes: what one file's runs leave in the
// heap never reaches the next file's.
template <typename Result, typename Work>
Result inChildWithContext(const Work& work) {
    return inChild<Result>(
        [&] {
            quorvel::WindowSettings settings;
            settings.width = 64;
            settings.height = 64;
            settings.title = "import_bench";
            const quorvel::Window window(settings);
            return work();
        },
        "ERR", "a measuring child process failed");
}

struct FileTimes {
    ParseRun parse;
    ImportRun import;
    ImportRun smooth;
};

// Times parse, import and import with smooth normals `repeat` times each,
// after one untimed round, and keeps the fastest of each. The heap is kept
// as the run before left it, as a viewer does when it opens one model after
// another: the very first parse of a process finds a fresh heap that no later
// parse or import gets, which made the parse look faster than any import
// could, hence the untimed round. Giving the heap back (malloc_trim) before
// every run, as this bench once did, measured a heap no viewer has:
// malloc_trim returns the free pages inside the heap, which splits its huge
// pages, and every later run faulted 4 KiB pages back in and missed the TLB
// on them (the parse of a 124k-triangle scan took 85-95 ms instead of 45,
// creating its buffers 12 ms instead of 0.5). A viewer's first import finds
// a fresh heap in huge pages; startup_bench measures that one.
FileTimes timeFile(const std::string& file, bool triangulate, int repeat) {
    FileTimes times;
    quorvel::ImportOptions smoothOptions;
    smoothOptions.smoothNormals = true;
    for (int round = 0; round <= repeat; ++round) {
        const bool timed = round > 0;
        const ParseRun p = parseOnly(file, triangulate);
        if (round == 1 || (timed && p.seconds < times.parse.seconds)) times.parse = p;
        // The plain and the smooth import take turns at going first, so
        // that neither always finds the allocator warmed by the other.
        for (const bool smoothTurn : {round % 2 != 0, round % 2 == 0}) {
            ImportRun& best = smoothTurn ? times.smooth : times.import;
            const ImportRun run = timeImport(file, triangulate, smoothTurn ? smoothOptions : quorvel::ImportOptions{},
                                             0, nullptr, nullptr);
            if (round == 1 || (timed && run.seconds < best.seconds)) best = run;
        }
        if (timed)
            std::fprintf(stderr, "%s: run %d: parse %.3f s, import %.3f s, with smooth normals %.3f s\n",
                         fs::path(file).filename().c_str(), round, p.seconds, times.import.seconds,
                         times.smooth.seconds);
    }
    return times;
}

struct FilePeaks {
    bool perPhase = false; // whether the kernel let the peak be reset between phases
    long baselineKiB = -1; // resident with the window and context, before the parse
    long parseKiB = -1, importKiB = -1, smoothKiB = -1;
    long retainedKiB = -1, smoothRetainedKiB = -1;
};

// The peak resident memory of each phase, from a fresh heap as a viewer's
// first import finds it, and what an import keeps. Each phase starts with
// the heap given back, so that its peak is its own.
FilePeaks measurePeaks(const std::string& file, bool triangulate) {
    FilePeaks peaks;
    quorvel::ImportOptions smoothOptions;
    smoothOptions.smoothNormals = true;
    peaks.perPhase = resetPeak();
    peaks.baselineKiB = statusKiB("VmRSS");
    (void)parseOnly(file, triangulate);
    peaks.parseKiB = statusKiB("VmHWM");
    for (const bool smooth : {false, true}) {
        malloc_trim(0);
        resetPeak();
        const long beforeKiB = statusKiB("VmRSS");
        (void)timeImport(file, triangulate, smooth ? smoothOptions : quorvel::ImportOptions{}, beforeKiB,
                         smooth ? &peaks.smoothKiB : &peaks.importKiB,
                         smooth ? &peaks.smoothRetainedKiB : &peaks.retainedKiB);
    }
    return peaks;
}

struct FileResult {
    std::string file;
    double fileMB = 0.0;
    FileTimes times;
    FilePeaks peaks;
};

} // namespace

int main(int argc, char** argv) {
    std::optional<fs::path> generatedFolder;
    try {
        const Options options = parseOptions(argc, argv);
        const bool viewersHeap = !options.defaultHeap && quorvel::useModelHeap();
        const char* tunables = std::getenv("GLIBC_TUNABLES");
        std::printf("heap: %s; GLIBC_TUNABLES=%s\n",
                    viewersHeap ? "the viewer's (one arena, 32 MiB mapping and trim thresholds, transparent huge pages)"
                                : "malloc's own settings",
                    tunables != nullptr ? tunables : "(unset)");
        std::vector<std::string> files = options.files;
        if (options.scans || options.torus) {
            char pattern[] = "/tmp/import_bench_XXXXXX";
            if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
            generatedFolder = fs::path(pattern);
        }
        if (options.scans) {
            std::cout << "generating the scan-like surfaces in " << generatedFolder->string() << "..." << std::endl;
            const auto presets = quorvel::modelgen::scanMeshPresets();
            const fs::path folder = *generatedFolder;
            generateInChild([&] {
                for (const auto& preset : presets) quorvel::modelgen::writeScanMesh(folder / preset.name, preset.options);
            });
            for (const auto& preset : presets) files.push_back((folder / preset.name).string());
        }
        if (options.torus) {
            const std::string file = (*generatedFolder / "large_torus.obj").string();
            std::cout << "generating " << file << " (" << options.segments << " x " << options.segments << " quads"
                      << (options.quads ? "" : ", as triangles") << (options.keepNormals ? "" : ", without normals")
                      << ")..." << std::endl;
            generateInChild([&] {
                quorvel::modelgen::writeLargeModel(file, options.segments,
                                                   options.quads ? quorvel::modelgen::FaceKind::Quads
                                                                 : quorvel::modelgen::FaceKind::Triangles);
                if (!options.keepNormals) stripNormals(file);
            });
            files.push_back(file);
        }
        const bool triangulate = !options.quads;

        std::vector<FileResult> results;
        for (const std::string& file : files) {
            FileResult result;
            result.file = file;
            // Read the file once so that every timed run finds it in the page cache.
            const auto fileBytes = fs::file_size(file);
            {
                std::vector<char> warm(fileBytes);
                std::ifstream(file, std::ios::binary).read(warm.data(), static_cast<std::streamsize>(warm.size()));
            }
            result.fileMB = static_cast<double>(fileBytes) / 1e6;
            result.times = inChildWithContext<FileTimes>([&] { return timeFile(file, triangulate, options.repeat); });
            result.peaks = inChildWithContext<FilePeaks>([&] { return measurePeaks(file, triangulate); });
            results.push_back(result);
        }

        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        std::printf("\nfastest of %d run(s) each after a warm-up round; import = loadObjModel (parse, meshes, upload, glFinish;\n"
                    "the base mesh's edges are made when first shown)\n",
                    options.repeat);
        std::printf("%-32s %7s %10s %9s %8s %8s %7s %8s %7s  %s\n", "file", "MB", "triangles", "faces", "parse s",
                    "import s", "i/p", "smooth s", "s/i", "normals");
        bool allMet = true;
        for (const FileResult& r : results) {
            const FileTimes& t = r.times;
            const double ratio = t.import.seconds / t.parse.seconds;
            allMet = allMet && ratio <= 1.15;
            std::printf("%-32s %7.1f %10llu %9llu %8.3f %8.3f %7.3f %8.3f %7.3f  %s\n",
                        fs::path(r.file).filename().c_str(), r.fileMB,
                        static_cast<unsigned long long>(t.parse.triangles),
                        static_cast<unsigned long long>(t.parse.faces), t.parse.seconds, t.import.seconds, ratio,
                        t.smooth.seconds, t.smooth.seconds / t.import.seconds, quorvel::normalSourceText(t.import.normals));
        }
        std::printf("import / parse <= 1.15 on every file: %s (the 2M-triangle torus: <= 1.30)\n",
                    allMet ? "met" : "NOT met");
        if (!results.empty())
            std::printf("\nmemory (MiB), each file in a fresh process: resident before the parse %.1f (window and context)\n",
                        mib(results.front().peaks.baselineKiB));
        std::printf("%-32s %11s %11s %11s %11s %11s %11s\n", "file", "vertex data", "edge data", "peak parse",
                    "peak import", "peak smooth", "kept");
        for (const FileResult& r : results) {
            const double vertexMiB = static_cast<double>(r.times.import.vertexBytes) / (1024.0 * 1024.0);
            const double edgeMiB = static_cast<double>(r.times.import.edgeBytes) / (1024.0 * 1024.0);
            const auto peak = [&](long kib) { return r.peaks.perPhase ? mib(kib) : -1.0; };
            std::printf("%-32s %11.1f %11.1f %11.1f %11.1f %11.1f %11.1f\n", fs::path(r.file).filename().c_str(),
                        vertexMiB, edgeMiB, peak(r.peaks.parseKiB), peak(r.peaks.importKiB), peak(r.peaks.smoothKiB),
                        mib(r.peaks.retainedKiB));
        }
        std::printf("largest peak resident of a measuring process %.1f MiB (ru_maxrss)\n",
                    static_cast<double>(usage.ru_maxrss) / 1024.0);
        std::printf("(peaks are of the whole process, window and context included; \"kept\" is what the process\n"
                    " keeps while the model is alive: the driver's copy of the buffers when it renders in software,\n"
                    " and what the edges are made from until they are first shown; \"edge data\" is their buffer then)\n");
    } catch (const std::exception& error) {
        std::cerr << "ERR: " << error.what() << std::endl;
        if (generatedFolder) fs::remove_all(*generatedFolder);
        return 1;
    }
    if (generatedFolder) fs::remove_all(*generatedFolder);
    return 0;
}
