/*
 * Wraps an import, a PNG writer and a few GL state reads for the model tests. An import runs with
 * the console redirected, and the captured text travels with the model. The state reads need a
 * current context and return what is bound at that moment.
 */
#include "ModelGlSupport.hpp"

#include "model_loading/ObjImport.hpp"

#include <stb_image_write.h>

#include <stdexcept>
#include <vector>

namespace quorvel::test {

LoadedModel loadCaptured(const std::string& path, bool triangulate, const ImportOptions& options) {
    OutputCapture capture;
    Model model = loadObjModel(path, triangulate, options, console());
    // The capture is finished before its text is read.
    capture.finish();
    return {std::move(model), capture.out(), capture.err()};
}

void writePng(const std::filesystem::path& path, int width, int height, int channels, unsigned char value) {
    const std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * channels), value);
    // Rows are tightly packed, hence the stride of width * channels.
    if (stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels) == 0)
        throw std::runtime_error("cannot write " + path.string());
}

GLuint boundTexture2D(GLuint unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return static_cast<GLuint>(name);
}

GLuint uniformBufferAt(GLuint bindingPoint) {
    GLint name = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, bindingPoint, &name);
    return static_cast<GLuint>(name);
}

GLint integerState(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace quorvel::test
