#pragma once

// Helpers for running the shader stages on the GPU and reading back what they
// computed: programs linked with transform feedback of the stage outputs, patch
// input, and a CPU reference of Phong tessellation to compare with.

#include "gpu/Buffer.hpp"
#include "gpu/GlName.hpp"
#include "shaders/TessellationStages.hpp"
#include "shaders/TessSettings.hpp"
#include "shaders/Transformations.hpp"

#include <glad/gl.h>
#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel::test {

// One vertex as the model draw feeds it: attributes at locations 0, 1, 2.
struct PatchVertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 0.0f, 1.0f};
    glm::vec2 texcoord{0.0f};
};
static_assert(sizeof(PatchVertex) == 32);

// One vertex written by the last vertex-processing stage.
struct CapturedVertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 texcoord;
    glm::vec4 clip;
};
static_assert(sizeof(CapturedVertex) == 48);

// A vertex array reading PatchVertex records (locations 0, 1, 2) from its own
// vertex buffer; bound while it lives, deleted with it.
class PatchInput {
public:
    PatchInput(const PatchVertex* vertices, std::size_t count);
    ~PatchInput();
    PatchInput(const PatchInput&) = delete;
    PatchInput& operator=(const PatchInput&) = delete;

private:
    GlName<GlKind::VertexArray> vertexArray;
    Buffer buffer;
};

enum class Domain { Triangles, Quads };

inline int cornerCount(Domain domain) { return domain == Domain::Triangles ? 3 : 4; }

// A program linked from raw stage sources with the four outputs of its last
// vertex-processing stage captured, interleaved, into one transform-feedback
// buffer. The stage output names differ between the vertex and the
// evaluation stages, so the caller names the texture-coordinate output.
// `levelOutput` names a float output to capture instead of the clip position:
// it lands in `clip.x` of the CapturedVertex.
class CaptureProgram {
public:
    CaptureProgram(std::vector<std::pair<GLenum, const char*>> stages, const char* texcoordOutput,
                   const char* levelOutput = nullptr);

    GLuint getId() const { return program.id(); }

private:
    GlName<GlKind::Program> program;
};

// A tessellation program (the stages tessellationStages gives) with capture of
// the evaluation output.
CaptureProgram captureTessellation(Domain domain, Surface surface = Surface::Phong);
// The same with the evaluation stage's level in effect (`out_tessLevel`) in
// place of the clip position.
CaptureProgram captureTessellationLevels(Domain domain, Surface surface);
// The plain program with capture of the vertex stage output.
CaptureProgram capturePlain();

struct Capture {
    std::vector<CapturedVertex> vertices; // three per generated triangle
    GLuint primitivesGenerated = 0;
};

// Draws `vertices` through `program` with the rasterizer off and returns the
// captured triangles. `patchSize` 0 draws GL_TRIANGLES, otherwise GL_PATCHES of
// that many vertices.
Capture runCapture(const CaptureProgram& program, const std::vector<PatchVertex>& vertices, int patchSize,
                   std::size_t maxVertices = 4096);
// The same with the draw calls made by `draw` (a model's draw, say), with
// the program in use and the rasterizer off.
Capture runCapture(const CaptureProgram& program, const std::function<void()>& draw, std::size_t maxVertices = 4096);

// Uniform buffers at the application's binding points, filled from the records.
class UniformInput {
public:
    UniformInput();
    void upload(const Transformations& transformations, const TessSettings& settings);

private:
    Buffer transformationsBuffer;
    Buffer settingsBuffer;
};

// ---- CPU reference of Phong tessellation (double precision) ----

struct Corner {
    glm::dvec3 position;
    glm::dvec3 normal;
    glm::dvec2 texcoord;
};

struct Evaluated {
    glm::dvec3 position;
    glm::dvec3 normal;
    glm::dvec2 texcoord;
};

// Tessellation coordinate: barycentric weights (u0, u1, u2) for triangles,
// (s, t, unused) for quads.
using DomainPoint = glm::dvec3;

Evaluated phongReference(Domain domain, const std::vector<Corner>& corners, DomainPoint at, double alpha);
// The flat (barycentric or bilinear) interpolation of the corner positions.
glm::dvec3 flatReference(Domain domain, const std::vector<Corner>& corners, DomainPoint at);

// Texture coordinates that reveal the tessellation coordinate: with them a
// vertex's interpolated texture coordinate is (u0, u1) for triangles and (s, t)
// for quads.
glm::vec2 revealingTexcoord(Domain domain, int corner);
DomainPoint domainPointFromTexcoord(Domain domain, glm::vec2 texcoord);

std::vector<PatchVertex> toPatch(const std::vector<Corner>& corners);

// Index of the corner a domain point sits on, if any.
std::optional<int> cornerAt(Domain domain, DomainPoint at, double tolerance = 1e-6);

} // namespace quorvel::test
