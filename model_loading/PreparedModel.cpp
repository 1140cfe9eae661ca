/*
 * Does the work of an import that needs no context in one call: parse, mesh building, bending
 * records, base mesh, then pictures. Building the meshes also gathers the corner positions and
 * normals from which the bending records are found. The PrepareWatch is shared with the thread
 * that follows the work: it reads fraction() and may set `cancelled`, which is tested between the
 * steps and makes the result empty.
 */
#include "model_loading/PreparedModel.hpp"

#include "model_loading/ModelHeap.hpp"
#include "model_loading/MtlMaterials.hpp"
#include "model_loading/SurfaceBending.hpp"
#include "model_loading/TexturePrefetch.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quorvel {

double PrepareWatch::fraction() const {
    constexpr double parseShare = 0.8;
    const double parsed = parse.fraction();
    const std::size_t meshes = meshCount;
    // With the parse at 1 and 3 of 4 meshes written, the result is 0.8 + 0.2 * 0.75 = 0.95. A
    // count of 0 means that it is not known yet.
    const double written = meshes == 0 ? 0.0 : static_cast<double>(meshesWritten) / static_cast<double>(meshes);
    return parseShare * parsed + (1.0 - parseShare) * written;
}

std::optional<PreparedModel> prepareObjModel(const std::string& path, bool triangulate, const ImportOptions& options,
                                             const std::optional<ObjPrescan>& prescan, ImportListener* listener,
                                             PrepareWatch& watch) {
    adviseModelHeap();
    // Has to be set before the parse starts, so that one flag stops both the parser and the steps
    // below.
    watch.parse.cancelled = &watch.cancelled;
    ObjParseResult result = parseObjQuietly(path, triangulate, &watch.parse);
    if (watch.cancelled) return std::nullopt;
    ParsedObj parsed = announceParse(std::move(result), listener);

    PreparedModel prepared;
    prepared.path = path;
    prepared.options = options;
    const int faceSize = triangulate ? 3 : 4;
    std::size_t corners = 0;
    for (const tinyobj::shape_t& shape : parsed.shapes) corners += shape.mesh.indices.size();
    // An estimate for fraction(), rounded up: 65,537 corners give 2 pieces. The real count
    // replaces it once the meshes are built.
    watch.meshCount = (corners + importPieceVertices - 1) / importPieceVertices;

    MeshRunWriter writer;
    writer.largestPiece = importPieceVertices;
    writer.openRunsAtOnce = true; // every piece has a vector of its own, which moves without moving its vertices
    writer.begin = [&prepared](std::size_t count, int32_t materialIndex) {
        // The writer fills the vertices through the pointer returned, so a piece's vector must
        // keep the size it gets here.
        prepared.meshes.push_back(PreparedMesh{std::vector<Vertex>(count), materialIndex});
        return prepared.meshes.back().vertices.data();
    };
    writer.end = [&watch] { ++watch.meshesWritten; };
    prepared.baseMesh.faceSize = faceSize;
    prepared.baseMesh.path = path;
    writer.cornerPositions = &prepared.baseMesh.cornerPositions;
    std::vector<glm::vec3> cornerNormals;
    writer.cornerNormals = &cornerNormals;
    writer.listener = listener;
    writer.prescan = prescan ? &*prescan : nullptr;
    prepared.built = buildMeshes(parsed.attrib, parsed.shapes, faceSize, path, writer, options);
    watch.meshCount = prepared.meshes.size();
    if (prepared.meshes.empty()) throw std::runtime_error(path + ": no faces");
    if (watch.cancelled) return std::nullopt;

    // Has to come before the move below, which takes the positions out of `parsed`.
    prepared.bending = bendingRecords(prepared.baseMesh.cornerPositions, parsed.attrib.vertices, cornerNormals,
                                      faceSize, options.creaseAngleDegrees);
    cornerNormals = {};
    prepared.baseMesh.positions = std::move(parsed.attrib.vertices);
    if (prepared.baseMesh.cornerPositions.size() > maxBaseMeshEdges) (void)planBaseMeshEdges(prepared.baseMesh);
    if (watch.cancelled) return std::nullopt;

    prepared.materials = std::move(parsed.materials);
    prepared.pictures = decodeMaterialTextures(prepared.materials, baseFolderOf(path), &watch.cancelled);
    if (watch.cancelled) return std::nullopt;
    return prepared;
}

} // namespace quorvel
