// The base mesh: the edges of a model's own polygons, as the overlay draws them.
#pragma once

#include <glm/vec3.hpp>
#include <tiny_obj_loader.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

// The edges of every face of `shapes` as a line list of positions (two per
// edge): a face of `faceSize` corners gives the edges between consecutive
// corners and from the last back to the first, so a quad has four edges and
// no diagonal. An edge that several faces share, that is one between the same
// two position indices in either direction, is listed once; an edge whose ends
// are the same position index is left out. Edges come in the order of their
// lower position index, each from that end.
//
// The faces are those the parser hands over: a file read as triangles whose
// polygons the parser split gives the edges of those triangles, the split
// diagonals included.
//
// The shapes must have passed buildMeshes (whole faces, valid position
// indices); throws std::runtime_error naming `path` when the line list would
// not fit one buffer.
std::vector<glm::vec3> buildBaseMeshEdges(const tinyobj::attrib_t& attrib,
                                          const std::vector<tinyobj::shape_t>& shapes, int faceSize,
                                          const std::string& path);

// The same line list written where `room` says: once the edges are known it
// is called with the number of positions (twice the edge count, never 0) and
// returns room for exactly that many, which are then filled in the order
// above. Not called when there are no edges. Returns the number written.
std::size_t buildBaseMeshEdges(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                               int faceSize, const std::string& path,
                               const std::function<glm::vec3*(std::size_t positionCount)>& room);

// The two halves of the above, so that the costly first (finding the distinct
// edges) can run on another thread while the meshes are built: it needs no
// OpenGL and only reads the parse result. Unlike the above it accepts shapes
// that have not passed buildMeshes: a face with a position index outside the
// file's positions gives an empty plan (buildMeshes reports the fault).
class BaseMeshEdgePlan {
public:
    // Positions the line list will hold: twice the number of distinct edges.
    std::size_t lineVertexCount() const { return 2 * edges; }

private:
    friend BaseMeshEdgePlan planBaseMeshEdges(const tinyobj::attrib_t&, const std::vector<tinyobj::shape_t>&, int,
                                              const std::string&);
    friend std::size_t writeBaseMeshEdges(const BaseMeshEdgePlan&, const tinyobj::attrib_t&, glm::vec3*);

    // The sides grouped by their lower position index: the higher ends of the
    // sides starting at position p are highEnds[runStart[p], runStart[p + 1]),
    // sorted.
    std::vector<uint32_t> runStart;
    std::vector<uint32_t> highEnds;
    std::size_t edges = 0;
};

// Throws std::runtime_error naming `path` when the line list would not fit one buffer.
BaseMeshEdgePlan planBaseMeshEdges(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                                   int faceSize, const std::string& path);
// Writes the plan's line list (lineVertexCount() positions) to `out`; returns
// the number written.
std::size_t writeBaseMeshEdges(const BaseMeshEdgePlan& plan, const tinyobj::attrib_t& attrib, glm::vec3* out);

} // namespace quorvel
