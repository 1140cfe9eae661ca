// Starts the real viewer in prepared working folders under the X display the
// suite runs on, and drives it with the mouse and keyboard as a user would.
#include "app/ControlPanel.hpp"
#include "support/Desktop.hpp"
#include "support/Process.hpp"
#include "support/TestData.hpp"

#include <imgui.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test;

const fs::path fontFile = "/usr/share/fonts/truetype/ttf-bitstream-vera/VeraMono.ttf";
constexpr const char* title = "Marrowlight";

// A temporary working folder with the panel font; models are added per test.
class WorkingFolder {
public:
    WorkingFolder() {
        std::string pattern = (fs::temp_directory_path() / "marrowlight-e2e-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
        fs::create_symlink(fontFile, path / "VeraMono.ttf");
    }
    ~WorkingFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    void linkModels(const fs::path& models) const { fs::create_directory_symlink(models, path / "models"); }
    void writeFile(const fs::path& relative, const std::string& text) const {
        fs::create_directories((path / relative).parent_path());
        std::ofstream(path / relative) << text;
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) names.insert(entry.path().filename().string());
        return names;
    }
    fs::path path;
};

const char* const tetrahedron = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
const char* const quadPatch = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

std::string viewer() { return (buildDirectory() / "app" / "marrowlight").string(); }

// The viewer running in a working folder, with its window found. Its
// standard input is closed, so a fatal start-up error ends it at once; the
// session then stops waiting and reports how it ended.
class ViewerSession {
public:
    explicit ViewerSession(const WorkingFolder& folder)
        : process({viewer()}, [&] {
              ProcessOptions options;
              options.workingDirectory = folder.path;
              return options;
          }()) {
        const auto id = findWindow(title, process, 90s);
        if (!id) fail("the viewer's window did not appear");
        windowId = *id;
        // The window opens before the models are imported: wait until the
        // left view shows something (or give up and let the test's checks fail).
        const auto deadline = std::chrono::steady_clock::now() + 90s;
        while (std::chrono::steady_clock::now() < deadline && process.running()) {
            try {
                const Image image = screenshot(windowId);
                if (image.width >= 683 && image.height >= 384 &&
                    fractionUnlike(image, 0, 0, 683, 384, 2, 2) > 0.005)
                    break;
            } catch (const std::runtime_error&) {
                // not mapped yet
            }
            std::this_thread::sleep_for(300ms);
        }
        std::this_thread::sleep_for(1000ms);
        if (!process.running()) fail("the viewer ended while starting");
    }
    ProcessResult close() {
        shell((buildDirectory() / "tools" / "close_window").string() + " --id " + windowId);
        return process.wait(60s);
    }
    // The window's picture now, kept (with what changed since the last
    // one) should the test fail.
    Image shot() {
        std::this_thread::sleep_for(600ms);
        Image image = screenshot(windowId);
        const std::string label = std::to_string(++shots);
        if (previous)
            pictures.add(label, image, *previous);
        else
            pictures.add(label, image);
        previous = image;
        return image;
    }
    RunningProcess process;
    std::string windowId;
    test::FailurePictures pictures;
    std::optional<Image> previous;
    int shots = 0;

private:
    // Ends the viewer if it still runs and throws with its exit status and
    // standard error.
    [[noreturn]] void fail(const std::string& what) {
        throw std::runtime_error(what + "; the viewer " + howItEnded(process));
    }
};

