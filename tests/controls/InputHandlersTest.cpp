#include "window/InputHandlers.hpp"

#include "FrameTimerAccess.hpp"
#include "TestWindow.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <tuple>

namespace quorvel {
namespace {

// Cursor positions in GLFW pixels (rows from the top) of the 401 x 201 test
// window: column 200 is x = 0 and row 100 is y = 0.
struct Pixel {
    double x, y;
};
constexpr Pixel inLeftView{100, 50};
constexpr Pixel furtherInLeftView{150, 40};
constexpr Pixel inRightView{300, 50};
constexpr Pixel furtherInRightView{350, 60};
constexpr Pixel inPanel{100, 150};
constexpr Pixel furtherInPanel{300, 160};
constexpr Pixel windowCentre{200, 100};
constexpr Pixel betweenTheViews{200, 50};

// The scene's window, cameras, viewports and settings with the handlers
// installed, driven through the window's GLFW entry points.
class InputHandlersTest : public ::testing::Test {
protected:
    Window& window = test::freshTestWindow();
    FrameTimer timer;
    TessSettings settings;
    Camera left{aspect(), glm::vec3(-1.0f), glm::vec3(1.0f), timer, true};
    Camera right{aspect(), glm::vec3(-1.0f), glm::vec3(1.0f), timer, false};
    Viewport leftView{window, 0.0f, 0.5f, 0.5f, 1.0f};
    Viewport rightView{window, 0.5f, 0.5f, 1.0f, 1.0f};
    Viewport panel{window, 0.0f, 0.0f, 1.0f, 0.5f};

    void SetUp() override { installInputHandlers(window, left, right, leftView, rightView, panel, settings); }
    // The handlers refer to this fixture's objects.
    void TearDown() override { test::freshTestWindow(); }

    float aspect() const { return static_cast<float>(window.width) / static_cast<float>(window.height); }

    void moveTo(Pixel p) { window.handleCursorPos(p.x, p.y); }
    void button(int glfwButton, int action) { window.handleMouseButton(glfwButton, action, 0); }
    void clickAt(Pixel p) {
        moveTo(p);
        button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
        button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
    }
    void key(int glfwKey, int action) { window.handleKey(glfwKey, 0, action, 0); }
    void select(bool leftControlled) {
        left.controlled = leftControlled;
        right.controlled = !leftControlled;
    }
};

TEST_F(InputHandlersTest, LFlipsTheControlledViewsWireframeOnPressAndEveryRepeatButNotOnRelease) {
    for (const bool leftControlled : {true, false}) {
        SCOPED_TRACE(leftControlled ? "left camera controlled" : "right camera controlled");
        settings.view(TessSettings::left).wireframe = false;
        settings.view(TessSettings::right).wireframe = false;
        select(leftControlled);
        bool& flipped = leftControlled ? settings.view(TessSettings::left).wireframe : settings.view(TessSettings::right).wireframe;
        const bool& untouched = leftControlled ? settings.view(TessSettings::right).wireframe : settings.view(TessSettings::left).wireframe;

        key(GLFW_KEY_L, GLFW_PRESS);
        EXPECT_TRUE(flipped);
        key(GLFW_KEY_L, GLFW_REPEAT);
        EXPECT_FALSE(flipped);
        key(GLFW_KEY_L, GLFW_REPEAT);
        EXPECT_TRUE(flipped);
        key(GLFW_KEY_L, GLFW_RELEASE);
        EXPECT_TRUE(flipped);
        EXPECT_FALSE(untouched);
    }
}

TEST_F(InputHandlersTest, APressSelectsTheCameraOfTheViewUnderTheCursorWhileTheLeftButtonIsDown) {
    struct Case {
        const char* name;
        Pixel where;
        bool leftControlled, rightControlled;
    };
    const Case cases[] = {
        {"left view", inLeftView, true, false},
        {"right view", inRightView, false, true},
        {"window centre", windowCentre, false, false},
        {"edge between the views", betweenTheViews, false, false},
        {"panel", inPanel, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither flag set beforehand, so every write the handler makes shows.
        left.controlled = false;
        right.controlled = false;
        clickAt(c.where);
        EXPECT_EQ(left.controlled, c.leftControlled);
        EXPECT_EQ(right.controlled, c.rightControlled);
    }

    // The button is not examined, only whether the left one is held.
    select(true);
    moveTo(inRightView);
    button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS);
    EXPECT_TRUE(left.controlled) << "right button alone";
    button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE);
    moveTo(inPanel);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    moveTo(inRightView);
    button(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS);
    EXPECT_TRUE(right.controlled) << "middle button while the left is held";
    EXPECT_FALSE(left.controlled);
}

TEST_F(InputHandlersTest, AfterAClickInTheRightViewWMovesOnlyTheRightCameraWhileBothHoldIt) {
    clickAt(inRightView);
    key(GLFW_KEY_W, GLFW_PRESS);
    EXPECT_TRUE(left.moveForward);
    EXPECT_TRUE(right.moveForward);

    FrameTimerAccess::setElapsed(timer, 1e9);
    const glm::vec3 leftStart = left.position;
    const glm::vec3 rightStart = right.position;
    left.update();
    right.update();
    EXPECT_EQ(left.position, leftStart);
    EXPECT_NEAR(glm::length(right.position - rightStart), 3.0f, 1e-4f);

    key(GLFW_KEY_W, GLFW_RELEASE);
    EXPECT_FALSE(left.moveForward);
    EXPECT_FALSE(right.moveForward);
}

TEST_F(InputHandlersTest, ADragTurnsTheCameraOfTheViewUnderTheCursorOnly) {
    glm::vec3 leftFront = left.front;
    glm::vec3 rightFront = right.front;
    // Which cameras turned since the last call.
    auto turned = [&] {
        const std::array<bool, 2> result{left.front != leftFront, right.front != rightFront};
        leftFront = left.front;
        rightFront = right.front;
        return result;
    };
    using Turned = std::array<bool, 2>;

    moveTo(inLeftView);
    moveTo(furtherInLeftView);
    EXPECT_EQ(turned(), (Turned{false, false})) << "no button held";

    moveTo(inLeftView);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS); // selects the left camera
    moveTo(furtherInLeftView);
    EXPECT_EQ(turned(), (Turned{true, false})) << "within the left view";
    moveTo(betweenTheViews);
    EXPECT_EQ(turned(), (Turned{false, false})) << "onto the edge";
    moveTo(inRightView);
    // The drag does not look at which camera is controlled.
    EXPECT_EQ(turned(), (Turned{false, true})) << "into the right view";
    moveTo(furtherInRightView);
    EXPECT_EQ(turned(), (Turned{false, true})) << "within the right view";
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
    moveTo(inRightView);
    EXPECT_EQ(turned(), (Turned{false, false})) << "after the release";
}

