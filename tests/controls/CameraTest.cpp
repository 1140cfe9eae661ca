#include "window/Camera.hpp"

#include "FrameTimerAccess.hpp"
#include "TestWindow.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace glm {
// Readable failure messages for vectors.
inline std::ostream& operator<<(std::ostream& out, const vec3& v) {
    return out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}
} // namespace glm

namespace quorvel {
namespace {

// A box 4 units high and 4 deep centred on (1, 0, -1).
const glm::vec3 boxMin{-1.0f, -2.0f, -3.0f};
const glm::vec3 boxMax{3.0f, 2.0f, 1.0f};
const float tanHalfFov = std::tan(35.0f * 0.017453292f);

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
    EXPECT_LE(glm::length(actual - expected), tolerance) << actual << " vs " << expected;
}

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

class CameraTest : public ::testing::Test {
protected:
    FrameTimer timer;
    Camera camera{1.5f, boxMin, boxMax, timer, true};

    void elapse(double nanoseconds) { FrameTimerAccess::setElapsed(timer, nanoseconds); }
};

TEST_F(CameraTest, FocusPlacesTheEyeWhereTheBoxHeightFillsTheViewAndLooksAlongMinusZ) {
    expectNear(camera.target, {1.0f, 0.0f, -1.0f});
    // 4 / (2 tan 35 deg) from the box's front face at z = 1.
    expectNear(camera.position, {1.0f, 0.0f, 4.0f / (2.0f * tanHalfFov) + 2.0f - 1.0f});
    // Half a turn of 3.14 (not pi) to the right of +z.
    expectNear(camera.front, {std::sin(-3.14f), 0.0f, std::cos(-3.14f)}, 1e-6f);
    EXPECT_EQ(camera.up, glm::vec3(0.0f, 1.0f, 0.0f));

    // Framing again from a turned camera resets the position but turns once more.
    camera.focus(glm::vec3(0.0f), glm::vec3(2.0f));
    expectNear(camera.target, glm::vec3(1.0f));
    expectNear(camera.position, {1.0f, 1.0f, 2.0f / (2.0f * tanHalfFov) + 1.0f + 1.0f});
}

TEST_F(CameraTest, StartPoseShiftsAndTurnsLeftToLookAlongMinusX) {
    const glm::vec3 framed = camera.position;
    applyStartPose(camera);
    expectNear(camera.position, framed + glm::vec3(3.5f, 0.0f, -4.0f));
    // -3.14 from framing, then +1.57 about up.
    expectNear(camera.front, {std::sin(-1.57f), 0.0f, std::cos(-1.57f)}, 1e-6f);
}

TEST_F(CameraTest, StartPoseOffsetCountsInUnitsOfTheSceneFrame) {
    const glm::vec3 framed = camera.position;
    applyStartPose(camera, 128.0f);
    expectNear(camera.position, framed + glm::vec3(448.0f, 0.0f, -512.0f), 1e-3f);
}

// Each case frames a box and projects its eight corners with the camera's own
// matrices: all inside the view and between the planes, the box's centre in
// the middle, and the box neither tiny nor filling the view.
TEST(CameraFraming, TheFramedBoxIsWhollyInsideCentredAndNeitherTinyNorCut) {
    struct Case {
        const char* name;
        glm::vec3 min, max;
        float aspect;
    };
    const Case cases[] = {
        {"demo pawn", {-0.55f, -1.0f, -0.55f}, {0.55f, 0.98f, 0.55f}, 1366.0f / 768.0f},
        {"pawn x100 off the origin", {445.0f, 100.0f, -355.0f}, {555.0f, 298.0f, -245.0f}, 1366.0f / 768.0f},
        {"x0.01 off the origin", {2.9945f, 0.99f, 1.9945f}, {3.0055f, 1.0098f, 2.0055f}, 1366.0f / 768.0f},
        {"10,000 units", {-5000.0f, -2000.0f, 10000.0f}, {5000.0f, 3000.0f, 14000.0f}, 1366.0f / 768.0f},
        {"0.001 units", {-0.0005f, 0.0f, 0.0f}, {0.0005f, 0.0004f, 0.0003f}, 1366.0f / 768.0f},
        {"long along the view", {-135.0f, 0.0f, -20.0f}, {135.0f, 40.0f, 20.0f}, 1366.0f / 768.0f},
        {"flat", {-3.0f, 5.0f, -2.0f}, {3.0f, 5.0f, 2.0f}, 1366.0f / 768.0f},
        // A window narrower than tall: the horizontal angle is the narrower one.
        {"tall window", {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, 0.5f},
    };
    FrameTimer timer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera(c.aspect, glm::vec3(-1.0f), glm::vec3(1.0f), timer, true);
        camera.position = glm::vec3(7.0f, -3.0f, 2.0f);
        camera.turn(1.0f, 0.3f);
        camera.frame(c.min, c.max);
        camera.update();
        const glm::mat4 toClip = camera.projection * camera.view;

        glm::vec2 lowest(1e30f), highest(-1e30f);
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 p((corner & 1) ? c.max.x : c.min.x, (corner & 2) ? c.max.y : c.min.y,
                              (corner & 4) ? c.max.z : c.min.z);
            const glm::vec4 clip = toClip * glm::vec4(p, 1.0f);
            ASSERT_GT(clip.w, 0.0f) << "corner " << corner << " behind the eye";
            const glm::vec3 ndc = glm::vec3(clip) / clip.w;
            EXPECT_LT(std::abs(ndc.x), 1.0f) << "corner " << corner << " cut at the side";
            EXPECT_LT(std::abs(ndc.y), 1.0f) << "corner " << corner << " cut at the top or bottom";
            EXPECT_GT(ndc.z, -1.0f) << "corner " << corner << " before the near plane";
            EXPECT_LT(ndc.z, 1.0f) << "corner " << corner << " beyond the far plane";
            lowest = glm::min(lowest, glm::vec2(ndc));
            highest = glm::max(highest, glm::vec2(ndc));
        }
        const glm::vec4 centre = toClip * glm::vec4(0.5f * (c.min + c.max), 1.0f);
        EXPECT_NEAR(centre.x / centre.w, 0.0f, 1e-3f);
        EXPECT_NEAR(centre.y / centre.w, 0.0f, 1e-3f);
        // The larger of the box's width and height, as a fraction of the view's.
        const float extent = 0.5f * std::max(highest.x - lowest.x, highest.y - lowest.y);
        EXPECT_GT(extent, 0.25f) << "tiny";
        EXPECT_LT(extent, 0.98f) << "no margin";
        // Depth keeps its precision: the planes follow the box's size.
        EXPECT_GT(camera.nearPlane, 0.0f);
        EXPECT_LT(camera.farPlane / camera.nearPlane, 1.0e6f);
    }
}