// Where the panel's widgets are in a window of the given size: the panel is
// laid out here exactly as the viewer lays it out, with the same font.
WidgetRects panelLayout(int width, int height) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.Fonts->AddFontFromFileTTF(fontFile.c_str(), 20.0f);
    ImGui::StyleColorsDark();
    ImGui::GetStyle().FrameRounding = 4.0f;
    io.DisplaySize = ImVec2(float(width), float(height));
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    FrameTimer timer;
    Camera left(1.0f, glm::vec3(-1.0f), glm::vec3(1.0f), timer, true);
    Camera right(1.0f, glm::vec3(-1.0f), glm::vec3(1.0f), timer, false);
    TessSettings settings;
    ViewerState state;
    ModelList none;
    const Viewport panel(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 0.0f, 0.0f, 1.0f, 0.5f);
    WidgetRects rects;
    ImGui::NewFrame();
    buildControlPanel(panelFlags, float(height), panel, PanelTargets{settings, state, left, right, none, none}, &rects);
    ImGui::Render();
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(previous);
    return rects;
}

std::pair<int, int> centreOf(const WidgetRects& rects, const std::string& label) {
    const WidgetRect& r = rects.at(label);
    return {int((r.minX + r.maxX) / 2), int((r.minY + r.maxY) / 2)};
}

double differing(const Image& a, int ax, int ay, const Image& b, int bx, int by, int w, int h) {
    return differingFraction(a, ax, ay, b, bx, by, w, h);
}

// Fraction of a rectangle covered by something other than the clear colour
// (sampled at the view's top-left corner, which the models never reach).
double coverage(const Image& image, int x, int y, int w, int h) {
    return fractionUnlike(image, x, y, x + w, y + h, x + 2, y + 2);
}

TEST(ViewerEndToEnd, ShowsTheFirstModelInBothViewsAndClosesCleanly) {
    WorkingFolder folder;
    folder.linkModels(fs::path(MARROWLIGHT_SOURCE_DIR) / "models");
    ViewerSession session(folder);

    EXPECT_EQ(windowName(session.windowId), title);
    const Geometry geometry = windowGeometry(session.windowId);
    EXPECT_EQ(geometry.width, 1366);
    EXPECT_EQ(geometry.height, 768);

    const Image image = session.shot();
    ASSERT_EQ(image.width, 1366);
    // Upper half: two views of 683 x 384; the cameras start alike.
    EXPECT_LT(differing(image, 0, 0, image, 683, 0, 683, 384), 0.01) << "the two views differ";
    EXPECT_GT(coverage(image, 0, 0, 683, 384), 0.03) << "no model in the left view";
    EXPECT_GT(coverage(image, 683, 0, 683, 384), 0.03) << "no model in the right view";
    // Lower half: the panel covers it.
    EXPECT_GT(fractionUnlike(image, 0, 384, 1366, 768, 2, 2), 0.9) << "the panel does not fill the lower half";
    // The dark style as defined, encoded once: a dark lower half whose
    // background is the style's colour over the clear colour as stored.
    double brightness = 0.0;
    for (int y = 384; y < 768; ++y)
        for (int x = 0; x < 1366; ++x)
            for (int c = 0; c < 3; ++c) brightness += image.at(x, y)[c];
    EXPECT_LT(brightness / (3.0 * 1366 * 384), 60.0);
    const uint8_t* background = image.at(1200, 388); // the padding along the panel's top edge
    const int expected[3] = {27, 29, 30}; // (0.06, 0.06, 0.06, 0.94) over the stored (204, 243, 255)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(background[c], expected[c], 3) << "channel " << c;

    const ProcessResult result = session.close();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Vendor: "), std::string::npos);
    EXPECT_NE(result.out.find("\nRenderer: "), std::string::npos);
    EXPECT_NE(result.out.find("\nVersion: "), std::string::npos);
    EXPECT_NE(result.out.find("\rmesh 1/"), std::string::npos);
    EXPECT_NE(result.err.find("GL-context version: 4."), std::string::npos);
    EXPECT_EQ(result.err.find("ERR: "), std::string::npos) << result.err;

    // The only file the viewer may write is the panel library's settings file.
    std::set<std::string> written = folder.entries();
    written.erase("models");
    written.erase("VeraMono.ttf");
    written.erase("imgui.ini");
    EXPECT_TRUE(written.empty()) << *written.begin();
}

