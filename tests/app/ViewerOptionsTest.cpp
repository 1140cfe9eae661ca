// The viewer started as a user starts it on their own files: bad usage ends
// before any window, --screenshot runs end by themselves with a picture, and
// the options that change the picture or the counts do what they say.
#include "app/LevelGuard.hpp"
#include "app/Statistics.hpp"
#include "support/TorusObj.hpp"
#include "support/Pictures.hpp"
#include "support/Process.hpp"

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::buildDirectory;
using test::ProcessOptions;
using test::ProcessResult;

std::string viewer() { return (buildDirectory() / "app" / "marrowlight").string(); }

// A coarse UV sphere of radius `scale` around `centre`, without normals
// unless asked: with flat normals Phong tessellation cannot change it, with
// generated ones it rounds it.
void writeSphere(const fs::path& file, double scale = 1.0, glm::dvec3 centre = glm::dvec3(0.0),
                 bool normals = false) {
    std::ofstream out(file);
    out.precision(17);
    const int rings = 6, segments = 8;
    std::vector<glm::dvec3> points{{0, 1, 0}};
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double theta = M_PI * r / rings, phi = 2.0 * M_PI * s / segments;
            points.emplace_back(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
        }
    points.emplace_back(0, -1, 0);
    for (const glm::dvec3& p : points) {
        const glm::dvec3 v = centre + scale * p;
        out << "v " << v.x << ' ' << v.y << ' ' << v.z << '\n';
        if (normals) out << "vn " << p.x << ' ' << p.y << ' ' << p.z << '\n';
    }
    const int last = 2 + (rings - 1) * segments;
    auto ring = [&](int r, int s) { return 2 + (r - 1) * segments + (s % segments); };
    auto face = [&](std::initializer_list<int> corners) {
        out << 'f';
        for (const int c : corners) out << ' ' << c << (normals ? "//" + std::to_string(c) : "");
        out << '\n';
    };
    for (int s = 0; s < segments; ++s) face({1, ring(1, s + 1), ring(1, s)});
    for (int r = 1; r < rings - 1; ++r)
        for (int s = 0; s < segments; ++s) face({ring(r, s), ring(r, s + 1), ring(r + 1, s + 1), ring(r + 1, s)});
    for (int s = 0; s < segments; ++s) face({last, ring(rings - 1, s), ring(rings - 1, s + 1)});
}

// A pure-quad cube of six faces.
void writeCube(const fs::path& file) {
    std::ofstream(file) << "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                           "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
}

// Turns a model's +y axis 40 degrees towards the framed camera (which looks
// from +x and -z), so that its top shows as well as its side.
glm::dvec3 tiltedTowardsCamera(glm::dvec3 v) {
    const glm::dvec3 towards = glm::normalize(glm::dvec3(3.5, 0.0, -4.0));
    const glm::dvec3 axis = glm::normalize(glm::cross(glm::dvec3(0.0, 1.0, 0.0), towards));
    const double angle = 40.0 * M_PI / 180.0;
    // Rodrigues' rotation of v about `axis`.
    return v * std::cos(angle) + glm::cross(axis, v) * std::sin(angle) +
           axis * glm::dot(axis, v) * (1.0 - std::cos(angle));
}

void writeVector(std::ostream& out, const char* kind, glm::dvec3 v) {
    const glm::dvec3 t = tiltedTowardsCamera(v);
    out << kind << ' ' << t.x << ' ' << t.y << ' ' << t.z << '\n';
}

// A closed cylinder of radius 1 and height 2, tilted towards the camera,
// whose file normals split at the rims: the sides' point outwards, the caps'
// along the axis. Side quads, caps as fans round a centre.
void writeSplitCylinder(const fs::path& file, int sides = 12) {
    std::ofstream out(file);
    out.precision(17);
    for (int y : {-1, 1})
        for (int s = 0; s < sides; ++s) {
            const double phi = 2.0 * M_PI * s / sides;
            writeVector(out, "v", {std::cos(phi), y, std::sin(phi)});
            writeVector(out, "vn", {std::cos(phi), 0.0, std::sin(phi)});
        }
    writeVector(out, "v", {0, -1, 0});
    writeVector(out, "v", {0, 1, 0});
    writeVector(out, "vn", {0, -1, 0});
    writeVector(out, "vn", {0, 1, 0});
    const int bottomCentre = 2 * sides + 1, topCentre = 2 * sides + 2;
    const auto low = [&](int s) { return 1 + s % sides; };
    const auto high = [&](int s) { return 1 + sides + s % sides; };
    for (int s = 0; s < sides; ++s) {
        out << "f " << low(s) << "//" << low(s) << ' ' << high(s) << "//" << high(s) << ' ' << high(s + 1) << "//"
            << high(s + 1) << ' ' << low(s + 1) << "//" << low(s + 1) << '\n';
        out << "f " << low(s) << "//" << bottomCentre << ' ' << low(s + 1) << "//" << bottomCentre << ' '
            << bottomCentre << "//" << bottomCentre << '\n';
        out << "f " << high(s + 1) << "//" << topCentre << ' ' << high(s) << "//" << topCentre << ' ' << topCentre
            << "//" << topCentre << '\n';
    }
}

