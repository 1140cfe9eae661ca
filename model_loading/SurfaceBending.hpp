// The normals that tessellation bends faces with, kept apart from the shading
// normals, so that two faces sharing an edge bend it the same way and no crack
// opens between them. No OpenGL here.
#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace quorvel {

// One record per face corner, in the order given: xyz the bending normal, w =
// 1 + the mask of its face's hard edges (bit k: the edge from corner k to
// corner k + 1, the last back to corner 0), which tessellation keeps straight.
// The 1 makes GL's default attribute value (0, 0, 0, 1) mean "bend with the
// shading normal, no hard edge". Empty when at every position all corners
// have bitwise the same normal: the bending then equals the shading and no
// edge is hard.
//
// `cornerPositions` holds the position index of every corner, faces of
// `faceSize` (3 or 4) consecutive corners; `positions` x, y, z per position
// index; `cornerNormals` the shading normal of every corner (unit, or zero
// for none). Positions are matched by value, as weldPositions does.
//
// - A face with a position index outside `positions` (~0u included) is left
//   out: its corners bend with their own normals and it takes part in nothing.
// - A face whose corners all have bitwise the same normal bends with exactly
//   that normal, so it stays flat.
// - At each position, the other corners' distinct normals cluster: two join
//   when they are at most `creaseAngleDegrees` (clamped to [0, 180]) apart,
//   and clusters join through shared members. A cluster of one normal bends
//   with it bitwise; a larger one with the unit sum of its distinct normals,
//   or with its first normal (in corner order) when that sum has no
//   direction. A zero normal joins nothing.
// - An edge shared by faces (its two ends matched by value, either way
//   round) is hard, for every face on it, when any two of them bend with
//   bitwise different normals at either end. An edge along one face only, or
//   whose two ends are one position, is never hard.
//
// Throws std::runtime_error when the corner and normal counts differ or the
// corners make no whole faces, and std::invalid_argument for a face size
// other than 3 or 4.
std::vector<glm::vec4> bendingRecords(const std::vector<uint32_t>& cornerPositions,
                                      const std::vector<float>& positions,
                                      const std::vector<glm::vec3>& cornerNormals, int faceSize,
                                      float creaseAngleDegrees);

} // namespace quorvel
