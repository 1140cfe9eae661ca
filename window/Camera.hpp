#pragma once

#include "shaders/SceneFrame.hpp"
#include "shaders/Transformations.hpp"
#include "window/FrameTimer.hpp"
#include "window/Window.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace quorvel {

// Free-flying first-person camera of one view: a position, a unit viewing
// direction (`front`) and a fixed world up vector. Keys move it along `front`,
// the right vector and `up`, scaled by the last frame time; mouse drags turn
// `front` by yaw about `up` and pitch about the right vector. The right vector
// is normalize(front x up).
class Camera {
public:
    // Aspect ratio = window width / height; frames the bounding box.
    Camera(const Window& window, const glm::vec3& boundsMin, const glm::vec3& boundsMax, const FrameTimer& timer,
           bool controlled);
    // Same, with the aspect ratio and the bounding box given directly.
    Camera(float aspect, const glm::vec3& boundsMin, const glm::vec3& boundsMax, const FrameTimer& timer,
           bool controlled);

    // Stores the ratio and rebuilds `projection`.
    void setAspect(float newAspect);
    // Near and far planes for a model whose scene frame has this unit (0.01
    // and 1000 units of it), and rebuilds `projection`.
    void fitPlanesTo(float unit);
    // Places the camera on the +z side of the box, at the distance at which the
    // box's height fills the vertical field of view (measured from the box's
    // front face), and turns it to look along -z.
    void focus(const glm::vec3& boundsMin, const glm::vec3& boundsMax);
    // Turns `front` by a mouse movement in normalized window coordinates:
    // dx > 0 turns right, dy > 0 tilts up, each by `sensitivity` radians per unit.
    // A pitch that would leave `front` parallel to `up` is skipped, so the
    // right vector stays defined.
    void rotate(float dx, float dy);
    // Turns by angles in radians, whatever `sensitivity` is.
    void turn(float yaw, float pitch);
    // Records a movement key's held state; Up doubles and Down halves `speed`
    // on every call, pressed or released.
    void setKey(Window::Key key, bool pressed);
    // Moves the controlled camera by the held keys over the last frame time,
    // then rebuilds `view` (for every camera).
    void update();

    // A movement key (W, A, S, D, Q, E) is held.
    bool movementKeyHeld() const;
    // update() moves the camera: it is controlled and a movement key is held.
    bool moving() const { return controlled && movementKeyHeld(); }

    // Takes another camera's pose (position, direction, up vector, view
    // matrix); its own projection, speed and keys stay.
    void copyPose(const Camera& other);
    // Looks at the box's centre from the direction of the start pose, from
    // the distance at which the box's bounding sphere fits the field of view
    // (the narrower of its vertical and horizontal angles) with a small
    // margin, or closer, as long as every corner of the box stays within
    // `framingFill` of the view; fits the near and far planes to the box's scene frame
    // and sets the speed so that one second of movement covers half the box's
    // diagonal. The view matrix follows with the next update().
    void frame(const glm::vec3& boundsMin, const glm::vec3& boundsMax);

    // normalize(front x up), or the last well-defined right vector while
    // `front` is parallel to `up`.
    glm::vec3 rightVector() const;

    Transformations transformations; // staging record for this camera's view upload
    glm::mat4 projection{1.0f};
    glm::mat4 view{1.0f};
    glm::vec3 target{0.0f};
    glm::vec3 position{0.0f};
    glm::vec3 front{0.0f, 0.0f, 1.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    float speed = 3e-9f; // world units per nanosecond
    float nearPlane = 0.01f;
    float farPlane = 1000.0f;
    float aspect = 1.0f;
    float sensitivity = 0.8f; // radians per normalized-coordinate unit
    float fov = 70.0f;        // vertical, degrees
    bool controlled = false;
    bool moveLeft = false;
    bool moveRight = false;
    bool moveForward = false;
    bool moveBackward = false;
    bool moveDown = false;
    bool moveUp = false;
    bool fast = false;

private:
    const FrameTimer& timer;
    // Right vector of the last `front` that was not parallel to `up`; the
    // fallback while it is.
    glm::vec3 lastRight{-1.0f, 0.0f, 0.0f};
};

// Start pose of both scene cameras after focusing the first model: shifted by
// (3.5, 0, -4) units of the model's scene frame and turned a quarter turn to
// the left, so they look along -x.
void applyStartPose(Camera& camera, float unit = 1.0f);

// The bounding sphere's radius over its distance from the eye at which
// Camera::frame places it: 5 % inside the edge of the field of view.
inline constexpr float framingMargin = 1.05f;
// The part of the view's half-width and half-height a framed box's corners
// may reach.
inline constexpr float framingFill = 0.85f;

} // namespace quorvel
