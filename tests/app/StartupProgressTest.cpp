// A long start-up shows its progress in the window; a short one shows nothing,
// and the console hears every import step either way.
#include "app/ControlPanel.hpp"
#include "app/StartupProgress.hpp"

#include "support/GlTest.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

// Records the calls it receives, by name.
class RecordedSteps : public ImportListener {
public:
    void parseStarted() override { steps.push_back("parse"); }
    void shapeBuilt(std::size_t done, std::size_t total) override {
        steps.push_back("shape " + std::to_string(done) + "/" + std::to_string(total));
    }
    void materialsBuilt() override { steps.push_back("materials"); }
    void waiting(double) override { steps.push_back("waiting"); }
    std::vector<std::string> steps;
};

class StartupProgressTest : public test::GlTest {};

TEST_F(StartupProgressTest, DrawsOnlyAfterHalfASecondAtMostEveryFiftyMillisecondsAndPassesEverythingOn) {
    // The panel's back-end puts back the program in use, which an earlier
    // test may have left current and deleted.
    glUseProgram(0);
    ControlPanelContext panel(window());
    Viewport panelViewport(window(), 0.0f, 0.0f, 1.0f, 0.5f);
    ImportPlan plan;
    plan.files = {{"a.obj", true, std::nullopt}, {"b.obj", true, std::nullopt}};
    RecordedSteps console;
    StartupProgress progress(console, window(), panelViewport, panel.flags(), plan);

    progress.waiting(0.5);
    progress.parseStarted();
    EXPECT_EQ(progress.framesShown(), 0) << "a start-up under half a second shows nothing";

    std::this_thread::sleep_for(std::chrono::milliseconds(550));
    progress.shapeBuilt(1, 1);
    EXPECT_EQ(progress.framesShown(), 1);
    progress.materialsBuilt(); // no frame of its own, and too soon anyway
    progress.waiting(0.2);
    EXPECT_EQ(progress.framesShown(), 1) << "frames are at least 50 ms apart";
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    progress.waiting(0.3);
    EXPECT_EQ(progress.framesShown(), 2);

    // The console does not hear the waits: they are the window's business.
    EXPECT_EQ(console.steps, (std::vector<std::string>{"parse", "shape 1/1", "materials"}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace quorvel