TEST(CameraFraming, ABoxOfNoSizeIsSeenFromAUnitAwayAndKeepsTheSpeed) {
    FrameTimer timer;
    Camera camera(1.5f, glm::vec3(-1.0f), glm::vec3(1.0f), timer, true);
    const float speed = camera.speed;
    camera.frame(glm::vec3(4.0f, 5.0f, 6.0f), glm::vec3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(camera.speed, speed);
    expectNear(camera.target, {4.0f, 5.0f, 6.0f});
    EXPECT_NEAR(glm::length(camera.position - camera.target), framingMargin / std::sin(35.0f * 0.017453292f),
                1e-4f);
}

TEST_F(CameraTest, SetAspectRebuildsThePerspectiveProjection) {
    camera.setAspect(2.0f);
    EXPECT_EQ(camera.aspect, 2.0f);
    const glm::mat4& p = camera.projection;
    EXPECT_NEAR(p[1][1], 1.0f / tanHalfFov, 1e-5f);
    EXPECT_NEAR(p[0][0], 0.5f * p[1][1], 1e-6f);
    EXPECT_NEAR(p[2][2], -(1000.0f + 0.01f) / (1000.0f - 0.01f), 1e-6f);
    EXPECT_NEAR(p[3][2], -(2.0f * 1000.0f * 0.01f) / (1000.0f - 0.01f), 1e-6f);
    EXPECT_EQ(p[2][3], -1.0f);
    EXPECT_EQ(p[3][3], 0.0f);
    EXPECT_EQ(p[0][1], 0.0f);
    EXPECT_EQ(p[2][0], 0.0f);

    // The constructor's ratio was used before.
    const Camera other(1.5f, boxMin, boxMax, timer, false);
    EXPECT_NEAR(other.projection[0][0] * 1.5f, other.projection[1][1], 1e-5f);
}

TEST_F(CameraTest, RotateTurnsRightForPositiveDxAndUpForPositiveDyWithoutLimit) {
    camera.front = {0.0f, 0.0f, -1.0f};
    camera.sensitivity = 1.0f;
    camera.rotate(0.5f, 0.0f);
    // Right of -z is +x.
    expectNear(camera.front, {std::sin(0.5f), 0.0f, -std::cos(0.5f)});

    camera.front = {0.0f, 0.0f, -1.0f};
    camera.sensitivity = 0.5f;
    camera.rotate(0.0f, 2.0f); // 1 radian up
    expectNear(camera.front, {0.0f, std::sin(1.0f), -std::cos(1.0f)});
    camera.rotate(0.0f, 2.0f); // past straight up: pitch is not clamped
    expectNear(camera.front, {0.0f, std::sin(2.0f), -std::cos(2.0f)});
    EXPECT_NEAR(glm::length(camera.front), 1.0f, 1e-5f);
}

TEST_F(CameraTest, TurnGivesTheSameDirectionWhateverTheSensitivity) {
    camera.front = {0.0f, 0.0f, -1.0f};
    camera.turn(0.7f, 0.3f);
    const glm::vec3 expected = camera.front;
    for (const float sensitivity : {0.1f, 0.8f, 3.0f}) {
        SCOPED_TRACE(sensitivity);
        camera.front = {0.0f, 0.0f, -1.0f};
        camera.sensitivity = sensitivity;
        camera.turn(0.7f, 0.3f);
        expectNear(camera.front, expected);
    }
    // A positive yaw turns right like a drag to the right (toward +x from -z),
    // then 0.3 up.
    EXPECT_NEAR(expected.x, std::sin(0.7f) * std::cos(0.3f), 1e-5f);
    EXPECT_NEAR(expected.y, std::sin(0.3f), 1e-5f);
}

TEST_F(CameraTest, SetKeyRecordsTheHeldMovementKeys) {
    struct Case {
        Window::Key key;
        bool Camera::*flag;
    };
    const Case cases[] = {
        {Window::Key::A, &Camera::moveLeft},     {Window::Key::D, &Camera::moveRight},
        {Window::Key::E, &Camera::moveUp},       {Window::Key::Q, &Camera::moveDown},
        {Window::Key::S, &Camera::moveBackward}, {Window::Key::W, &Camera::moveForward},
        {Window::Key::LeftShift, &Camera::fast},
    };
    auto heldCount = [&] {
        int n = 0;
        for (const Case& c : cases) n += (camera.*c.flag) ? 1 : 0;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        camera.setKey(c.key, true);
        EXPECT_TRUE(camera.*c.flag);
        EXPECT_EQ(heldCount(), 1); // no other flag follows this key
        camera.setKey(c.key, false);
        EXPECT_FALSE(camera.*c.flag);
    }
    camera.setKey(Window::Key::L, true);
    camera.setKey(static_cast<Window::Key>(32), true); // space
    EXPECT_EQ(heldCount(), 0);
    EXPECT_EQ(camera.speed, 3e-9f);
}

// What keeps the viewer drawing: a held movement key, and for the controlled
// camera the movement itself. Shift, L or the speed keys alone move nothing.
TEST_F(CameraTest, AHeldMovementKeyMovesOnlyTheControlledCamera) {
    struct Case {
        Window::Key key;
        bool held;
    };
    const Case cases[] = {
        {Window::Key::W, true},          {Window::Key::A, true},  {Window::Key::S, true},
        {Window::Key::D, true},          {Window::Key::Q, true},  {Window::Key::E, true},
        {Window::Key::LeftShift, false}, {Window::Key::L, false}, {Window::Key::Up, false},
    };
    for (const Case& c : cases) {
        for (const bool controlled : {true, false}) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(c.key) << (controlled ? " controlled" : ""));
            Camera other(1.0f, boxMin, boxMax, timer, controlled);
            EXPECT_FALSE(other.movementKeyHeld());
            EXPECT_FALSE(other.moving());
            other.setKey(c.key, true);
            EXPECT_EQ(other.movementKeyHeld(), c.held);
            EXPECT_EQ(other.moving(), c.held && controlled);
            other.setKey(c.key, false);
            EXPECT_FALSE(other.movementKeyHeld());
        }
    }
}

