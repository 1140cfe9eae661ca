// Writing a refined surface (the triangles the tessellation made, read back)
// as an OBJ file that other programs, and the viewer itself, can open.
#pragma once

#include "model_loading/Vertex.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

// Triangles sharing one material: every three vertices are one triangle.
struct ExportRun {
    std::vector<Vertex> vertices;
    std::string materialName; // empty: no material
};

// How many records of each kind the file got.
struct ObjExportCounts {
    std::size_t positions = 0; // `v` lines
    std::size_t texCoords = 0; // `vt` lines
    std::size_t normals = 0;   // `vn` lines
    std::size_t triangles = 0; // `f` lines
};

// Writes `runs` to `path` as OBJ, referring to the MTL file `mtlLibrary`
// (`mtllib`; none when empty).
// - Positions, texture coordinates and normals are each written once per
//   bitwise-distinct value (so -0 and +0 stay apart) and shared by the faces,
//   `f v/vt/vn` with every corner's own three.
// - Each run's faces follow a `usemtl` with its name, in the runs' order,
//   except that runs without a name come first: OBJ cannot switch back to no
//   material once one is in use.
// - Numbers are written with 9 significant digits, which read back as the
//   very same floats.
// The file is written under a temporary name beside `path` and renamed when
// complete, so a failure never leaves part of a file (an existing file at
// `path` is kept until then). Throws std::runtime_error "cannot write PATH:
// REASON" when the file cannot be written, a run is not whole triangles or a
// value is not a finite number.
ObjExportCounts writeObj(const std::string& path, const std::vector<ExportRun>& runs,
                         const std::string& mtlLibrary = {});

} // namespace quorvel
