#pragma once

// Drives real X11 windows the way a user does, through xdotool and
// ImageMagick, for end-to-end tests of the executable.

#include "support/Pictures.hpp"
#include "support/Process.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

// RGB, rows from the top.
using Image = Picture;

// Runs a shell command and returns its standard output; throws on failure.
std::string shell(const std::string& command);

// Waits for a window of `process` with exactly this title; returns its X id.
// Gives up (returning nothing) after the timeout or as soon as the process
// has ended, whose status and output `process.wait` then returns.
std::optional<std::string> findWindow(const std::string& title, RunningProcess& process,
                                      std::chrono::milliseconds timeout);

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry windowGeometry(const std::string& windowId);
std::string windowName(const std::string& windowId);

// Captures the window's client area (kept as a file only when `savedAs` is given).
Image screenshot(const std::string& windowId, const std::filesystem::path& savedAs = {});

// Pointer and keyboard, with coordinates relative to the window's top-left corner.
void mouseMove(const std::string& windowId, int x, int y);
void click(const std::string& windowId, int x, int y);
void keyDown(const std::string& key);
void keyUp(const std::string& key);
void keyTap(const std::string& key);
void resizeWindow(const std::string& windowId, int width, int height);

// Fraction of pixels in a w × h rectangle of `a` at (ax, ay) that differ from
// the rectangle of `b` at (bx, by) by more than `tolerance` in any channel.
double differingFraction(const Image& a, int ax, int ay, const Image& b, int bx, int by, int w, int h,
                         int tolerance = 8);
// Fraction of pixels in a rectangle that differ from the colour at (refX, refY).
double fractionUnlike(const Image& image, int x0, int y0, int x1, int y1, int refX, int refY, int tolerance = 12);

} // namespace quorvel::test
