#pragma once

#include "window/Window.hpp"

namespace quorvel::test {

// The one window of this test process, created on first use at 401 x 201 and
// destroyed after the last test. Creating and destroying a window per test
// closes the display connection each time, and under Xvfb the next connection
// can race with the server's reset; sharing one window avoids that.
Window& testWindow();

// The shared window with every input slot empty, the size set back to
// 401 x 201, no button held and the cursor at the bottom-left pixel.
Window& freshTestWindow();

} // namespace quorvel::test
