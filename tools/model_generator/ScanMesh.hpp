// Dense, lumpy closed surfaces that stand in for 3D scans in import
// benchmarks: one object of many small faces, every position shared by about
// six triangles, written with or without normals and with or without the
// mixed polygons (triangles, quads, pentagons and hexagons) that
// quad-dominant exports contain.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::modelgen {

struct ScanMeshOptions {
    // About this many triangles once every polygon is split into triangles
    // (the result lies within a few per cent of it; at least a few hundred).
    uint32_t triangles = 100000;
    bool normals = true;       // "vn" lines and v/vt/vn corners
    bool mixedPolygons = false; // tris, quads, 5- and 6-gons instead of triangles only
    uint32_t seed = 1;          // changes the bumps and the polygon mix
    uint32_t groups = 1;        // above 1: the faces in that many "g" groups of bands of about equal size
};

// Writes one scan-like OBJ file (no materials) and returns the number of
// triangles it holds after triangulation.
uint64_t writeScanMesh(const std::filesystem::path& objFile, const ScanMeshOptions& options);

// A named set of scan-like files covering 50k to 150k triangles, with and
// without normals, triangles only and mixed polygons, in one group or in
// several.
struct ScanMeshPreset {
    std::string name; // file name, e.g. "scan_124k_no_normals.obj"
    ScanMeshOptions options;
};
std::vector<ScanMeshPreset> scanMeshPresets();

} // namespace quorvel::modelgen
