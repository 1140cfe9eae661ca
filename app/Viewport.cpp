/*
 * Turns fractions of a window into a pixel rectangle, and tests points against those same
 * fractions.
 */
#include "app/Viewport.hpp"

namespace quorvel {

Viewport::Viewport(const Window& window, float leftFraction, float bottomFraction, float rightFraction,
                   float topFraction)
    : left(leftFraction), bottom(bottomFraction), right(rightFraction), top(topFraction) {
    resize(window);
}

void Viewport::resize(const Window& window) {
    const float w = static_cast<float>(window.width);
    const float h = static_cast<float>(window.height);
    // The float-to-integer conversion truncates toward zero.
    x = static_cast<int32_t>(w * left);
    y = static_cast<int32_t>(h * bottom);
    xEnd = static_cast<int32_t>(w * right);
    yEnd = static_cast<int32_t>(h * top);
    // Taken from the truncated ends, so neighbours sharing a fraction meet exactly: 1001 pixels
    // split at 0.5 give 500 and 501.
    width = xEnd - x;
    height = yEnd - y;
}

// Maps -1..1 to 0..1; strict comparisons leave a point on a shared edge in neither viewport.
bool Viewport::contains(float px, float py) const {
    const float u = (px + 1.0f) * 0.5f;
    const float v = (py + 1.0f) * 0.5f;
    return left < u && bottom < v && u < right && v < top;
}

} // namespace quorvel
