#include "window/Camera.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

constexpr float degreesToRadians = 0.017453292f;

// normalize(f x up) into `right`; false (and `right` untouched) when f is
// parallel to up, where that vector is undefined.
bool rightOf(const glm::vec3& f, const glm::vec3& up, glm::vec3& right) {
    const glm::vec3 c = glm::cross(f, up);
    const float len = glm::length(c);
    if (!(len > 1e-6f * glm::length(f) * glm::length(up))) return false;
    right = c / len;
    return true;
}

// Right-handed axis-angle rotation of a direction.
glm::vec3 rotated(const glm::vec3& v, float angle, const glm::vec3& axis) {
    return glm::vec3(glm::rotate(glm::mat4(1.0f), angle, axis) * glm::vec4(v, 0.0f));
}

float aspectOf(const Window& window) {
    return static_cast<float>(window.width) / static_cast<float>(window.height);
}

} // namespace

Camera::Camera(const Window& window, const glm::vec3& boundsMin, const glm::vec3& boundsMax,
               const FrameTimer& frameTimer, bool isControlled)
    : Camera(aspectOf(window), boundsMin, boundsMax, frameTimer, isControlled) {}

Camera::Camera(float initialAspect, const glm::vec3& boundsMin, const glm::vec3& boundsMax,
               const FrameTimer& frameTimer, bool isControlled)
    : controlled(isControlled), timer(frameTimer) {
    setAspect(initialAspect);
    focus(boundsMin, boundsMax);
}

void Camera::setAspect(float newAspect) {
    aspect = newAspect;
    projection = glm::perspective(fov * degreesToRadians, aspect, nearPlane, farPlane);
}

void Camera::fitPlanesTo(float unit) {
    nearPlane = 0.01f * unit;
    farPlane = 1000.0f * unit;
    setAspect(aspect);
}

void Camera::focus(const glm::vec3& boundsMin, const glm::vec3& boundsMax) {
    target = (boundsMin + boundsMax) * 0.5f;
    const float t = std::tan(fov * degreesToRadians * 0.5f);
    position = glm::vec3(target.x, target.y,
                         (boundsMax.y - boundsMin.y) / (2.0f * t) + (boundsMax.z - boundsMin.z) * 0.5f + target.z);
    // Half a turn (3.14, slightly less than pi) so the camera faces -z.
    turn(3.14f, 0.0f);
}

void Camera::rotate(float dx, float dy) {
    front = rotated(front, -dx * sensitivity, up);

    glm::vec3 right = lastRight;
    if (rightOf(front, up, right)) lastRight = right;

    const float pitch = dy * sensitivity;
    if (pitch == 0.0f) return;
    const glm::vec3 pitched = rotated(front, pitch, right);
    glm::vec3 pitchedRight;
    // Landing exactly on `up` or `-up` would leave the right vector undefined
    // from then on: keep the yawed direction instead.
    if (!rightOf(pitched, up, pitchedRight)) return;
    front = pitched;
}

void Camera::turn(float yaw, float pitch) { rotate(yaw / sensitivity, pitch / sensitivity); }

void Camera::setKey(Window::Key key, bool pressed) {
    switch (key) {
    case Window::Key::A: moveLeft = pressed; break;
    case Window::Key::D: moveRight = pressed; break;
    case Window::Key::E: moveUp = pressed; break;
    case Window::Key::Q: moveDown = pressed; break;
    case Window::Key::S: moveBackward = pressed; break;
    case Window::Key::W: moveForward = pressed; break;
    case Window::Key::Down: speed *= 0.5f; break;
    case Window::Key::Up: speed *= 2.0f; break;
    case Window::Key::LeftShift: fast = pressed; break;
    default: break;
    }
}

bool Camera::movementKeyHeld() const {
    return moveLeft || moveRight || moveForward || moveBackward || moveDown || moveUp;
}

glm::vec3 Camera::rightVector() const {
    glm::vec3 right = lastRight;
    rightOf(front, up, right);
    return right;
}

void Camera::update() {
    const float elapsed = static_cast<float>(timer.getElapsed());
    glm::vec3 right = lastRight;
    const bool rightDefined = rightOf(front, up, right);
    if (rightDefined) lastRight = right;

    if (controlled) {
        float v = elapsed * speed;
        if (fast) v *= 10.0f;
        if (moveForward) position += front * v;
        if (moveBackward) position -= front * v;
        if (moveLeft) position -= right * v;
        if (moveRight) position += right * v;
        if (moveDown) position -= up * v;
        if (moveUp) position += up * v;
    }

    // While looking straight along `up` the look-at basis would be undefined;
    // an up hint perpendicular to `front` keeps the last right vector instead.
    const glm::vec3 upHint = rightDefined ? up : glm::cross(right, front);
    view = glm::lookAt(position, position + front, upHint);
}

void Camera::copyPose(const Camera& other) {
    position = other.position;
    front = other.front;
    up = other.up;
    target = other.target;
    lastRight = other.lastRight;
    view = other.view;
}

void Camera::frame(const glm::vec3& boundsMin, const glm::vec3& boundsMax) {
    // The start pose's direction: a new camera's, turned as focus() and
    // applyStartPose() turn it.
    front = glm::vec3(0.0f, 0.0f, 1.0f);
    up = glm::vec3(0.0f, 1.0f, 0.0f);
    lastRight = glm::vec3(-1.0f, 0.0f, 0.0f);
    turn(3.14f, 0.0f);
    turn(-1.57f, 0.0f);

    const SceneFrame sceneFrame = sceneFrameOf(boundsMin, boundsMax);
    const glm::vec3 centre = 0.5f * boundsMin + 0.5f * boundsMax;
    float radius = 0.5f * glm::length(boundsMax - boundsMin);
    // A single point (or a box too large to measure) is seen from a unit away.
    const bool sized = radius > 0.0f && std::isfinite(radius);
    if (!sized) radius = sceneFrame.unit;
    if (std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z)) target = centre;

    const float tanVertical = std::tan(0.5f * fov * degreesToRadians);
    const float tanHorizontal = tanVertical * aspect;
    // The bounding sphere fits the narrower of the two angles with a margin...
    const float halfAngle = std::atan(std::min(tanVertical, tanHorizontal));
    float distance = framingMargin * radius / std::sin(halfAngle);
    // ...and closer in, the box's corners still fit: a box longer along the
    // view than across it would otherwise look small behind its sphere.
    const glm::vec3 right = rightVector();
    const glm::vec3 upward = glm::cross(right, front);
    const glm::vec3 half = 0.5f * (boundsMax - boundsMin);
    float boxDistance = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 offset((corner & 1) ? half.x : -half.x, (corner & 2) ? half.y : -half.y,
                               (corner & 4) ? half.z : -half.z);
        const float depth = glm::dot(offset, front);
        boxDistance = std::max({boxDistance, std::abs(glm::dot(offset, right)) / (framingFill * tanHorizontal) - depth,
                                std::abs(glm::dot(offset, upward)) / (framingFill * tanVertical) - depth,
                                0.1f * radius - depth});
    }
    if (sized && std::isfinite(boxDistance)) distance = std::min(distance, boxDistance);
    position = target - front * distance;
    fitPlanesTo(sceneFrame.unit);

    // Speed is in world units per nanosecond, half the box's diagonal a
    // second; a box of no size keeps the old speed.
    if (sized) speed = radius * 1e-9f;
}

void applyStartPose(Camera& camera, float unit) {
    camera.position += glm::vec3(3.5f, 0.0f, -4.0f) * unit;
    camera.turn(-1.57f, 0.0f);
}

} // namespace quorvel
