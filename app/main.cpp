#include "app/Shell.hpp"

#include <glad/gl.h>

#include <exception>
#include <iostream>

int main() {
    try {
        const quorvel::WindowSettings settings = quorvel::applicationWindowSettings();
        quorvel::Window window(settings);
        glClearColor(0.6f, 0.9f, 1.0f, 0.0f);
        quorvel::runFrameLoop(window, {}, {});
    } catch (const std::exception& error) {
        // Everything in the scope above has been released by now, the window last.
        std::cerr << "ERR: " << error.what() << '\n';
        std::cin.get();
        return 1;
    }
    return 0;
}
