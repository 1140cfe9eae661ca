#pragma once

#include "gpu/GlName.hpp"

#include <glad/gl.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel {

using ShaderDefines = std::unordered_map<std::string, std::string>;

// One compiled shader stage. The source's "#version" line is moved into a
// preamble followed by the stage's #defines and "#line 1", so compiler messages
// keep the line numbers of the source as written.
class Shader {
public:
    explicit Shader(GLenum kind);

    Shader& setDefines(ShaderDefines newDefines);
    Shader& compile(std::string source);
    // Names the shader for debuggers and driver messages (see GlName::label).
    void label(std::string_view text) const { object.label(text); }

    GLuint getId() const { return object.id(); }

private:
    GlName<GlKind::Shader> object;
    ShaderDefines defines;
};

// Splits a source into the preamble (version line, defines, "#line 1") and the
// remaining body that the driver receives. Throws when there is no "#version".
struct PreparedSource {
    std::string preamble;
    std::string body;
};
PreparedSource prepareShaderSource(std::string source, const ShaderDefines& defines);

// Builds one program object from GLSL sources held in memory.
class ShaderProgram {
public:
    ShaderProgram();

    // Names the program for debuggers and driver messages (see
    // GlName::label), and each stage added afterwards as "NAME: vertex
    // stage" and so on. Give it first: the stages are gone after link().
    ShaderProgram& label(std::string_view text);

    ShaderProgram& addVertexShader(const std::string& source);
    ShaderProgram& addTessellationShaders(const std::string& controlSource, const std::string& evaluationSource);
    ShaderProgram& addFragmentShader(const std::string& source);
    // Names the outputs of the last vertex-processing stage that transform
    // feedback captures, interleaved into one buffer in this order; call
    // before link().
    ShaderProgram& captureOutputs(std::vector<std::string> names);
    ShaderProgram& link();
    void use() const;

    // Asks the driver to keep the linked program's binary retrievable; call
    // before link().
    void setBinaryRetrievable();
    // The linked program's binary and its format; empty when the driver
    // offers none.
    std::vector<char> binary(GLenum& format) const;
    // Replaces the program with a binary from binary(); true when the driver
    // accepted it and the program is linked, false (and not linked) when the
    // driver rejected it. `format` must be one of GL_PROGRAM_BINARY_FORMATS.
    bool loadBinary(GLenum format, const void* data, std::size_t size);

    // Definitions are copied into every stage added after they were set.
    ShaderDefines& getDefines() { return defines; }

    GLuint getId() const { return object.id(); }
    bool isLinked() const { return object.info().linked; }
    std::size_t pendingStages() const { return shaders.size(); }

private:
    ShaderProgram& addStage(GLenum kind, const std::string& source);

    struct State {
        bool linked = false;
    };
    GlName<GlKind::Program, State> object;
    std::vector<Shader> shaders;
    ShaderDefines defines;
    std::string name; // the label, for the stages
    std::vector<std::string> captured;
};

} // namespace quorvel
