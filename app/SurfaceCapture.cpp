#include "app/SurfaceCapture.hpp"

#include "model_loading/TriangleReadback.hpp"
#include "shaders/TessellationStages.hpp"

#include <glad/gl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quorvel {

namespace {

// What one capture draw may write: larger surfaces are captured a range of
// patches at a time. Small, because the software renderer has written wrong
// vertices when one draw captured tens of thousands of tessellated triangles
// right after a frame (the coarse copy of a scan at level 8, 72k triangles,
// got points a quarter of the model's size off its surface; in ranges of
// this size it measured right); a megabyte is about 11,000 triangles.
constexpr uint64_t largestCaptureBytes = uint64_t{1} << 20;
constexpr uint64_t bytesPerTriangle = 3 * sizeof(Vertex);

} // namespace

std::vector<glm::vec3> CapturedSurface::positions() const {
    std::vector<glm::vec3> corners;
    corners.reserve(static_cast<std::size_t>(triangles) * 3);
    for (const TriangleRun& run : runs)
        for (const Vertex& vertex : run.vertices) corners.push_back(vertex.position);
    return corners;
}

SurfaceCapture::SurfaceCapture()
    : cameraBuffer(GL_UNIFORM_BUFFER, static_cast<int32_t>(sizeof(Transformations)), nullptr, GL_DYNAMIC_STORAGE_BIT),
      settingsBuffer(GL_UNIFORM_BUFFER, static_cast<int32_t>(sizeof(TessUniforms)), nullptr, GL_DYNAMIC_STORAGE_BIT),
      generated(GL_PRIMITIVES_GENERATED) {
    cameraBuffer.label("capture: transformations block");
    settingsBuffer.label("capture: TessShaderSettings block");
    generated.label("capture: primitives generated");
}

ShaderProgram& SurfaceCapture::programFor(PatchType patchType, Surface surface) {
    const int key = (patchType == PatchType::Quads ? 2 : 0) + (surface == Surface::PN ? 1 : 0);
    const auto found = programs.find(key);
    if (found != programs.end()) return found->second;
    const TessellationStages stages = tessellationStages(surface, patchType);
    ShaderProgram program;
    program.label(std::string("capture: ") + (surface == Surface::PN ? "PN" : "Phong") +
                  (patchType == PatchType::Quads ? " quads" : " triangles"));
    // The evaluation stage's outputs are a Vertex record: position, normal, texture coordinate.
    program.addVertexShader(stages.vertex)
        .addTessellationShaders(stages.control, stages.evaluation)
        .addFragmentShader(stages.fragment)
        .captureOutputs({"out_position", "out_normal", "out_texcoord"})
        .link();
    return programs.emplace(key, std::move(program)).first->second;
}

CapturedSurface SurfaceCapture::capture(Model& model, const TessSettings& settings, Surface surface,
                                        const TessUniforms& uniforms, const Transformations& camera) {
    CapturedSurface surfaceOut;
    if (!settings.tessellationShader()) {
        // Drawn plainly, the surface is the model's own faces.
        surfaceOut.runs = readTriangleRuns(model, settings.patchCorners());
        for (const TriangleRun& run : surfaceOut.runs) surfaceOut.triangles += run.vertices.size() / 3;
        return surfaceOut;
    }
    ShaderProgram& program = programFor(settings.patchType(), surface);
    program.use();
    cameraBuffer.subDataUpdate(camera, transformationsBinding);
    settingsBuffer.subDataUpdate(uniforms, tessSettingsBinding);
    model.vertexArray.bind();
    const GLint corners = settings.patchCorners();
    glPatchParameteri(GL_PATCH_VERTICES, corners);
    glEnable(GL_RASTERIZER_DISCARD);
    try {
        for (const Mesh& mesh : model.meshes) {
            glBindVertexBuffer(0, mesh.vertexBuffer.getId(), 0, static_cast<GLsizei>(sizeof(Vertex)));
            if (mesh.bendBuffer.getId() != 0)
                glBindVertexBuffer(1, mesh.bendBuffer.getId(), 0, static_cast<GLsizei>(sizeof(glm::vec4)));
            else
                glVertexAttrib4f(3, 0.0f, 0.0f, 0.0f, 1.0f);
            const GLint patches = mesh.vertexCount() / corners;
            // First how many triangles the mesh makes, so that the capture
            // buffer has exactly their room.
            generated.begin();
            glDrawArrays(GL_PATCHES, 0, patches * corners);
            generated.end();
            const uint64_t made = generated.result();
            TriangleRun run;
            run.materialIndex = mesh.materialIndex;
            run.vertices.reserve(static_cast<std::size_t>(made) * 3);
            const uint64_t rangePatches = std::max<uint64_t>(
                1, made == 0 ? patches : patches * largestCaptureBytes / std::max<uint64_t>(made * bytesPerTriangle, 1));
            for (GLint first = 0; first < patches && made > 0; first += static_cast<GLint>(rangePatches)) {
                const GLint count = std::min<GLint>(static_cast<GLint>(rangePatches), patches - first);
                // A mesh captured in one range was counted already.
                uint64_t inRange = made;
                if (count < patches) {
                    generated.begin();
                    glDrawArrays(GL_PATCHES, first * corners, count * corners);
                    generated.end();
                    inRange = generated.result();
                }
                if (inRange == 0) continue;
                if (inRange * bytesPerTriangle > static_cast<uint64_t>(INT32_MAX))
                    throw std::runtime_error("a patch of the refined surface makes more triangles than one capture holds");
                Buffer out(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<int32_t>(inRange * bytesPerTriangle), nullptr, 0);
                glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, out.getId());
                glBeginTransformFeedback(GL_TRIANGLES);
                glDrawArrays(GL_PATCHES, first * corners, count * corners);
                glEndTransformFeedback();
                glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
                const std::size_t start = run.vertices.size();
                run.vertices.resize(start + static_cast<std::size_t>(inRange) * 3);
                glBindBuffer(GL_COPY_READ_BUFFER, out.getId());
                glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(inRange * bytesPerTriangle),
                                   run.vertices.data() + start);
                glBindBuffer(GL_COPY_READ_BUFFER, 0);
            }
            surfaceOut.triangles += run.vertices.size() / 3;
            surfaceOut.runs.push_back(std::move(run));
        }
    } catch (...) {
        glDisable(GL_RASTERIZER_DISCARD);
        throw;
    }
    glDisable(GL_RASTERIZER_DISCARD);
    return surfaceOut;
}

} // namespace quorvel
