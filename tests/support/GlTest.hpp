#pragma once

#include "window/Window.hpp"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace quorvel::test {

// Base fixture for tests that need a current OpenGL 4.4 core context with the
// application's debug output (a GL error inside a test throws). One small
// window is shared by every test of the process. When no context can be made
// the tests fail; they never skip.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    static Window& window();
};

// Empties every input slot of `window`, so that no handler outlives the
// cameras and scenes it refers to.
void emptyInputSlots(Window& window);

// Reads back `size` bytes of a buffer object through GL_COPY_READ_BUFFER.
std::vector<unsigned char> readBufferBytes(GLuint buffer, std::size_t size);

// The debug label of an object (glGetObjectLabel), `identifier` being
// GL_BUFFER, GL_TEXTURE and so on; empty when it has none.
std::string objectLabel(GLenum identifier, GLuint name);

// The names the driver hands out next for a buffer, a texture and a vertex
// array; with objectsLeftSince, the objects of those kinds made since then
// that still exist (what a test expects to have been deleted).
std::array<GLuint, 3> nextObjectNames();
int objectsLeftSince(const std::array<GLuint, 3>& before);

} // namespace quorvel::test