// A closed cone without normals, tilted towards the camera: apex at y = 1,
// base of radius 1 at y = -1 closed by a fan.
void writeCone(const fs::path& file, int sides = 12) {
    std::ofstream out(file);
    out.precision(17);
    for (int s = 0; s < sides; ++s) {
        const double phi = 2.0 * M_PI * s / sides;
        writeVector(out, "v", {std::cos(phi), -1.0, std::sin(phi)});
    }
    writeVector(out, "v", {0, 1, 0});
    writeVector(out, "v", {0, -1, 0});
    for (int s = 0; s < sides; ++s) {
        const int a = 1 + s, b = 1 + (s + 1) % sides;
        out << "f " << a << ' ' << sides + 1 << ' ' << b << '\n';
        out << "f " << a << ' ' << b << ' ' << sides + 2 << '\n';
    }
}

// A closed UV sphere without normals, tilted towards the camera, whose seam
// repeats its positions: each ring's last point is written again at the first
// one's place.
void writeSeamSphere(const fs::path& file, int rings = 8, int segments = 12) {
    std::ofstream out(file);
    out.precision(17);
    writeVector(out, "v", {0, 1, 0});
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            const double theta = M_PI * r / rings, phi = 2.0 * M_PI * (s % segments) / segments;
            writeVector(out, "v", {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
        }
    writeVector(out, "v", {0, -1, 0});
    const int last = 2 + (rings - 1) * (segments + 1);
    const auto ring = [&](int r, int s) { return 2 + (r - 1) * (segments + 1) + s; };
    for (int s = 0; s < segments; ++s) out << "f 1 " << ring(1, s + 1) << ' ' << ring(1, s) << '\n';
    for (int r = 1; r < rings - 1; ++r)
        for (int s = 0; s < segments; ++s)
            out << "f " << ring(r, s) << ' ' << ring(r, s + 1) << ' ' << ring(r + 1, s + 1) << ' ' << ring(r + 1, s)
                << '\n';
    for (int s = 0; s < segments; ++s) out << "f " << last << ' ' << ring(rings - 1, s) << ' ' << ring(rings - 1, s + 1) << '\n';
}

using Picture = test::Picture;

// RGB from the top row down; empty when the file cannot be read.
Picture readPng(const fs::path& file) {
    Picture picture;
    picture.channels = 3;
    picture.bottomUp = false;
    int channels = 0;
    unsigned char* data = stbi_load(file.string().c_str(), &picture.width, &picture.height, &channels, 3);
    if (data == nullptr) return picture;
    picture.pixels.assign(data, data + static_cast<std::size_t>(picture.width) * picture.height * 3);
    stbi_image_free(data);
    return picture;
}

// Pixels of the two views (the upper half) that differ between two pictures.
int differingViewPixels(const Picture& a, const Picture& b) {
    int count = 0;
    for (int y = 0; y < a.height / 2; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.at(x, y)[c] - b.at(x, y)[c]) > 2) {
                    ++count;
                    break;
                }
    return count;
}

// Pixels of a view unlike the sky in its top-left corner.
int modelPixels(const Picture& p, int x0, int x1) {
    const unsigned char* sky = p.at(x0 + 2, 2);
    int count = 0;
    for (int y = 0; y < p.height / 2; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(p.at(x, y)[c] - sky[c]) > 12) {
                    ++count;
                    break;
                }
    return count;
}

// Sky pixels of one view (columns x0 to x1 of the upper half) that the sky
// round the view's border cannot reach: seen through a crack in a closed
// model, or through the model where it should hide it.
int enclosedSkyPixels(const Picture& p, int x0, int x1) {
    const unsigned char* sky = p.at(x0 + 2, 2);
    const int width = x1 - x0, height = p.height / 2;
    const auto isSky = [&](int x, int y) {
        const unsigned char* c = p.at(x0 + x, y);
        return std::max({std::abs(c[0] - sky[0]), std::abs(c[1] - sky[1]), std::abs(c[2] - sky[2])}) <= 12;
    };
    std::vector<char> reached(static_cast<std::size_t>(width) * height, 0);
    std::vector<std::pair<int, int>> stack;
    const auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        char& r = reached[static_cast<std::size_t>(y) * width + x];
        if (r || !isSky(x, y)) return;
        r = 1;
        stack.emplace_back(x, y);
    };
    for (int x = 0; x < width; ++x) {
        visit(x, 0);
        visit(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        visit(0, y);
        visit(width - 1, y);
    }
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        visit(x + 1, y);
        visit(x - 1, y);
        visit(x, y + 1);
        visit(x, y - 1);
    }
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) count += isSky(x, y) && !reached[static_cast<std::size_t>(y) * width + x];
    return count;
}

// Where one view (columns x0 to x1 of the upper half) shows the model: the
// box of the pixels unlike the sky in its top-left corner, and how far their
// brightness spreads from the 10th to the 90th percentile.
struct Footprint {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    int pixels = 0;
    int brightnessSpread = 0;
};

