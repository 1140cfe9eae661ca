#pragma once

#include <glad/gl.h>

#include <string>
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
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    Shader(Shader&& other) noexcept;
    Shader& operator=(Shader&& other) noexcept;

    Shader& setDefines(ShaderDefines newDefines);
    Shader& compile(std::string source);

    GLuint getId() const { return id; }

private:
    GLuint id = 0;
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
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    ShaderProgram(ShaderProgram&& other) noexcept;
    ShaderProgram& operator=(ShaderProgram&& other) noexcept;

    ShaderProgram& addVertexShader(const std::string& source);
    ShaderProgram& addTessellationShaders(const std::string& controlSource, const std::string& evaluationSource);
    ShaderProgram& addFragmentShader(const std::string& source);
    ShaderProgram& link();
    void use() const;

    // Definitions are copied into every stage added after they were set.
    ShaderDefines& getDefines() { return defines; }

    GLuint getId() const { return id; }
    bool isLinked() const { return linked; }
    std::size_t pendingStages() const { return shaders.size(); }

private:
    ShaderProgram& addStage(GLenum kind, const std::string& source);

    GLuint id = 0;
    std::vector<Shader> shaders;
    ShaderDefines defines;
    bool linked = false;
};

} // namespace quorvel
