// The real viewer left alone under the X display the suite runs on: it must
// cost next to no processor time, and wake up at once for the keyboard.
#include "support/Desktop.hpp"
#include "support/Process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test;

// A temporary working folder with the panel font and the shipped models.
class WorkingFolder {
public:
    WorkingFolder() {
        std::string pattern = (fs::temp_directory_path() / "marrowlight-idle-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
        fs::create_symlink("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraMono.ttf", path / "VeraMono.ttf");
        fs::create_directory_symlink(fs::path(MARROWLIGHT_SOURCE_DIR) / "models", path / "models");
    }
    ~WorkingFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// User plus system time of all the process's threads, in seconds.
double cpuSeconds(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields counted here start after its ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) throw std::runtime_error("cannot read /proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3 to 13 precede utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i) fields >> field;
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Share of one core the process used over the next `duration`.
double coreShareOver(int pid, std::chrono::milliseconds duration) {
    const double before = cpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(duration);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (cpuSeconds(pid) - before) / wall;
}

TEST(IdleEndToEnd, LeftAloneItUsesAlmostNoProcessorTimeAndAKeyStillMovesTheCamera) {
    WorkingFolder folder;
    ProcessOptions options;
    options.workingDirectory = folder.path; // standard input closed: a fatal error ends the viewer at once
    RunningProcess process({(buildDirectory() / "app" / "marrowlight").string()}, options);
    const auto id = findWindow("Marrowlight", process, 90s);
    ASSERT_TRUE(id) << "the viewer's window did not appear; the viewer " << howItEnded(process);

    // Wait for the first picture: the left view shows the model.
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline && process.running()) {
        try {
            const Image image = screenshot(*id);
            shown = image.width >= 683 && image.height >= 384 && fractionUnlike(image, 0, 0, 683, 384, 2, 2) > 0.03;
        } catch (const std::runtime_error&) {
            // not mapped yet
        }
        if (!shown) std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(shown) << "the viewer drew nothing; the viewer " << howItEnded(process);

    // Left alone: after half a second without input it stops drawing.
    std::this_thread::sleep_for(1500ms);
    const double idleShare = coreShareOver(process.processId(), 3000ms);
    EXPECT_LT(idleShare, 0.05) << "left alone, the viewer used " << idleShare * 100 << " % of a core";

    // The last picture stays in the window while it waits.
    const Image start = screenshot(*id);
    FailurePictures pictures;
    pictures.add("idle", start);
    EXPECT_GT(fractionUnlike(start, 0, 0, 683, 384, 2, 2), 0.03) << "the idle window lost its picture";

    // A click in the right view and W held for a second: only the right view changes.
    click(*id, 1000, 190);
    keyTap("Down");
    keyDown("w");
    std::this_thread::sleep_for(1000ms);
    keyUp("w");
    std::this_thread::sleep_for(600ms);
    const Image moved = screenshot(*id);
    pictures.add("moved", moved, start);
    EXPECT_LT(differingFraction(start, 0, 0, moved, 0, 0, 683, 384), 0.002) << "the left view changed";
    EXPECT_GT(differingFraction(start, 683, 0, moved, 683, 0, 683, 384), 0.01) << "the right view did not change";

    // Quiet again once the keys are up.
    std::this_thread::sleep_for(1000ms);
    const double againShare = coreShareOver(process.processId(), 2000ms);
    EXPECT_LT(againShare, 0.05) << "after the keys, the viewer used " << againShare * 100 << " % of a core";

    shell((buildDirectory() / "tools" / "close_window").string() + " --id " + *id);
    const ProcessResult result = process.wait(60s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("ERR: "), std::string::npos) << result.err;
}

} // namespace
} // namespace quorvel
