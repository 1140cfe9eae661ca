// Runs the real executable as a user would and checks what it prints and how
// it ends.
#include "support/Process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::buildDirectory;
using test::ProcessOptions;
using test::RunningProcess;

std::string executable() { return (buildDirectory() / "app" / "marrowlight").string(); }

TEST(ShellProcess, WithoutADisplayItReportsGlfwAndWaitsForOneCharacter) {
    ProcessOptions options;
    options.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    options.keepInputOpen = true;
    RunningProcess process({executable()}, options);
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(process.running()) << "the program must wait for a character before it ends";
    process.sendInput("\n");
    const auto result = process.wait(30s);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("ERR: GLFW error, code 65544 desc: \""), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("ERR: Cannot initialize GLFW!\n\n"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(ShellProcess, WithoutA44CoreContextWindowCreationFails) {
    ProcessOptions options;
    options.environment = {{"MESA_GL_VERSION_OVERRIDE", "4.1"}};
    options.input = "x";
    const auto result = test::runProcess({executable()}, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("ERR: Window creation failed!\n"), std::string::npos) << result.err;
}

} // namespace
} // namespace quorvel
