#pragma once

#include "PolyMesh.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorvel::modelgen {

// Writes the demo set below `root`: triangle models in root/triangulated/<name>/
// and quad models in root/quads/<name>/, each folder holding its .obj, its .mtl
// and the textures the .mtl names. Folders are created as needed; existing
// files of the same names are overwritten, others are left alone. Returns the
// written files relative to `root`, in writing order.
std::vector<std::filesystem::path> writeDemoModels(const std::filesystem::path& root);

// A finely divided torus of `segments` x `segments` quads (written as two
// triangles each with FaceKind::Triangles), without materials: input for
// import benchmarks.
void writeLargeModel(const std::filesystem::path& objFile, uint32_t segments, FaceKind kind);

} // namespace quorvel::modelgen
