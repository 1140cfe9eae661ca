// Normals for face corners: the file's normals made unit length, and smooth
// vertex normals generated for corners the file gives none. No OpenGL here.
#pragma once

#include <glm/vec3.hpp>
#include <tiny_obj_loader.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// The unit vector along the file normal at `xyz`, written to `unit`. Returns
// false, leaving `unit` alone, when the normal has no direction: zero length,
// or a component that is infinite or not a number. Such a normal counts as
// missing. Computed in double precision, so that tiny and huge normals that
// still have a direction keep it.
bool unitFileNormal(const float* xyz, glm::vec3& unit);

// The first position index with the same coordinates as each of `count`
// positions (x, y, z at xyz[3 * i]), so that repeated `v` lines count as one
// position. Coordinates must be exactly equal: exporters that repeat a
// position write the same text for it, which parses to the same floats, while
// any tolerance would join distinct points of a fine scan or of two close
// sheets, would depend on the model's scale, and would not be transitive (a
// chain of near points could join far ends). 0 and -0 are equal; a position
// with an infinite or not-a-number component equals none but itself.
std::vector<uint32_t> weldPositions(const float* xyz, std::size_t count);

// Angle-weighted smooth normals for face corners, built once for a whole file
// (every shape, so faces of different shapes that share a position smooth
// together). Faces are numbered over all shapes in order, each shape adding
// indices.size() / faceSize. Shapes whose faces are not all `faceSize` long
// and faces with a position index outside the file are left out; the mesh
// building rejects them with its own messages.
//
// Positions are told apart by their coordinates, not by their index: `v`
// lines repeated at the same point (a texture seam, an exporter that writes
// a position once per face group) meet as one position. Around each
// position the faces split into smoothing clusters, and every corner of a
// cluster at that position gets the cluster's one normal.
class NormalGenerator {
public:
    enum class Rule {
        // An edge between two faces is smooth when their normals are within
        // the crease angle of each other, and hard otherwise. Around a
        // position, faces joined through smooth edges that end there form a
        // cluster. So the two faces of a smooth edge share a cluster at both
        // of its ends and agree on the normals there, and faces that only
        // touch at the position stay apart. A closed fan of smooth edges is
        // one cluster even where faces across it are beyond the crease angle
        // of each other: a cone's apex gets one normal, along the axis of a
        // regular cone. Faces without area never make an edge smooth.
        CreaseAngle,
        // A face smooths with the faces around a position that share its
        // non-zero smoothing group, whether or not an edge joins them;
        // faces of group 0 stay flat.
        SmoothingGroups,
    };

    // SmoothingGroups when some face has a non-zero group or the file's text
    // has `s` lines (see ObjPrescan: `s off` leaves no other trace), else
    // CreaseAngle.
    static Rule ruleFor(const std::vector<tinyobj::shape_t>& shapes, bool fileHasSmoothingLines);

    // Throws std::runtime_error naming `path` when the file has more corners
    // than 32-bit numbering allows.
    NormalGenerator(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes, int faceSize,
                    Rule rule, float creaseAngleDegrees, const std::string& path);

    // False for faces that keep their flat normal (group 0 under SmoothingGroups).
    bool smooths(uint32_t face) const;

    // The unit generated normal of `face`'s corner at position index
    // `position`: the sum of the normals of the faces in its cluster there,
    // each weighted by the face's angle at that corner. `flat` is returned
    // when that sum has no direction (faces without area), and for a
    // position the face does not have.
    glm::vec3 normalAt(uint32_t face, int position, const glm::vec3& flat) const;

private:
    Rule rule;
    uint32_t corners;                    // per face
    std::vector<uint32_t> cornerPositions; // per face corner: its position index; ~0u for faces left out
    std::vector<glm::vec3> cornerNormals;  // per face corner: unit, or zero when it has no direction
    std::vector<uint32_t> faceGroups;      // only under SmoothingGroups
};

} // namespace quorvel
