#include "gpu/ShaderProgram.hpp"

#include <algorithm>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <utility>

namespace quorvel {

PreparedSource prepareShaderSource(std::string source, const ShaderDefines& defines) {
    const std::size_t start = source.find("#version");
    if (start == std::string::npos) throw std::runtime_error("could not find #version in shader");
    std::size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    PreparedSource prepared;
    prepared.preamble = source.substr(start, end - start);
    prepared.preamble += "\n";
    for (const auto& [name, value] : defines) prepared.preamble += "#define " + name + " " + value + "\n";
    prepared.preamble += "#line 1\n";
    source.erase(start, end - start);
    prepared.body = std::move(source);
    return prepared;
}

Shader::Shader(GLenum kind) : object(GlName<GlKind::Shader>::create(kind)) {}

Shader& Shader::setDefines(ShaderDefines newDefines) {
    defines = std::move(newDefines);
    return *this;
}

Shader& Shader::compile(std::string source) {
    const GLuint id = object.id();
    const PreparedSource prepared = prepareShaderSource(std::move(source), defines);
    const GLchar* strings[2] = {prepared.preamble.c_str(), prepared.body.c_str()};
    glShaderSource(id, 2, strings, nullptr);
    glCompileShader(id);

    GLint status = 0;
    GLint logLength = 0;
    glGetShaderiv(id, GL_COMPILE_STATUS, &status);
    glGetShaderiv(id, GL_INFO_LOG_LENGTH, &logLength);
    std::string log;
    if (logLength > 0) {
        log.resize(static_cast<std::size_t>(logLength));
        glGetShaderInfoLog(id, logLength, nullptr, log.data());
        log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    }
    if (status == GL_FALSE) throw std::runtime_error("failed to compile shader\n" + log);
    if (!log.empty()) std::cerr << "shader info:\n" << log << '\n';
    return *this;
}

ShaderProgram::ShaderProgram() : object(GlName<GlKind::Program, State>::create()) {}

ShaderProgram& ShaderProgram::label(std::string_view text) {
    name = text;
    object.label(name);
    return *this;
}

namespace {

const char* stageName(GLenum kind) {
    switch (kind) {
    case GL_VERTEX_SHADER: return "vertex stage";
    case GL_TESS_CONTROL_SHADER: return "tessellation control stage";
    case GL_TESS_EVALUATION_SHADER: return "tessellation evaluation stage";
    case GL_GEOMETRY_SHADER: return "geometry stage";
    case GL_FRAGMENT_SHADER: return "fragment stage";
    case GL_COMPUTE_SHADER: return "compute stage";
    default: return "stage";
    }
}

} // namespace

ShaderProgram& ShaderProgram::addStage(GLenum kind, const std::string& source) {
    Shader shader(kind);
    if (!name.empty()) shader.label(name + ": " + stageName(kind));
    shader.setDefines(defines);
    shader.compile(source);
    glAttachShader(object.id(), shader.getId());
    shaders.push_back(std::move(shader));
    return *this;
}

ShaderProgram& ShaderProgram::addVertexShader(const std::string& source) {
    return addStage(GL_VERTEX_SHADER, source);
}

ShaderProgram& ShaderProgram::addTessellationShaders(const std::string& controlSource,
                                                     const std::string& evaluationSource) {
    addStage(GL_TESS_CONTROL_SHADER, controlSource);
    return addStage(GL_TESS_EVALUATION_SHADER, evaluationSource);
}

ShaderProgram& ShaderProgram::addFragmentShader(const std::string& source) {
    return addStage(GL_FRAGMENT_SHADER, source);
}

ShaderProgram& ShaderProgram::captureOutputs(std::vector<std::string> names) {
    captured = std::move(names);
    return *this;
}

ShaderProgram& ShaderProgram::link() {
    const GLuint id = object.id();
    if (!captured.empty()) {
        std::vector<const GLchar*> names;
        for (const std::string& output : captured) names.push_back(output.c_str());
        glTransformFeedbackVaryings(id, static_cast<GLsizei>(names.size()), names.data(), GL_INTERLEAVED_ATTRIBS);
    }
    glLinkProgram(id);
    for (const Shader& shader : shaders) glDetachShader(id, shader.getId());
    shaders.clear();

    GLint status = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    if (status != 0) {
        object.info().linked = true;
        return *this;
    }
    GLint logLength = 0;
    glGetProgramiv(id, GL_INFO_LOG_LENGTH, &logLength);
    std::string log(static_cast<std::size_t>(std::max(logLength, 0)), '\0');
    if (logLength > 0) glGetProgramInfoLog(id, logLength, nullptr, log.data());
    if (const auto nul = log.find('\0'); nul != std::string::npos) log.resize(nul);
    throw std::runtime_error("Linker error: " + log);
}

void ShaderProgram::use() const { glUseProgram(object.id()); }

void ShaderProgram::setBinaryRetrievable() {
    glProgramParameteri(object.id(), GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
}

std::vector<char> ShaderProgram::binary(GLenum& format) const {
    format = 0;
    if (!isLinked()) return {};
    const GLuint id = object.id();
    GLint length = 0;
    glGetProgramiv(id, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return {};
    std::vector<char> data(static_cast<std::size_t>(length));
    GLsizei written = 0;
    glGetProgramBinary(id, length, &written, &format, data.data());
    data.resize(static_cast<std::size_t>(std::max(written, 0)));
    return data;
}

bool ShaderProgram::loadBinary(GLenum format, const void* data, std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<GLsizei>::max())) return false;
    const GLuint id = object.id();
    glProgramBinary(id, format, data, static_cast<GLsizei>(size));
    GLint status = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    object.info().linked = status != 0;
    return isLinked();
}

} // namespace quorvel
