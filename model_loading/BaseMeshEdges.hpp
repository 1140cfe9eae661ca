// The base mesh: the edges of a model's own polygons, as the overlay draws them.
#pragma once

#include <glm/vec3.hpp>
#include <tiny_obj_loader.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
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

// What a model keeps of its parse so that the edges can be found when they
// are first shown rather than at import: the position index of every face
// corner (faces of `faceSize` corners, in file order) and the positions.
struct BaseMeshSource {
    std::vector<uint32_t> cornerPositions;
    std::vector<float> positions; // x, y, z of each position
    int faceSize = 3;
    std::string path; // named by the errors
};

// The most edges one line-list buffer holds (its byte size is a signed 32-bit
// count, like a mesh buffer's). A source with no more corners than this never
// has more edges.
inline constexpr std::size_t maxBaseMeshEdges =
    static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) / (2 * sizeof(glm::vec3));

// Copies what the edges are found from out of the parse result.
BaseMeshSource baseMeshSourceOf(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                                int faceSize, const std::string& path);

// The edges of a source, found but not yet written. A face with a position
// index outside the positions gives an empty plan (the mesh building reports
// such faults).
class BaseMeshEdgePlan {
public:
    // Positions the line list will hold: twice the number of distinct edges.
    std::size_t lineVertexCount() const { return 2 * edges; }

private:
    friend BaseMeshEdgePlan planBaseMeshEdges(const BaseMeshSource&);
    friend std::size_t writeBaseMeshEdges(const BaseMeshEdgePlan&, const BaseMeshSource&, glm::vec3*);

    // The sides grouped by their lower position index: the higher ends of the
    // sides starting at position p are highEnds[runStart[p], runStart[p + 1]),
    // sorted.
    std::vector<uint32_t> runStart;
    std::vector<uint32_t> highEnds;
    std::size_t edges = 0;
};

// Throws std::runtime_error naming the source's path when the line list
// would not fit one buffer (more than maxBaseMeshEdges edges).
BaseMeshEdgePlan planBaseMeshEdges(const BaseMeshSource& source);
// Writes the plan's line list (lineVertexCount() positions) to `out`; returns
// the number written.
std::size_t writeBaseMeshEdges(const BaseMeshEdgePlan& plan, const BaseMeshSource& source, glm::vec3* out);

} // namespace quorvel