TEST_F(CameraTest, UpAndDownChangeTheSpeedOnPressAndOnRelease) {
    struct Case {
        Window::Key key;
        int repeats; // auto-repeats between press and release
        float factor;
    };
    for (const Case& c : {Case{Window::Key::Up, 0, 4.0f}, Case{Window::Key::Down, 0, 0.25f},
                          Case{Window::Key::Up, 2, 16.0f}, Case{Window::Key::Down, 1, 0.125f}}) {
        SCOPED_TRACE(static_cast<int>(c.key));
        camera.speed = 3e-9f;
        camera.setKey(c.key, true);
        for (int i = 0; i < c.repeats; ++i) camera.setKey(c.key, true);
        camera.setKey(c.key, false);
        EXPECT_FLOAT_EQ(camera.speed, 3e-9f * c.factor);
    }
}

TEST_F(CameraTest, OneSecondOfHeldKeysMovesThreeUnitsPerSecondAlongTheirAxes) {
    // Pitched up so that W and S visibly follow `front` and Q and E follow `up`.
    const glm::vec3 front{0.0f, 0.6f, -0.8f};
    const glm::vec3 right{1.0f, 0.0f, 0.0f}; // normalize(front x up)
    const glm::vec3 up{0.0f, 1.0f, 0.0f};
    struct Case {
        const char* name;
        std::initializer_list<Window::Key> keys;
        glm::vec3 displacement;
    };
    const Case cases[] = {
        {"W", {Window::Key::W}, 3.0f * front},
        {"W with Left Shift", {Window::Key::W, Window::Key::LeftShift}, 30.0f * front},
        {"S", {Window::Key::S}, -3.0f * front},
        {"A", {Window::Key::A}, -3.0f * right},
        {"D", {Window::Key::D}, 3.0f * right},
        {"Q", {Window::Key::Q}, -3.0f * up},
        {"E", {Window::Key::E}, 3.0f * up},
        {"W and S cancel", {Window::Key::W, Window::Key::S}, glm::vec3(0.0f)},
        {"A and D cancel", {Window::Key::A, Window::Key::D}, glm::vec3(0.0f)},
        {"W and D", {Window::Key::W, Window::Key::D}, 3.0f * (front + right)},
    };
    elapse(1e9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera moving(1.0f, boxMin, boxMax, timer, true);
        moving.front = front;
        const glm::vec3 start = moving.position;
        for (const Window::Key key : c.keys) moving.setKey(key, true);
        moving.update();
        expectNear(moving.position - start, c.displacement, 1e-4f);
    }
}

