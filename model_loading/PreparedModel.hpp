// The part of an OBJ import that needs no OpenGL context, for a thread of its
// own: the parse, the meshes' vertices, the bending records, what the base
// mesh's edges are found from and the decoded pictures, all held in memory
// until ModelUpload hands them to OpenGL a slice at a time.
#pragma once

#include "model_loading/BaseMeshEdges.hpp"
#include "model_loading/DecodedTextures.hpp"
#include "model_loading/ImportListener.hpp"
#include "model_loading/ImportOptions.hpp"
#include "model_loading/ObjParse.hpp"
#include "model_loading/ObjPrescan.hpp"

#include <glm/vec4.hpp>
#include <tiny_obj_loader.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Vertices per mesh buffer of an import: long runs are cut into pieces of
// this many (2 MiB), one buffer each.
inline constexpr std::size_t importPieceVertices = std::size_t{1} << 16;

// One piece of a run of faces that share a material.
struct PreparedMesh {
    std::vector<Vertex> vertices;
    int32_t materialIndex = -1;
};

struct PreparedModel {
    std::string path;
    ImportOptions options;
    std::vector<PreparedMesh> meshes; // in file order, each of at most importPieceVertices
    std::vector<glm::vec4> bending;   // per vertex over all meshes, or empty (see bendingRecords)
    BaseMeshSource baseMesh;
    BuiltMeshes built;
    std::vector<tinyobj::material_t> materials;
    DecodedTextures pictures;
};

// How far a preparation on another thread has come, and a flag that stops it.
struct PrepareWatch {
    ParseWatch parse;
    std::atomic<std::size_t> meshesWritten{0};
    std::atomic<std::size_t> meshCount{0}; // known once the parse is done
    std::atomic<bool> cancelled{false};

    // 0 to 1: the parse (by bytes read) is most of the work, then the meshes.
    double fraction() const;
};

// Parses `path` (with `prescan` when the plan read the file: no second read
// for its smoothing lines), builds its meshes in memory, the bending records
// and the base mesh's source, and decodes the pictures its materials name.
// Tells `listener` what loadObjModel tells of these steps (not the
// materials: they are built with the upload). Throws std::runtime_error as
// loadObjModel does ("PATH: no faces" for a file without faces). When the
// watch is cancelled, stops at the next step and returns nothing.
std::optional<PreparedModel> prepareObjModel(const std::string& path, bool triangulate, const ImportOptions& options,
                                             const std::optional<ObjPrescan>& prescan, ImportListener* listener,
                                             PrepareWatch& watch);

} // namespace quorvel
