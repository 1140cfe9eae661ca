#include "StageCapture.hpp"

#include "gpu/ShaderProgram.hpp"
#include "shaders/ShaderSources.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace quorvel::test {

CaptureProgram::CaptureProgram(std::vector<std::pair<GLenum, const char*>> stages, const char* texcoordOutput,
                               const char* levelOutput)
    : program(GlName<GlKind::Program>::create()) {
    const GLuint id = program.id();
    // The stages are compiled by the application's own Shader so they see the
    // same preamble; linking happens here because the captured outputs must be
    // named before the link.
    std::vector<Shader> compiled;
    for (const auto& [kind, source] : stages) {
        Shader shader(kind);
        shader.compile(source);
        glAttachShader(id, shader.getId());
        compiled.push_back(std::move(shader));
    }
    if (levelOutput == nullptr) {
        const GLchar* varyings[] = {"out_position", "out_normal", texcoordOutput, "gl_Position"};
        glTransformFeedbackVaryings(id, 4, varyings, GL_INTERLEAVED_ATTRIBS);
    } else {
        // The float and three skipped components keep the 48-byte record.
        const GLchar* varyings[] = {"out_position", "out_normal", texcoordOutput, levelOutput, "gl_SkipComponents3"};
        glTransformFeedbackVaryings(id, 5, varyings, GL_INTERLEAVED_ATTRIBS);
    }
    glLinkProgram(id);
    for (const Shader& shader : compiled) glDetachShader(id, shader.getId());
    GLint status = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    if (status == GL_FALSE) {
        GLint length = 0;
        glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
        glGetProgramInfoLog(id, length, nullptr, log.data());
        throw std::runtime_error("capture program does not link: " + log);
    }
}

namespace {

CaptureProgram tessellationCapture(Domain domain, Surface surface, const char* levelOutput) {
    const TessellationStages stages = tessellationStages(surface, domain == Domain::Triangles ? PatchType::Triangles : PatchType::Quads);
    return CaptureProgram({{GL_VERTEX_SHADER, stages.vertex},
                           {GL_TESS_CONTROL_SHADER, stages.control},
                           {GL_TESS_EVALUATION_SHADER, stages.evaluation},
                           {GL_FRAGMENT_SHADER, stages.fragment}},
                          "out_texcoord", levelOutput);
}

} // namespace

CaptureProgram captureTessellation(Domain domain, Surface surface) {
    return tessellationCapture(domain, surface, nullptr);
}

CaptureProgram captureTessellationLevels(Domain domain, Surface surface) {
    return tessellationCapture(domain, surface, "out_tessLevel");
}

CaptureProgram capturePlain() {
    return CaptureProgram({{GL_VERTEX_SHADER, vertexShaderPlain}, {GL_FRAGMENT_SHADER, fragmentShaderPhong}},
                          "out_texCoor");
}

PatchInput::PatchInput(const PatchVertex* vertices, std::size_t count)
    : vertexArray(GlName<GlKind::VertexArray>::create()) {
    glBindVertexArray(vertexArray.id());
    buffer = Buffer(GL_ARRAY_BUFFER, static_cast<int32_t>(count * sizeof(PatchVertex)), vertices, 0);
    for (GLuint location = 0; location < 3; ++location) glEnableVertexAttribArray(location);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(PatchVertex),
                          reinterpret_cast<const void*>(offsetof(PatchVertex, position)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(PatchVertex),
                          reinterpret_cast<const void*>(offsetof(PatchVertex, normal)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(PatchVertex),
                          reinterpret_cast<const void*>(offsetof(PatchVertex, texcoord)));
}

PatchInput::~PatchInput() { glBindVertexArray(0); }

Capture runCapture(const CaptureProgram& program, const std::vector<PatchVertex>& vertices, int patchSize,
                   std::size_t maxVertices) {
    const PatchInput input(vertices.data(), vertices.size());
    return runCapture(
        program,
        [&] {
            if (patchSize > 0) {
                glPatchParameteri(GL_PATCH_VERTICES, patchSize);
                glDrawArrays(GL_PATCHES, 0, static_cast<GLsizei>(vertices.size()));
            } else {
                glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
            }
        },
        maxVertices);
}

Capture runCapture(const CaptureProgram& program, const std::function<void()>& draw, std::size_t maxVertices) {
    Buffer output(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<int32_t>(maxVertices * sizeof(CapturedVertex)), nullptr, 0);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, output.getId());

    const auto generated = GlName<GlKind::Query>::create(GL_PRIMITIVES_GENERATED);
    const auto feedback = GlName<GlKind::Query>::create(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    glUseProgram(program.getId());
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginQuery(GL_PRIMITIVES_GENERATED, generated.id());
    glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, feedback.id());
    glBeginTransformFeedback(GL_TRIANGLES);
    draw();
    glEndTransformFeedback();
    glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glDisable(GL_RASTERIZER_DISCARD);

    Capture capture;
    GLuint written = 0;
    glGetQueryObjectuiv(generated.id(), GL_QUERY_RESULT, &capture.primitivesGenerated);
    glGetQueryObjectuiv(feedback.id(), GL_QUERY_RESULT, &written);

    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glUseProgram(0);

    if (written != capture.primitivesGenerated)
        throw std::runtime_error("transform feedback buffer too small: " + std::to_string(capture.primitivesGenerated) +
                                 " triangles generated");
    capture.vertices.resize(std::size_t{written} * 3);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, output.getId());
    if (written > 0)
        glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0,
                           static_cast<GLsizeiptr>(capture.vertices.size() * sizeof(CapturedVertex)),
                           capture.vertices.data());
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    return capture;
}