Footprint footprintIn(const Picture& p, int x0, int x1) {
    const unsigned char* sky = p.at(x0 + 2, 2);
    Footprint f;
    std::vector<int> brightness;
    for (int y = 0; y < p.height / 2; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* c = p.at(x, y);
            if (std::max({std::abs(c[0] - sky[0]), std::abs(c[1] - sky[1]), std::abs(c[2] - sky[2])}) <= 12) continue;
            f.left = std::min(f.left, x);
            f.right = std::max(f.right, x);
            f.top = std::min(f.top, y);
            f.bottom = std::max(f.bottom, y);
            brightness.push_back((299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000);
        }
    f.pixels = static_cast<int>(brightness.size());
    if (brightness.empty()) return f;
    std::sort(brightness.begin(), brightness.end());
    f.brightnessSpread = brightness[brightness.size() * 9 / 10] - brightness[brightness.size() / 10];
    return f;
}

class ViewerOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("viewer-options-" + std::to_string(::getpid()));
        fs::create_directories(folder / "work");
        fs::create_directories(folder / "files");
        writeSphere(folder / "files" / "ball.obj");
        writeCube(folder / "files" / "box.obj");
        pictures.emplace();
    }
    void TearDown() override {
        pictures.reset(); // kept first when the test failed
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Runs the viewer in the empty working folder with `args`; the picture
    // goes to shot.png there.
    ProcessResult run(std::vector<std::string> args, bool screenshot = true) {
        std::vector<std::string> argv{viewer()};
        if (screenshot) argv.insert(argv.end(), {"--screenshot", "shot.png"});
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessOptions options;
        options.workingDirectory = folder / "work";
        options.timeout = std::chrono::milliseconds(120000);
        return test::runProcess(argv, options);
    }
    Picture shot(std::vector<std::string> args) {
        const std::string label = labelOf(args);
        const ProcessResult result = run(std::move(args));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return kept(label);
    }
    // The picture the last run saved, kept under `label` should the test fail.
    Picture kept(const std::string& label) {
        Picture picture = readPng(folder / "work" / "shot.png");
        if (!picture.pixels.empty()) pictures->add(std::to_string(++pictureCount) + "-" + label, picture);
        return picture;
    }
    // differingViewPixels, the two pictures kept should the test fail.
    int compared(const Picture& a, const Picture& b) {
        pictures->add(std::to_string(++pictureCount) + "-compared", a, b, 2);
        return differingViewPixels(a, b);
    }
    // The options without the folders of the files they name.
    static std::string labelOf(const std::vector<std::string>& args) {
        std::string label;
        for (const std::string& arg : args) label += (label.empty() ? "" : "_") + fs::path(arg).filename().string();
        return label.substr(0, 80);
    }
    std::string file(const char* name) const { return (folder / "files" / name).string(); }

    fs::path folder;
    std::optional<test::FailurePictures> pictures;
    int pictureCount = 0;
};