TEST(ViewerEndToEnd, ImportsEveryThirdPartyModelAndRuns) {
    MARROWLIGHT_NEEDS_TESTDATA();
    WorkingFolder folder;
    folder.linkModels(testDataFolder() / "models");
    ViewerSession session(folder);
    const Image image = session.shot();
    EXPECT_GT(coverage(image, 0, 0, 683, 384), 0.03);
    const ProcessResult result = session.close();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("ERR: "), std::string::npos) << result.err;
}

TEST(ViewerEndToEnd, StartUpFailuresEndWithTheMessageAfterOneCharacter) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> folders;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no quad folder",
         {{"models/triangulated/tetra/tetra.obj", tetrahedron}},
         {},
         {"ERR: filesystem error", "models/quads/"}},
        {"no triangle model",
         {{"models/quads/patch/patch.obj", quadPatch}},
         {"models/triangulated"},
         {"ERR: No model found", "models/triangulated/"}},
        {"broken model",
         {{"models/triangulated/bad/bad.obj", "v 0 0 0\nf 1 2 3\n"}, {"models/quads/patch/patch.obj", quadPatch}},
         {},
         {"ERR: ", "bad.obj"}},
    };
    for (const Case& c : cases) {
        WorkingFolder folder;
        for (const auto& [file, text] : c.files) folder.writeFile(file, text);
        for (const auto& dir : c.folders) fs::create_directories(folder.path / dir);
        ProcessOptions options;
        options.workingDirectory = folder.path;
        options.input = "x";
        const ProcessResult result = runProcess({viewer()}, options);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        for (const auto& text : c.expected) EXPECT_NE(result.err.find(text), std::string::npos) << c.name << "\n" << result.err;
    }
}

TEST(ViewerEndToEnd, ASessionWhoseViewerEndsReportsItsStatusAndStandardErrorAtOnce) {
    // No models folder: the viewer ends with a fatal error. The session must
    // not wait out its 90 s for a window, and must say how the viewer ended.
    WorkingFolder folder;
    try {
        ViewerSession session(folder);
        ADD_FAILURE() << "the session started without models";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("ended with status 1"), std::string::npos) << message;
        EXPECT_NE(message.find("ERR: filesystem error"), std::string::npos) << message;
    }
}

TEST(ViewerEndToEnd, TexturesNamedOnAnotherSystemAreFoundButAMissingOneStillEndsTheStartUp) {
    // A triangle model exported on Windows (CRLF, backslashes, an absolute
    // path of the exporting machine, another letter case) loads with its
    // textures; the quad model after it names a texture that is really missing.
    WorkingFolder folder;
    folder.writeFile("models/triangulated/win/win.obj", std::string("mtllib win.mtl\nusemtl w\n") + tetrahedron);
    folder.writeFile("models/triangulated/win/win.mtl",
                     "newmtl w\r\nmap_Kd C:\\Users\\someone\\Wood.PNG\r\nmap_bump Textures\\Wood.png\r\n");
    fs::create_directories(folder.path / "models/triangulated/win/textures");
    const unsigned char pixels[4 * 3] = {};
    for (const char* picture : {"models/triangulated/win/wood.png", "models/triangulated/win/textures/wood.png"})
        ASSERT_NE(stbi_write_png((folder.path / picture).c_str(), 2, 2, 3, pixels, 6), 0);
    folder.writeFile("models/quads/patch/patch.obj", std::string("mtllib patch.mtl\nusemtl p\n") + quadPatch);
    folder.writeFile("models/quads/patch/patch.mtl", "newmtl p\nmap_Kd missing.png\n");

    ProcessOptions options;
    options.workingDirectory = folder.path;
    options.input = "x";
    const ProcessResult result = runProcess({viewer()}, options);
    EXPECT_EQ(result.exitCode, 1);
    for (const char* text : {"Warning: texture C:\\Users\\someone\\Wood.PNG found as models/triangulated/win/wood.png\n",
                             "Warning: texture Textures\\Wood.png found as models/triangulated/win/textures/wood.png\n",
                             "ERR: could not load image: models/quads/patch/missing.png\n"})
        EXPECT_NE(result.err.find(text), std::string::npos) << text << "\n" << result.err;
}