UniformInput::UniformInput()
    : transformationsBuffer(GL_UNIFORM_BUFFER, sizeof(Transformations), nullptr, GL_DYNAMIC_STORAGE_BIT),
      settingsBuffer(GL_UNIFORM_BUFFER, sizeof(TessUniforms), nullptr, GL_DYNAMIC_STORAGE_BIT) {}

void UniformInput::upload(const Transformations& transformations, const TessSettings& settings) {
    transformationsBuffer.subDataUpdate(transformations, transformationsBinding);
    settingsBuffer.subDataUpdate(settings.uniforms(), tessSettingsBinding);
}

namespace {

// The same blend for every attribute: barycentric for triangles, the
// mix-of-mixes bilinear scheme for quads.
template <typename T> T interpolate(Domain domain, const std::vector<T>& values, DomainPoint at) {
    if (domain == Domain::Triangles) return at.x * values[0] + at.y * values[1] + at.z * values[2];
    const double s = at.x;
    const double t = at.y;
    const T bottom = values[0] * (1.0 - s) + values[1] * s;
    const T top = values[3] * (1.0 - s) + values[2] * s;
    return bottom * (1.0 - t) + top * t;
}

template <typename T, typename Member> std::vector<T> collect(const std::vector<Corner>& corners, Member member) {
    std::vector<T> values;
    for (const Corner& corner : corners) values.push_back(corner.*member);
    return values;
}

} // namespace

Evaluated phongReference(Domain domain, const std::vector<Corner>& corners, DomainPoint at, double alpha) {
    const glm::dvec3 flat = flatReference(domain, corners, at);
    // Projection of the flat point onto the plane through the corner,
    // perpendicular to its (possibly not unit) normal.
    std::vector<glm::dvec3> projections;
    for (const Corner& corner : corners) {
        const glm::dvec3 n = corner.normal;
        projections.push_back(flat - glm::dot(flat - corner.position, n) * n);
    }
    const glm::dvec3 phong = interpolate(domain, projections, at);

    Evaluated result;
    result.position = (1.0 - alpha) * phong + alpha * flat;
    result.normal = interpolate(domain, collect<glm::dvec3>(corners, &Corner::normal), at);
    if (domain == Domain::Quads) result.normal = glm::normalize(result.normal);
    result.texcoord = interpolate(domain, collect<glm::dvec2>(corners, &Corner::texcoord), at);
    return result;
}

glm::dvec3 flatReference(Domain domain, const std::vector<Corner>& corners, DomainPoint at) {
    return interpolate(domain, collect<glm::dvec3>(corners, &Corner::position), at);
}

glm::vec2 revealingTexcoord(Domain domain, int corner) {
    static constexpr std::array<glm::vec2, 3> triangle{glm::vec2{1, 0}, glm::vec2{0, 1}, glm::vec2{0, 0}};
    static constexpr std::array<glm::vec2, 4> quad{glm::vec2{0, 0}, glm::vec2{1, 0}, glm::vec2{1, 1}, glm::vec2{0, 1}};
    return domain == Domain::Triangles ? triangle.at(static_cast<std::size_t>(corner))
                                       : quad.at(static_cast<std::size_t>(corner));
}

DomainPoint domainPointFromTexcoord(Domain domain, glm::vec2 texcoord) {
    const double a = texcoord.x;
    const double b = texcoord.y;
    return domain == Domain::Triangles ? DomainPoint{a, b, 1.0 - a - b} : DomainPoint{a, b, 0.0};
}

std::vector<PatchVertex> toPatch(const std::vector<Corner>& corners) {
    std::vector<PatchVertex> patch;
    for (const Corner& corner : corners)
        patch.push_back({glm::vec3(corner.position), glm::vec3(corner.normal), glm::vec2(corner.texcoord)});
    return patch;
}

std::optional<int> cornerAt(Domain domain, DomainPoint at, double tolerance) {
    for (int corner = 0; corner < cornerCount(domain); ++corner) {
        DomainPoint expected{0.0};
        if (domain == Domain::Triangles) {
            expected[corner] = 1.0;
        } else {
            const glm::vec2 st = revealingTexcoord(domain, corner);
            expected = DomainPoint{st.x, st.y, 0.0};
        }
        if (glm::all(glm::lessThan(glm::abs(at - expected), DomainPoint{tolerance}))) return corner;
    }
    return std::nullopt;
}

} // namespace quorvel::test