TEST_F(InputHandlersTest, ADragOverThePanelTurnsNothingButOneEndingInAViewDoes) {
    const glm::vec3 leftFront = left.front;
    const glm::vec3 rightFront = right.front;
    select(false);
    moveTo(inPanel);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    moveTo(furtherInPanel);
    EXPECT_EQ(left.front, leftFront);
    EXPECT_EQ(right.front, rightFront);
    EXPECT_FALSE(left.controlled);
    EXPECT_TRUE(right.controlled);

    // It is where the cursor is now that counts, not where the drag began nor
    // which camera is controlled.
    moveTo(inLeftView);
    EXPECT_NE(left.front, leftFront);
    EXPECT_EQ(right.front, rightFront);
}

TEST_F(InputHandlersTest, WhileThePanelWantsTheMouseADragTurnsNothingButAClickStillSelects) {
    ImGui::CreateContext();
    ImGui::GetIO().WantCaptureMouse = true;
    const glm::vec3 leftFront = left.front;
    const glm::vec3 rightFront = right.front;
    select(false);
    moveTo(inLeftView);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    EXPECT_TRUE(left.controlled);
    EXPECT_FALSE(right.controlled);
    moveTo(furtherInLeftView);
    moveTo(inRightView);
    moveTo(furtherInRightView);
    EXPECT_EQ(left.front, leftFront);
    EXPECT_EQ(right.front, rightFront);

    ImGui::GetIO().WantCaptureMouse = false;
    moveTo(inRightView);
    EXPECT_NE(right.front, rightFront);
    ImGui::DestroyContext();
}

TEST_F(InputHandlersTest, AResizeGivesBothCamerasTheWindowAspectAndMovesTheViewports) {
    using Rect = std::array<int32_t, 4>;
    auto rectOf = [](const Viewport& v) { return Rect{v.x, v.y, v.width, v.height}; };
    window.resize(1000, 500);
    for (const Camera* camera : {&left, &right}) {
        EXPECT_EQ(camera->aspect, 2.0f);
        EXPECT_NEAR(camera->projection[0][0], 0.5f * camera->projection[1][1], 1e-6f);
    }
    EXPECT_EQ(rectOf(leftView), (Rect{0, 250, 500, 250}));
    EXPECT_EQ(rectOf(rightView), (Rect{500, 250, 500, 250}));
    EXPECT_EQ(rectOf(panel), (Rect{0, 0, 1000, 250}));
}

TEST_F(InputHandlersTest, UpAndDownChangeBothCamerasSpeedWhicheverIsControlled) {
    struct Case {
        int key;
        bool leftControlled;
        int repeats;
        float factor;
    };
    const Case cases[] = {
        {GLFW_KEY_UP, true, 0, 4.0f},
        {GLFW_KEY_UP, false, 0, 4.0f},
        {GLFW_KEY_DOWN, true, 0, 0.25f},
        {GLFW_KEY_DOWN, false, 1, 0.125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << (c.leftControlled ? " left" : " right") << " controlled");
        select(c.leftControlled);
        left.speed = 3e-9f;
        right.speed = 3e-9f;
        key(c.key, GLFW_PRESS);
        for (int i = 0; i < c.repeats; ++i) key(c.key, GLFW_REPEAT);
        key(c.key, GLFW_RELEASE);
        EXPECT_FLOAT_EQ(left.speed, 3e-9f * c.factor);
        EXPECT_FLOAT_EQ(right.speed, 3e-9f * c.factor);
    }
}

TEST_F(InputHandlersTest, ReleasingAButtonScrollingAndMinimizingChangeNothing) {
    EXPECT_FALSE(window.onButtonRelease);
    EXPECT_FALSE(window.onScroll);

    auto state = [&] {
        return std::make_tuple(left.controlled, right.controlled, left.front, right.front, left.aspect,
                               right.aspect, leftView.width, rightView.x, panel.height, settings.view(TessSettings::left).wireframe,
                               settings.view(TessSettings::right).wireframe, left.speed, right.speed);
    };
    moveTo(inRightView);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    const auto before = state();
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
    EXPECT_EQ(state(), before) << "release";
    window.handleScroll(0.0, 1.0);
    window.handleScroll(0.0, -3.0);
    EXPECT_EQ(state(), before) << "scroll";
    window.resize(0, 0);
    window.resize(640, 0);
    EXPECT_EQ(state(), before) << "minimize";
}

} // namespace
} // namespace quorvel
