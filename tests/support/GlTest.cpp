#include "support/GlTest.hpp"

#include "gpu/GlName.hpp"

#include <memory>
#include <stdexcept>
#include <string>

namespace quorvel::test {

namespace {
std::unique_ptr<Window> sharedWindow;
std::string creationError;
bool creationTried = false;

// Destroys the shared window after the last test, while the process is still
// in a state where Mesa can clean up.
class SharedWindowEnvironment : public ::testing::Environment {
public:
    void TearDown() override { sharedWindow.reset(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SharedWindowEnvironment);
} // namespace

void GlTest::SetUp() {
    if (!creationTried) {
        creationTried = true;
        try {
            WindowSettings settings;
            settings.width = 256;
            settings.height = 256;
            settings.stencilBits = 8; // lets stencil state read back unclamped
            settings.title = "Marrowlight tests";
            sharedWindow = std::make_unique<Window>(settings);
        } catch (const std::exception& error) {
            creationError = error.what();
        }
    }
    ASSERT_TRUE(sharedWindow) << "no OpenGL 4.4 core context could be made: " << creationError;
}

Window& GlTest::window() {
    if (!sharedWindow) throw std::runtime_error("no OpenGL context");
    return *sharedWindow;
}

void emptyInputSlots(Window& window) {
    window.onKeyPress = nullptr;
    window.onKeyRelease = nullptr;
    window.onButtonPress = nullptr;
    window.onButtonRelease = nullptr;
    window.onMouseMove = nullptr;
    window.onScroll = nullptr;
    window.onResize = nullptr;
    window.onDrop = nullptr;
}

std::vector<unsigned char> readBufferBytes(GLuint buffer, std::size_t size) {
    std::vector<unsigned char> bytes(size);
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(size), bytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return bytes;
}

std::string objectLabel(GLenum identifier, GLuint name) {
    GLsizei length = 0;
    glGetObjectLabel(identifier, name, 0, &length, nullptr);
    std::string label(static_cast<std::size_t>(length) + 1, '\0');
    glGetObjectLabel(identifier, name, static_cast<GLsizei>(label.size()), &length, label.data());
    label.resize(static_cast<std::size_t>(length));
    return label;
}

std::array<GLuint, 3> nextObjectNames() {
    // Made and deleted again at the end of the statement.
    return {GlName<GlKind::Buffer>::create().id(), GlName<GlKind::Texture>::create(GL_TEXTURE_2D).id(),
            GlName<GlKind::VertexArray>::create().id()};
}

int objectsLeftSince(const std::array<GLuint, 3>& before) {
    const std::array<GLuint, 3> after = nextObjectNames();
    int alive = 0;
    for (GLuint n = before[0]; n < after[0]; ++n) alive += glIsBuffer(n) == GL_TRUE;
    for (GLuint n = before[1]; n < after[1]; ++n) alive += glIsTexture(n) == GL_TRUE;
    for (GLuint n = before[2]; n < after[2]; ++n) alive += glIsVertexArray(n) == GL_TRUE;
    return alive;
}

} // namespace quorvel::test