TEST(ViewerEndToEnd, MouseAndKeyboardDriveTheViewsAndThePanel) {
    // One triangle model (a sphere) and one quad model (a cube): they look
    // different whichever order the folders are listed in.
    WorkingFolder folder;
    const fs::path shipped = fs::path(MARROWLIGHT_SOURCE_DIR) / "models";
    fs::create_directories(folder.path / "models" / "triangulated");
    fs::create_directories(folder.path / "models" / "quads");
    fs::create_directory_symlink(shipped / "triangulated" / "03_icosphere",
                                 folder.path / "models" / "triangulated" / "sphere");
    fs::create_directory_symlink(shipped / "quads" / "02_rounded_cube", folder.path / "models" / "quads" / "cube");
    ViewerSession session(folder);
    const std::string& id = session.windowId;
    const WidgetRects layout = panelLayout(1366, 768);
    const Image start = session.shot();

    // A click in the right view gives it the keyboard: W held for a second
    // moves only its camera. A tap of Down first quarters the speed, so the
    // camera stays well in front of the model.
    click(id, 1000, 190);
    keyTap("Down");
    keyDown("w");
    std::this_thread::sleep_for(1000ms);
    keyUp("w");
    const Image moved = session.shot();
    EXPECT_LT(differing(start, 0, 0, moved, 0, 0, 683, 384), 0.002) << "the left view changed";
    EXPECT_GT(differing(start, 683, 0, moved, 683, 0, 683, 384), 0.01) << "the right view did not change";

    // L draws the controlled (right) view as lines.
    keyTap("l");
    const Image lines = session.shot();
    EXPECT_LT(differing(moved, 0, 0, lines, 0, 0, 683, 384), 0.002) << "L changed the left view";
    EXPECT_GT(differing(moved, 683, 0, lines, 683, 0, 683, 384), 0.005) << "L did not change the right view";

    // "Quads" switches both views to the first quad model.
    const auto [qx, qy] = centreOf(layout, "Quads");
    click(id, qx, qy);
    const Image quads = session.shot();
    EXPECT_GT(differing(lines, 0, 0, quads, 0, 0, 683, 384), 0.005) << "the left view still shows the triangle model";
    EXPECT_GT(coverage(quads, 0, 0, 683, 384), 0.01) << "no quad model in the left view";

    // "Wireframe Left" in the panel draws the left view as lines.
    const auto [wx, wy] = centreOf(layout, "Wireframe Left");
    click(id, wx, wy);
    const Image leftLines = session.shot();
    EXPECT_GT(differing(quads, 0, 0, leftLines, 0, 0, 683, 384), 0.005) << "the left view is not drawn as lines";
    EXPECT_LT(differing(quads, 683, 0, leftLines, 683, 0, 683, 384), 0.002) << "the right view changed";

    // Resizing keeps the views in the upper half and the panel in the lower.
    resizeWindow(id, 1000, 600);
    std::this_thread::sleep_for(800ms);
    const Geometry geometry = windowGeometry(id);
    EXPECT_EQ(geometry.width, 1000);
    EXPECT_EQ(geometry.height, 600);
    const Image resized = session.shot();
    ASSERT_EQ(resized.width, 1000);
    EXPECT_GT(fractionUnlike(resized, 0, 300, 1000, 600, 2, 2), 0.9) << "the panel does not fill the lower half";
    EXPECT_LT(fractionUnlike(resized, 0, 0, 1000, 300, 2, 2), 0.6) << "the panel reaches into the upper half";
    EXPECT_GT(coverage(resized, 500, 0, 500, 300), 0.005) << "nothing drawn in the right view";

    const ProcessResult result = session.close();
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

} // namespace
} // namespace quorvel
