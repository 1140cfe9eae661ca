// Helpers for model tests on a real OpenGL context.
#pragma once

#include "model_loading/ImportOptions.hpp"
#include "model_loading/Model.hpp"

#include "ModelTestSupport.hpp"
#include "support/GlTest.hpp"

#include <string>

namespace quorvel::test {

// A model imported with its console output captured.
struct LoadedModel {
    Model model;
    std::string out;
    std::string err;
};
LoadedModel loadCaptured(const std::string& path, bool triangulate, const ImportOptions& options = {});

// Writes a width x height PNG with `channels` channels (every byte `value`).
void writePng(const std::filesystem::path& path, int width, int height, int channels, unsigned char value = 200);

// Texture name bound to GL_TEXTURE_2D on `unit` (leaves that unit active).
GLuint boundTexture2D(GLuint unit);
GLuint uniformBufferAt(GLuint bindingPoint);
GLint integerState(GLenum name);

// Fixture: a GL context and a temporary folder for the files of one test.
class ModelGlTest : public GlTest {
protected:
    TempDir dir;
};

} // namespace quorvel::test
