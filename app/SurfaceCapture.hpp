// The refined surface a view draws, read back: the evaluation stage's output
// (or, without tessellation, the model's own faces) as model-space triangles
// with their normals and texture coordinates, one run per mesh with its
// material. What the distance to a reference is measured on and what an
// export writes.
#pragma once

#include "gpu/Buffer.hpp"
#include "gpu/Query.hpp"
#include "gpu/ShaderProgram.hpp"
#include "model_loading/MeshSimplification.hpp"
#include "model_loading/Model.hpp"
#include "shaders/TessSettings.hpp"
#include "shaders/Transformations.hpp"

#include <cstdint>
#include <map>
#include <vector>

namespace quorvel {

struct CapturedSurface {
    std::vector<TriangleRun> runs; // per mesh, in draw order; three vertices a triangle
    uint64_t triangles = 0;

    // Every corner's position, three a triangle, over all runs.
    std::vector<glm::vec3> positions() const;
};

// Needs a current context; the capture programs are built on first use.
class SurfaceCapture {
public:
    SurfaceCapture();

    // Draws `model` as a view with `settings` and `surface` draws it, with
    // the camera block `camera` and the settings record `uniforms` (what the
    // view uploaded: the culling bits in it apply), the rasterizer off, and
    // captures what the last vertex-processing stage writes. The uniform
    // blocks at their binding points are left holding these records.
    CapturedSurface capture(Model& model, const TessSettings& settings, Surface surface, const TessUniforms& uniforms,
                            const Transformations& camera);

private:
    ShaderProgram& programFor(PatchType patchType, Surface surface);

    std::map<int, ShaderProgram> programs;
    Buffer cameraBuffer;
    Buffer settingsBuffer;
    Query generated;
};

} // namespace quorvel
