// A model's faces read back from its vertex buffers as triangles, for a
// simplified stand-in to be made from. Needs a current context.
#pragma once

#include "model_loading/MeshSimplification.hpp"
#include "model_loading/Model.hpp"

#include <vector>

namespace quorvel {

// One run per stretch of consecutive meshes sharing a material index (the
// pieces the import cut a long run into join again), in mesh order. With
// `cornersPerFace` 4 (a quad model), each quad (a, b, c, d) gives the
// triangles (a, b, c) and (a, c, d). Throws std::invalid_argument for other
// face sizes than 3 and 4.
std::vector<TriangleRun> readTriangleRuns(const Model& model, int cornersPerFace);

} // namespace quorvel