TEST_F(CameraTest, OnlyTheControlledCameraMovesButEveryUpdateRebuildsTheView) {
    elapse(1e9);
    camera.controlled = false;
    camera.setKey(Window::Key::W, true);
    const glm::vec3 start = camera.position;
    camera.update();
    EXPECT_EQ(camera.position, start);
    // The view looks from the position along `front`: a point ahead lands on -z.
    const glm::vec4 ahead = camera.view * glm::vec4(camera.position + 2.0f * camera.front, 1.0f);
    expectNear(glm::vec3(ahead), {0.0f, 0.0f, -2.0f});

    // Becoming controlled while W is held starts the movement at once.
    camera.controlled = true;
    camera.update();
    expectNear(camera.position - start, 3.0f * camera.front, 1e-4f);
}

TEST_F(CameraTest, TheFirstUpdateSeesNoElapsedTimeAndMovesNothing) {
    camera.setKey(Window::Key::W, true);
    camera.setKey(Window::Key::LeftShift, true);
    const glm::vec3 start = camera.position;
    camera.update();
    EXPECT_EQ(camera.position, start);
    EXPECT_EQ(camera.view, glm::lookAt(start, start + camera.front, camera.up));
}

// Pitching onto `up` would leave the right vector (front x up) undefined: the
// camera skips such a pitch, and a `front` set parallel to `up` from outside
// keeps the last defined right vector for strafing and for the view.
TEST_F(CameraTest, FrontParallelToUpNeverProducesNaN) {
    camera.front = {0.0f, 0.0f, -1.0f};
    camera.sensitivity = 1.0f;
    camera.rotate(0.0f, 1.5707964f); // exactly a quarter turn up
    expectNear(camera.front, {0.0f, 0.0f, -1.0f});

    camera.update(); // right vector is +x from here on
    camera.front = camera.up;
    elapse(1e9);
    const glm::vec3 start = camera.position;
    camera.setKey(Window::Key::D, true);
    camera.update();
    expectNear(camera.position - start, {3.0f, 0.0f, 0.0f}, 1e-4f);
    EXPECT_TRUE(finite(camera.view));
    const glm::vec4 ahead = camera.view * glm::vec4(camera.position + camera.up, 1.0f);
    expectNear(glm::vec3(ahead), {0.0f, 0.0f, -1.0f});
    expectNear(camera.rightVector(), {1.0f, 0.0f, 0.0f});

    // Yaw cannot move a vertical front; a pitch down about the kept right
    // vector brings it back toward -z.
    camera.rotate(0.3f, -0.5f);
    EXPECT_TRUE(finite(camera.front));
    expectNear(camera.front, {0.0f, std::cos(0.5f), -std::sin(0.5f)});

    camera.front = -camera.up;
    camera.rotate(0.2f, 0.0f);
    camera.update();
    EXPECT_TRUE(finite(camera.front));
    EXPECT_TRUE(finite(camera.position));
    EXPECT_TRUE(finite(camera.view));
}

// The scene's constructor: the window's size as a float ratio, the model's box.
TEST(CameraFromWindowAndBounds, TakesTheWindowsAspectRatioAndFramesTheBox) {
    const Window& window = test::freshTestWindow(); // 401 x 201, also makes the context current
    FrameTimer timer;
    const Camera camera(window, boxMin, boxMax, timer, false);
    const Camera reference(401.0f / 201.0f, boxMin, boxMax, timer, false);
    EXPECT_EQ(camera.aspect, 401.0f / 201.0f);
    EXPECT_EQ(camera.projection, reference.projection);
    EXPECT_EQ(camera.position, reference.position);
    EXPECT_EQ(camera.front, reference.front);
    EXPECT_FALSE(camera.controlled);
}

} // namespace
} // namespace quorvel