TEST_F(ViewerOptionsTest, BadUsageEndsWithStatusTwoBeforeAnyWindow) {
    struct Case {
        std::vector<std::string> args;
        const char* line; // the first line on standard error
    };
    const Case cases[] = {
        {{"--outer", "99"}, "--outer accepts a whole number from 1 to 64"},
        {{"--alpha", "x"}, "--alpha"},
        {{"--levels", "sometimes"}, "--levels"},
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"--screenshot"}, "--screenshot needs a value"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{viewer()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcessOptions options;
        // Without a display any window would end the run with status 1 instead.
        options.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
        options.workingDirectory = folder / "work";
        const ProcessResult result = test::runProcess(argv, options);
        EXPECT_EQ(result.exitCode, 2) << c.args[0] << ": " << result.err;
        EXPECT_EQ(result.err.rfind(c.line, 0), 0u) << result.err;
        EXPECT_NE(result.err.find("\nsee marrowlight --help\n"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    for (const char* informative : {"--help", "--version"}) {
        ProcessOptions options;
        options.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
        const ProcessResult result = test::runProcess({viewer(), informative}, options);
        EXPECT_EQ(result.exitCode, 0) << informative << ": " << result.err;
        EXPECT_FALSE(result.out.empty()) << informative;
    }
}

TEST_F(ViewerOptionsTest, ScreenshotRunFromAnEmptyFolderShowsTheModelAndEndsByItself) {
    const ProcessResult result = run({"--stats", file("ball.obj")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Picture picture = kept("ball");
    ASSERT_EQ(picture.width, 1366);
    ASSERT_EQ(picture.height, 768);
    EXPECT_GT(modelPixels(picture, 0, 683), 500) << "no model in the left view";
    EXPECT_GT(modelPixels(picture, 683, 1366), 500) << "no model in the right view";
    // The last line on standard output is the last frame's statistics.
    const std::string out = result.out.substr(0, result.out.find_last_not_of('\n') + 1);
    const std::string last = out.substr(out.rfind('\n') + 1);
    const std::optional<StatsLine> stats = parseStatsLine(last);
    ASSERT_TRUE(stats) << last;
    EXPECT_EQ(stats->left.submitted, 80u); // two caps of 8 triangles, 32 quads split in two
    EXPECT_EQ(stats->left.primitivesGenerated, 80u);
    // The only files written: the picture and the panel's settings.
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(folder / "work")) written.insert(entry.path().filename().string());
    written.erase("imgui.ini");
    EXPECT_EQ(written, std::set<std::string>{"shot.png"});
}

// What startup_bench reads: with MARROWLIGHT_STARTUP_TIMES set, one line
// naming the start-up phases in the order they end, at the first presented
// frame; without it, nothing.
// 40,960 triangles: over the guard's budget at level 1 on its assumed time
// per primitive, so the run pictures the simplified stand-in, once it is
// made, and --stats counts what the views drew of it.
TEST_F(ViewerOptionsTest, AScreenshotRunWaitsForTheStandInAndPicturesIt) {
    test::writeTorusObj(folder / "files" / "torus.obj", 160, 128);
    const ProcessResult result = run({"--stats", "--frames", "1", file("torus.obj")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Picture picture = kept("torus");
    EXPECT_GT(modelPixels(picture, 0, 683), 500) << "no model in the left view";
    EXPECT_GT(modelPixels(picture, 683, 1366), 500) << "no model in the right view";
    const std::string out = result.out.substr(0, result.out.find_last_not_of('\n') + 1);
    const std::optional<StatsLine> stats = parseStatsLine(out.substr(out.rfind('\n') + 1));
    ASSERT_TRUE(stats) << result.out;
    const auto target = static_cast<uint64_t>(standInBudgetShare * guardBudgetMilliseconds /
                                              guardStartMillisecondsPerPrimitive / guardViewCount);
    EXPECT_GT(stats->left.submitted, target / 2) << "drawn as the stand-in";
    EXPECT_LE(stats->left.submitted, target) << "drawn as the stand-in";
    EXPECT_EQ(stats->left.primitivesGenerated, stats->left.submitted);
    EXPECT_EQ(stats->right.primitivesGenerated, stats->left.submitted);
}

TEST_F(ViewerOptionsTest, StartupTimesArePrintedOnceWhenAsked) {
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        ProcessOptions options;
        options.workingDirectory = folder / "work";
        options.timeout = std::chrono::milliseconds(120000);
        options.environment = {{"MARROWLIGHT_STARTUP_TIMES", asked ? std::optional<std::string>("1") : std::nullopt}};
        const ProcessResult result =
            test::runProcess({viewer(), "--screenshot", "shot.png", "--frames", "3", file("ball.obj")}, options);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> lines;
        std::istringstream out(result.out);
        for (std::string line; std::getline(out, line);)
            if (line.rfind("startup_times", 0) == 0) lines.push_back(line);
        if (!asked) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << result.out;
        std::istringstream fields(lines.front().substr(std::string("startup_times").size()));
        std::vector<std::string> phases;
        double previous = 0.0;
        for (std::string field; fields >> field;) {
            const std::size_t equals = field.find('=');
            ASSERT_NE(equals, std::string::npos) << field;
            phases.push_back(field.substr(0, equals));
            const double at = std::stod(field.substr(equals + 1));
            EXPECT_GE(at, previous) << field;
            previous = at;
        }
        EXPECT_EQ(phases, (std::vector<std::string>{"main", "window", "panel", "programs", "models", "scene", "drawn",
                                                    "presented"}));
    }
}

TEST_F(ViewerOptionsTest, FailuresAtStartUpNameTheFileAndEndWithStatusOne) {
    std::ofstream(folder / "files" / "broken.obj") << "v 0 0 0\nv 1 0 0\nf 1 2 9\n";
    for (const std::string& path : {file("broken.obj"), file("missing.obj")}) {
        const ProcessResult result = run({path});
        EXPECT_EQ(result.exitCode, 1) << path;
        EXPECT_NE(result.err.find("ERR: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(fs::path(path).filename().string()), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(folder / "work" / "shot.png"));
    }
}

TEST_F(ViewerOptionsTest, ACommandLineOpensEveryFileItCanAndNamesEachOneItCannot) {
    // The first path: a cube whose only picture is missing, so it is the
    // model shown, with the placeholder.
    std::ifstream cube(folder / "files" / "box.obj");
    std::ofstream(folder / "files" / "painted.obj") << "mtllib painted.mtl\nusemtl p\n" << cube.rdbuf();
    std::ofstream(folder / "files" / "painted.mtl") << "newmtl p\nmap_Kd gone.png\n";
    std::ofstream(folder / "files" / "broken.obj") << "v 0 0 0\nv 1 0 0\nf 1 2 9\n";
    std::ofstream(folder / "files" / "empty.obj").flush();
    const ProcessResult result =
        run({file("painted.obj"), file("broken.obj"), file("empty.obj"), file("missing.obj"), file("ball.obj")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* line : {"\ncould not open broken.obj: shape \"\", face 1: position index 9 is past the last of "
                             "the file's 2 positions\n",
                             "\ncould not open empty.obj: no faces\n",
                             "\ncould not open missing.obj: no such file or folder\n",
                             "\nWarning: texture gone.png: no such file\n"})
        EXPECT_NE(result.err.find(line), std::string::npos) << line << result.err;
    EXPECT_EQ(result.err.find("ERR: "), std::string::npos) << result.err;

    // The cube shows the magenta of the checkerboard, lit or in shadow.
    const Picture picture = kept("painted");
    ASSERT_EQ(picture.width, 1366);
    int magenta = 0;
    for (int y = 0; y < picture.height / 2; ++y)
        for (int x = 0; x < picture.width / 2; ++x) {
            const unsigned char* p = picture.at(x, y);
            magenta += p[0] > 2 * p[1] + 40 && p[2] > 2 * p[1] + 40 ? 1 : 0;
        }
    EXPECT_GT(magenta, 1000);
}

TEST_F(ViewerOptionsTest, TheFirstFrameIsDrawnLikeEveryOther) {
    // The sky in a view's corner, which no model reaches.
    auto sky = [&](const char* frames) {
        const Picture picture = shot({"--frames", frames, file("ball.obj")});
        return picture.pixels.empty() ? std::vector<int>{} : std::vector<int>(picture.at(2, 2), picture.at(2, 2) + 3);
    };
    const std::vector<int> first = sky("1");
    EXPECT_EQ(first, sky("3"));
    // The clear colour (0.6, 0.9, 1.0) through the sRGB encoding.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NEAR(first[0], 203, 1);
    EXPECT_NEAR(first[1], 243, 1);
    EXPECT_EQ(first[2], 255);
}

TEST_F(ViewerOptionsTest, GeneratedNormalsLetAlphaChangeTheShape) {
    const std::vector<std::string> refined{"--outer", "8", "--inner", "8", file("ball.obj")};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.end(), refined.begin(), refined.end());
        return shot(more);
    };
    const Picture flat0 = with({"--alpha", "0"});
    const Picture flat1 = with({"--alpha", "1"});
    EXPECT_EQ(compared(flat0, flat1), 0) << "flat normals: alpha cannot change the shape";
    const Picture smooth0 = with({"--smooth-normals", "--alpha", "0"});
    const Picture smooth1 = with({"--smooth-normals", "--alpha", "1"});
    EXPECT_GT(compared(smooth0, smooth1), 200);
}

// What --stats reports for the counts the options select.
TEST_F(ViewerOptionsTest, CountsFollowTheLevelAndPatchOptions) {
    struct Case {
        std::vector<std::string> args;
        uint64_t patches;
        uint64_t primitives;
    };
    const Case cases[] = {
        {{file("box.obj")}, 12, 12},                             // triangulated, one triangle a patch
        {{"--quads", file("box.obj")}, 6, 12},                   // quad patches: two triangles each
        {{"--outer", "8", "--inner", "8", file("box.obj")}, 12, 12 * 121},
        {{"--no-tessellation", "--outer", "8", file("box.obj")}, 12, 12},
    };
    // llvmpipe times a view by the last tiles its threads raster, so the GPU
    // time of one small draw may print as 0.000; over all runs some must show.
    double gpuMilliseconds = 0.0;
    for (const Case& c : cases) {
        std::vector<std::string> args{"--stats"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult result = run(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string out = result.out.substr(0, result.out.find_last_not_of('\n') + 1);
        const std::optional<StatsLine> stats = parseStatsLine(out.substr(out.rfind('\n') + 1));
        ASSERT_TRUE(stats) << result.out;
        EXPECT_EQ(stats->left.submitted, c.patches) << c.args[0];
        EXPECT_EQ(stats->left.primitivesGenerated, c.primitives) << c.args[0];
        EXPECT_EQ(stats->right.primitivesGenerated, c.primitives) << c.args[0];
        EXPECT_GE(stats->left.gpuMilliseconds, 0.0) << c.args[0];
        gpuMilliseconds += stats->left.gpuMilliseconds + stats->right.gpuMilliseconds;
    }
    EXPECT_GT(gpuMilliseconds, 0.0) << "the views' GPU time never reaches the line";
}

TEST_F(ViewerOptionsTest, OverlaysSurfacesAndScreenLevelsChangeWhatTheySay) {
    const std::vector<std::string> refined{"--smooth-normals", "--outer", "8", "--inner", "8", file("ball.obj")};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.end(), refined.begin(), refined.end());
        return shot(more);
    };
    const Picture plain = with({"--alpha", "0"});
    const Picture baseMesh = with({"--alpha", "0", "--base-mesh", "both"});
    const Picture coloured = with({"--alpha", "0", "--base-mesh", "both", "--colour-levels", "both"});
    EXPECT_GT(compared(plain, baseMesh), 200);
    EXPECT_GT(compared(baseMesh, coloured), 200);
    EXPECT_GT(compared(plain, with({"--alpha", "0", "--surface", "pn"})), 50);
    EXPECT_EQ(compared(with({"--alpha", "1"}), with({"--alpha", "1", "--surface", "pn"})), 0);

    // Screen-space levels: fewer primitives for longer segments.
    auto primitivesAt = [&](const char* pixels) {
        const ProcessResult result = run({"--stats", "--levels", "screen", "--pixels", pixels, file("ball.obj")});
        const std::string out = result.out.substr(0, result.out.find_last_not_of('\n') + 1);
        const std::optional<StatsLine> stats = parseStatsLine(out.substr(out.rfind('\n') + 1));
        return stats ? stats->left.primitivesGenerated : 0;
    };
    const uint64_t coarse = primitivesAt("16");
    const uint64_t fine = primitivesAt("4");
    EXPECT_GT(coarse, 0u);
    EXPECT_LT(coarse, fine);
}

// Models of any size and place, with or without normals: in each view the
// model lies wholly inside, near the middle, at a readable size, and shaded.
TEST_F(ViewerOptionsTest, EveryModelIsSeenWholeCentredAndLit) {
    struct Case {
        const char* name;
        double radius;
        glm::dvec3 centre;
        bool normals;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"a hundredth of a unit, flat", 0.005, {0.3, -0.2, 0.1}, false, {}},
        {"0.6 units off the origin", 0.3, {2.0, 1.0, -1.5}, true, {}},
        {"6 units", 3.0, {0.0, 1.5, 0.0}, true, {}},
        {"270 units far off, generated normals", 135.0, {-400.0, 50.0, 900.0}, false, {"--smooth-normals"}},
        // Without texture coordinates in the file: those made from the positions
        // follow the frame too (in world units they made llvmpipe's anisotropic
        // filtering loop without end on a model this large).
        {"a thousand units, refined", 500.0, {2000.0, 0.0, 0.0}, true, {"--outer", "4", "--inner", "4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSphere(folder / "files" / "sized.obj", c.radius, c.centre, c.normals);
        std::vector<std::string> args = c.options;
        args.push_back(file("sized.obj"));
        const Picture picture = shot(args);
        ASSERT_EQ(picture.width, 1366);
        const int width = 683, height = picture.height / 2;
        for (const int x0 : {0, width}) {
            SCOPED_TRACE(x0 == 0 ? "left view" : "right view");
            const Footprint f = footprintIn(picture, x0, x0 + width);
            ASSERT_GT(f.pixels, 0) << "nothing shown";
            EXPECT_GT(f.left, x0);
            EXPECT_LT(f.right, x0 + width - 1);
            EXPECT_GT(f.top, 0);
            EXPECT_LT(f.bottom, height - 1);
            EXPECT_LE(std::abs(0.5 * (f.left + f.right) - (x0 + 0.5 * width)), 0.12 * width);
            EXPECT_LE(std::abs(0.5 * (f.top + f.bottom) - 0.5 * height), 0.12 * height);
            const double extent = std::max(double(f.right - f.left + 1) / width, double(f.bottom - f.top + 1) / height);
            EXPECT_GE(extent, 0.25);
            EXPECT_LE(extent, 0.95);
            EXPECT_GE(f.brightnessSpread, 20) << "lit by the ambient term alone";
        }
    }
}

// Light, planes, framing and the texture coordinates made for faces without
// any all follow the model's scale: the same sphere at a power-of-two scale,
// moved by whole units of its frame, gives the same picture.
TEST_F(ViewerOptionsTest, TheSameModelAtAnotherScaleGivesTheSamePicture) {
    auto sphereAt = [&](double scale) {
        writeSphere(folder / "files" / "scaled.obj", scale, glm::dvec3(40.0, -24.0, 56.0) * scale, true);
        return shot({"--outer", "4", "--inner", "4", file("scaled.obj")});
    };
    const Picture unit = sphereAt(1.0);
    const int modelArea = footprintIn(unit, 0, 683).pixels;
    ASSERT_GT(modelArea, 10000);
    // Pixels whose 3 x 3 neighbourhood is all model or all sky in `p`: off the
    // silhouette, where a shift of a fraction of a pixel changes the coverage.
    auto offSilhouette = [](const Picture& p, int x, int y) {
        const unsigned char* sky = p.at(2, 2);
        int model = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const unsigned char* c = p.at(x + dx, y + dy);
                model += std::max({std::abs(c[0] - sky[0]), std::abs(c[1] - sky[1]), std::abs(c[2] - sky[2])}) > 12;
            }
        return model == 0 || model == 9;
    };
    for (const double scale : {1.0 / 128.0, 1024.0}) {
        SCOPED_TRACE(scale);
        const Picture scaled = sphereAt(scale);
        pictures->add(std::to_string(++pictureCount) + "-compared", scaled, unit, 2);
        int inside = 0, along = 0;
        for (int y = 1; y < unit.height / 2 - 1; ++y)
            for (int x = 1; x < unit.width - 1; ++x) {
                const unsigned char* a = unit.at(x, y);
                const unsigned char* b = scaled.at(x, y);
                if (std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])}) <= 2) continue;
                (offSilhouette(unit, x, y) && offSilhouette(scaled, x, y) ? inside : along) += 1;
            }
        EXPECT_EQ(inside, 0) << "more than two levels apart off the silhouette";
        EXPECT_LT(along, modelArea / 50) << "the silhouette moved";
    }
}

// The shipped pawn a hundred times larger and far off: the distances of the
// distance-based levels follow its frame, so the levels vary over it instead
// of every patch sitting at the lowest.
TEST_F(ViewerOptionsTest, DistanceLevelsVaryOverALargeModel) {
    const fs::path pawn = fs::path(MARROWLIGHT_SOURCE_DIR) / "models" / "triangulated" / "05_pawn";
    for (const char* companion : {"pawn.mtl", "grid_ivory.png"}) fs::copy_file(pawn / companion, folder / "files" / companion);
    std::ifstream in(pawn / "pawn.obj");
    std::ofstream out(folder / "files" / "pawn_x100.obj");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string tag;
        double x = 0, y = 0, z = 0;
        if (words >> tag && tag == "v" && words >> x >> y >> z)
            out << "v " << 100 * x + 500 << ' ' << 100 * y + 200 << ' ' << 100 * z - 300 << '\n';
        else
            out << line << '\n';
    }
    out.close();
    const ProcessResult result = run({"--stats", "--levels", "distance", file("pawn_x100.obj")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string lines = result.out.substr(0, result.out.find_last_not_of('\n') + 1);
    const std::optional<StatsLine> stats = parseStatsLine(lines.substr(lines.rfind('\n') + 1));
    ASSERT_TRUE(stats) << result.out;
    EXPECT_GT(stats->left.primitivesGenerated, 2 * stats->left.submitted) << "every patch at the lowest level";
}

// The shipped pawn's own edges over its refined surface: at the full curve
// (alpha 0) as many of them show as over the flat faces (alpha 1), and no
// more, as edges of the far side would add.
TEST_F(ViewerOptionsTest, TheBaseMeshStaysInSightWhateverTheCurve) {
    const std::string pawn = std::string(MARROWLIGHT_SOURCE_DIR) + "/models/triangulated/05_pawn/pawn.obj";
    auto overlayPixels = [&](const char* alpha) {
        const Picture p = shot({"--outer", "4", "--inner", "4", "--alpha", alpha, "--base-mesh", "both", pawn});
        int count = 0;
        for (int y = 0; y < p.height / 2; ++y)
            for (int x = 0; x < p.width; ++x) {
                const unsigned char* c = p.at(x, y);
                count += c[0] > 200 && c[1] < 60 && c[2] > 150;
            }
        return count;
    };
    const int flat = overlayPixels("1");
    ASSERT_GT(flat, 2000);
    const int curved = overlayPixels("0");
    EXPECT_GE(curved, flat * 9 / 10) << "the curve hides the edges";
    EXPECT_LE(curved, flat * 11 / 10) << "edges of the far side show";
}

// Culling hidden patches never changes the picture: not on a closed model,
// and not on an open one whose inside shows through its opening (patches
// facing away are not culled there).
TEST_F(ViewerOptionsTest, CullingHiddenPatchesNeverChangesThePicture) {
    // A box open on its +x side, the side the framed camera looks from.
    std::ofstream(folder / "files" / "open_box.obj")
        << "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
           "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 1 5 8\nf 3 4 8 7\n";
    for (const char* model : {"open_box.obj", "ball.obj"}) {
        SCOPED_TRACE(model);
        const std::vector<std::string> args{"--smooth-normals", "--outer", "2", "--inner", "2", file(model)};
        std::vector<std::string> culled{"--cull"};
        culled.insert(culled.end(), args.begin(), args.end());
        const Picture plain = shot(args);
        ASSERT_GT(footprintIn(plain, 0, 683).pixels, 1000);
        EXPECT_EQ(compared(plain, shot(culled)), 0);
    }
}

// Closed shapes whose faces share positions but not normals (split at the
// rims, generated with creases, a seam of repeated positions) show no crack
// at the full curve, with culling on so that a crack would show the sky:
// Phong and PN alike. Without "watertight" the cracks are there.
TEST_F(ViewerOptionsTest, ClosedShapesShowNoCracks) {
    writeSplitCylinder(folder / "files" / "cylinder.obj");
    writeCone(folder / "files" / "cone.obj");
    writeSeamSphere(folder / "files" / "seam_sphere.obj");
    const std::vector<std::string> common{"--smooth-normals", "--outer", "8", "--inner", "8", "--alpha", "0", "--cull"};
    for (const char* model : {"cylinder.obj", "cone.obj", "seam_sphere.obj"}) {
        for (const char* surface : {"phong", "pn"}) {
            SCOPED_TRACE(std::string(model) + ", " + surface);
            std::vector<std::string> args = common;
            args.insert(args.end(), {"--surface", surface, file(model)});
            const Picture p = shot(args);
            ASSERT_GT(footprintIn(p, 0, 683).pixels, 1000);
            EXPECT_LE(enclosedSkyPixels(p, 0, 683), 2);
            EXPECT_LE(enclosedSkyPixels(p, 683, 1366), 2);
        }
    }
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--no-watertight", file("cylinder.obj")});
    EXPECT_GT(enclosedSkyPixels(shot(args), 0, 683), 20);
}

// A box with one normal per face looks the same at the full curve as flat.
TEST_F(ViewerOptionsTest, ABoxWithOneNormalPerFaceStaysFlat) {
    std::ofstream(folder / "files" / "faced_box.obj")
        << "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
           "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 1 0 0\nvn 0 1 0\nvn -1 0 0\n"
           "f 1//1 4//1 3//1 2//1\nf 5//2 6//2 7//2 8//2\nf 1//3 2//3 6//3 5//3\n"
           "f 2//4 3//4 7//4 6//4\nf 3//5 4//5 8//5 7//5\nf 4//6 1//6 5//6 8//6\n";
    const Picture flat = shot({"--alpha", "1", "--outer", "8", "--inner", "8", file("faced_box.obj")});
    ASSERT_GT(footprintIn(flat, 0, 683).pixels, 1000);
    EXPECT_EQ(compared(flat, shot({"--alpha", "0", "--outer", "8", "--inner", "8", file("faced_box.obj")})), 0);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// The figures of the viewer's "NAME a=F b=F" line, in their order.
std::optional<std::pair<double, double>> figuresOf(const std::string& out, const std::string& line, const char* first,
                                                   const char* second) {
    const std::size_t at = out.find(line);
    if (at == std::string::npos) return std::nullopt;
    const std::string text = out.substr(at, out.find('\n', at) - at);
    double a = 0.0, b = 0.0;
    const std::string format = line + " " + first + "=%lf " + second + "=%lf";
    if (std::sscanf(text.c_str(), format.c_str(), &a, &b) != 2) return std::nullopt;
    return std::pair{a, b};
}

TEST_F(ViewerOptionsTest, TheRefinementIsMeasuredAgainstTheModelItWasMadeFrom) {
    // A dense torus (12,288 triangles) drawn as a copy with 5 % of them: flat
    // at level 1, curved at level 8, closest at the best alpha; the refined
    // surface written out measures the same against the torus.
    test::writeTorusObj(folder / "files" / "dense.obj", 96, 64, "dense.mtl");
    std::ofstream(folder / "files" / "dense.mtl") << "newmtl outer\nKd 0.8 0.3 0.2\nnewmtl inner\nKd 0.2 0.3 0.8\n";
    const std::vector<std::string> common{"--no-guard", "--frames", "1", "--simplify", "0.05"};
    const auto measured = [&](std::vector<std::string> args, const char* label) {
        args.insert(args.begin(), common.begin(), common.end());
        args.push_back(file("dense.obj"));
        const ProcessResult result = run(args);
        EXPECT_EQ(result.exitCode, 0) << label << ": " << result.err;
        return result;
    };
    const ProcessResult flat = measured({"--outer", "1", "--inner", "0"}, "level 1");
    const ProcessResult curved = measured({"--outer", "8", "--inner", "8"}, "level 8");
    const ProcessResult best = measured({"--outer", "8", "--inner", "8", "--best-alpha", "--stats", "--export",
                                         (folder / "work" / "refined.obj").string()},
                                        "best alpha");
    const auto flatDistance = figuresOf(flat.out, "distance", "rms", "max");
    const auto curvedDistance = figuresOf(curved.out, "distance", "rms", "max");
    const auto bestAlpha = figuresOf(best.out, "best", "alpha", "rms");
    const auto bestDistance = figuresOf(best.out, "distance", "rms", "max");
    ASSERT_TRUE(flatDistance && curvedDistance && bestAlpha && bestDistance) << flat.out << curved.out << best.out;

    EXPECT_GT(flatDistance->first, 0.0);
    EXPECT_LT(curvedDistance->first, 0.8 * flatDistance->first) << "level 8 comes closer than the flat copy";
    EXPECT_LE(curvedDistance->first, curvedDistance->second) << "an RMS never exceeds the maximum";
    EXPECT_GE(bestAlpha->first, 0.0);
    EXPECT_LE(bestAlpha->first, 1.0);
    EXPECT_LE(bestAlpha->second, curvedDistance->first * 1.001) << "the best alpha does at least as well as 0.45";
    EXPECT_NEAR(bestDistance->first, bestAlpha->second, 1e-9) << "the run ends at the alpha it found";

    // The export holds the triangles the left view's statistics counted.
    const std::string stats = best.out.substr(best.out.rfind("stats "));
    const std::optional<StatsLine> counts = parseStatsLine(stats.substr(0, stats.find('\n')));
    ASSERT_TRUE(counts) << best.out;
    EXPECT_NE(best.out.find("refined surface written to " + (folder / "work" / "refined.obj").string() + " (" +
                            std::to_string(counts->left.primitivesGenerated) + " triangles)"),
              std::string::npos)
        << best.out;
    std::ifstream materials(folder / "work" / "refined.mtl");
    const std::string mtl((std::istreambuf_iterator<char>(materials)), std::istreambuf_iterator<char>());
    EXPECT_NE(mtl.find("newmtl outer\nKd 0.8 0.3 0.2\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("newmtl inner\nKd 0.2 0.3 0.8\n"), std::string::npos) << mtl;

    // Measured again as a model of its own, drawn as it is, it is as far from the torus.
    const ProcessResult again = run({"--no-guard", "--frames", "1", "--no-tessellation", "--reference",
                                     file("dense.obj"), (folder / "work" / "refined.obj").string()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const auto exported = figuresOf(again.out, "distance", "rms", "max");
    ASSERT_TRUE(exported) << again.out;
    EXPECT_NEAR(exported->first, bestDistance->first, 0.05 * bestDistance->first);
}

TEST_F(ViewerOptionsTest, BestAlphaWithoutAReferenceEndsWithAnError) {
    const ProcessResult result = run({"--best-alpha", file("ball.obj")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("--best-alpha needs a reference: give --reference PATH or --simplify F"),
              std::string::npos)
        << result.err;
}

} // namespace
} // namespace quorvel
