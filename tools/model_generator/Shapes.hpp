#pragma once

#include "PolyMesh.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvel::modelgen {

// Every shape is centred on the origin, has its true surface normals at the
// vertices and faces wound counter-clockwise seen from outside. All faces use
// material 0 unless a shape says otherwise; the caller names the materials.

// Icosahedron with each triangle split into four `subdivisions` times, on a
// sphere. Triangles only. Texture coordinates: longitude and latitude.
PolyMesh icosphere(uint32_t subdivisions, float radius);

// Ring of `majorSegments` x `minorSegments` quads (major radius `major`, tube
// radius `minor`, around the y axis). Faces are coloured in bands of
// `bandWidth` major segments cycling through `materialCount` materials.
PolyMesh torus(FaceKind kind, uint32_t majorSegments, uint32_t minorSegments, float major, float minor,
               uint32_t materialCount, uint32_t bandWidth);

// Cube of half size `halfSize` whose edges and corners are rounded with
// `radius`: every face is a 3x3 grid, the middle cell flat and the outer cells
// bending around the edges.
PolyMesh roundedCube(FaceKind kind, float halfSize, float radius);

// A point of a profile revolved around the y axis: distance from the axis,
// height, and optionally the outward normal in the (r, y) plane (otherwise it
// is derived from the neighbouring points).
struct ProfilePoint {
    float r = 0.0f;
    float y = 0.0f;
    std::optional<glm::vec2> normal;
};

// Surface of revolution. The profile runs from the bottom pole (r = 0) to the
// top pole (r = 0). Pole caps are triangle fans, or with FaceKind::Quads fans
// of quads that each span two segments, so `segments` must be even.
PolyMesh lathe(FaceKind kind, uint32_t segments, const std::vector<ProfilePoint>& profile);

// A cylinder of radius `radius` between y = -halfLength and y = halfLength
// closed by hemispheres; `capRings` rings of latitude per hemisphere besides
// its equator.
PolyMesh capsule(FaceKind kind, uint32_t segments, uint32_t capRings, float radius, float halfLength);

// A chess pawn about two units tall.
PolyMesh pawn(FaceKind kind, uint32_t segments);

} // namespace quorvel::modelgen
