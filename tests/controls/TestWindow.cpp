#include "TestWindow.hpp"

#include "support/GlTest.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::test {

namespace {

std::unique_ptr<Window> window;

class TestWindowEnvironment : public ::testing::Environment {
public:
    void TearDown() override { window.reset(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new TestWindowEnvironment);

} // namespace

Window& testWindow() {
    if (!window) {
        WindowSettings settings;
        // Odd sizes put the window's centre and the edge between two halves
        // exactly on a pixel: column 200 is x = 0, row 100 is y = 0.
        settings.width = 401;
        settings.height = 201;
        settings.title = "controls test";
        window = std::make_unique<Window>(settings);
    }
    return *window;
}

Window& freshTestWindow() {
    Window& w = testWindow();
    emptyInputSlots(w);
    w.resize(401, 201);
    w.leftButtonDown = false;
    w.cursorX = 0;
    w.cursorY = 0;
    return w;
}

} // namespace quorvel::test
