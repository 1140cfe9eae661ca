#include "support/Desktop.hpp"

#include <stb_image.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quorvel::test {

std::string shell(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
    const int status = pclose(pipe.release());
    if (status != 0) throw std::runtime_error("command failed (" + std::to_string(status) + "): " + command);
    return out;
}

namespace {
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}
} // namespace

std::optional<std::string> findWindow(const std::string& title, RunningProcess& process,
                                      std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        if (!process.running()) return std::nullopt;
        try {
            const std::string ids = shell("xdotool search --all --pid " + std::to_string(process.processId()) +
                                          " --name '^" + title + "$' 2>/dev/null");
            std::istringstream lines(ids);
            std::string id;
            if (std::getline(lines, id) && !id.empty()) return id;
        } catch (const std::runtime_error&) {
            // not there yet
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

Geometry windowGeometry(const std::string& windowId) {
    const std::string text = shell("xdotool getwindowgeometry --shell " + windowId);
    Geometry g;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        if (key == "Y") g.y = value;
        if (key == "WIDTH") g.width = value;
        if (key == "HEIGHT") g.height = value;
    }
    return g;
}

std::string windowName(const std::string& windowId) { return trimmed(shell("xdotool getwindowname " + windowId)); }

Image screenshot(const std::string& windowId, const std::filesystem::path& savedAs) {
    const std::filesystem::path file =
        savedAs.empty() ? std::filesystem::temp_directory_path() / ("shot-" + windowId + ".png") : savedAs;
    // ImageMagick's import can wait forever on a window that went away
    // while it was being read; give it a bound.
    shell("timeout 30 import -window " + windowId + " png24:" + file.string());
    int w = 0, h = 0, n = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(file.c_str(), &w, &h, &n, 3), stbi_image_free);
    if (!pixels) throw std::runtime_error("cannot read screenshot " + file.string());
    Image image;
    image.width = w;
    image.height = h;
    image.channels = 3;
    image.bottomUp = false;
    image.pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * h * 3);
    if (savedAs.empty()) std::filesystem::remove(file);
    return image;
}

void mouseMove(const std::string& windowId, int x, int y) {
    shell("xdotool mousemove --window " + windowId + " " + std::to_string(x) + " " + std::to_string(y));
}

void click(const std::string& windowId, int x, int y) {
    mouseMove(windowId, x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    shell("xdotool mousedown 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    shell("xdotool mouseup 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void keyDown(const std::string& key) { shell("xdotool keydown " + key); }
void keyUp(const std::string& key) { shell("xdotool keyup " + key); }
void keyTap(const std::string& key) {
    keyDown(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    keyUp(key);
}

void resizeWindow(const std::string& windowId, int width, int height) {
    shell("xdotool windowsize " + windowId + " " + std::to_string(width) + " " + std::to_string(height));
}

double differingFraction(const Image& a, int ax, int ay, const Image& b, int bx, int by, int w, int h,
                         int tolerance) {
    std::size_t differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = a.at(ax + x, ay + y);
            const uint8_t* q = b.at(bx + x, by + y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(q[c])) > tolerance) {
                    ++differing;
                    break;
                }
        }
    return w > 0 && h > 0 ? double(differing) / (double(w) * h) : 0.0;
}

double fractionUnlike(const Image& image, int x0, int y0, int x1, int y1, int refX, int refY, int tolerance) {
    const uint8_t* ref = image.at(refX, refY);
    std::size_t differing = 0, total = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = image.at(x, y);
            ++total;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(ref[c])) > tolerance) {
                    ++differing;
                    break;
                }
        }
    return total ? double(differing) / double(total) : 0.0;
}

} // namespace quorvel::test
