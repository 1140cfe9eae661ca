// Reading OBJ/MTL data and turning it into per-material runs of vertices.
// Nothing here touches OpenGL: the import hands each finished run to a sink,
// which uploads it (or, in tests, keeps it).
#pragma once

#include "model_loading/DecodedTextures.hpp"
#include "model_loading/ImportListener.hpp"
#include "model_loading/ImportOptions.hpp"
#include "model_loading/NormalSource.hpp"
#include "model_loading/ObjPrescan.hpp"
#include "model_loading/Vertex.hpp"

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// A mesh buffer's byte size is a 32-bit signed count, which limits one run of
// faces to 67,108,863 vertices.
inline constexpr std::size_t maxMeshVertices =
    static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) / sizeof(Vertex);

// What the parser made of a file: its arrays, shapes and materials, and its
// messages (accessors named as the parser's own reader names them).
struct ParsedObj {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning;
    std::string error;
    bool valid = false;

    const tinyobj::attrib_t& GetAttrib() const { return attrib; }
    const std::vector<tinyobj::shape_t>& GetShapes() const { return shapes; }
    const std::vector<tinyobj::material_t>& GetMaterials() const { return materials; }
    const std::string& Warning() const { return warning; }
    const std::string& Error() const { return error; }
    bool Valid() const { return valid; }
};

// A parse watched from another thread: how far it has read, and a flag that
// ends it early (the file then reads as if it ended there; the result is to
// be thrown away).
struct ParseWatch {
    std::atomic<std::uint64_t> bytesRead{0};
    std::atomic<std::uint64_t> fileBytes{0}; // known once the file is open
    const std::atomic<bool>* cancelled = nullptr;

    // 0 to 1 by the bytes read; 0 until the file is open.
    double fraction() const {
        const std::uint64_t total = fileBytes;
        return total == 0 ? 0.0 : std::min(1.0, static_cast<double>(bytesRead) / static_cast<double>(total));
    }
};

// Tells `listener` the parse has started, then parses `path` and the MTL
// libraries it names (looked up in the file's own folder). The parser's
// warnings go to the listener; a failed parse throws std::runtime_error with
// the parser's error text.
ParsedObj parseObjFile(const std::string& path, bool triangulate, ImportListener* listener = nullptr);

// The same parse of OBJ text held in memory, with `mtlText` standing for every
// MTL library the text names; tells the listener only the warnings.
ParsedObj parseObjText(const std::string& objText, const std::string& mtlText, bool triangulate,
                                ImportListener* listener = nullptr);

// parseObjFile in two halves, so that the parse can run on another thread
// while what it says is told where the import takes the result:
// parseObjQuietly parses and tells nothing; announceParse then tells what
// parseObjFile tells and throws what it throws.
struct ObjParseResult {
    ParsedObj reader;
    bool parsed = false;
    DecodedTextures textures; // the pictures its materials name, when they were decoded with the parse
    std::optional<ObjPrescan> prescan; // the file's text, when it was prescanned before the parse
};
ObjParseResult parseObjQuietly(const std::string& path, bool triangulate, ParseWatch* watch = nullptr);
ParsedObj announceParse(ObjParseResult&& result, ImportListener* listener = nullptr);

// Smallest and largest position component over every face corner. A file
// without faces keeps the extreme finite floats.
struct ModelBounds {
    glm::vec3 min{std::numeric_limits<float>::max()};
    glm::vec3 max{std::numeric_limits<float>::lowest()};
};

// Receives one finished run of faces that share a material. The vector is
// reused for the next run once the sink returns.
using MeshRunSink = std::function<void(const std::vector<Vertex>& vertices, int32_t materialIndex)>;

// What buildMeshes found besides the runs: the bounds, and how many corners
// got their normal which way.
struct BuiltMeshes {
    ModelBounds bounds;
    NormalCounts normals;
};

// Walks the shapes in order and cuts each into runs at every change of
// material between consecutive faces; every face corner becomes its own
// vertex. File normals are normalised; a normal of zero length or with a
// non-finite component counts as missing. Faces without a normal on some
// corner get their flat face normal on all corners, unless
// `options.smoothNormals` asks for generated normals: then each corner
// without a normal gets its generated one (see NormalGenerator; the file's
// `s` lines choose between smoothing groups and the crease angle) and the
// other corners keep theirs. Faces without texture coordinates get (x + z, y + z).
// Tells `listener` (when given) shapeBuilt after every shape that has faces
// and meshesBuilt at the end. Whether the file has `s` lines (which choose
// the generated normals' rule) is read from the file at `path` when needed.
// Every face must have `faceSize` corners and every index must point into its
// array; otherwise, or when a run would exceed `maxRunVertices`, this throws
// std::runtime_error naming `path`. Normal and texture-coordinate indices in a
// file that has no normals or texture coordinates at all count as missing.
BuiltMeshes buildMeshes(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes, int faceSize,
                        const std::string& path, const MeshRunSink& sink, const ImportOptions& options = {},
                        std::size_t maxRunVertices = maxMeshVertices, ImportListener* listener = nullptr);

// Where buildMeshes writes the runs, for callers that have room for a run's
// vertices before it is built (the import maps each run's buffer): `begin`
// receives the number of vertices and the material of the next run and
// returns room for exactly that many, which buildMeshes then fills in order;
// `end` follows once the run is complete. The runs, their order, the output
// and the errors are those of the sink form above, except that a run of more
// than `largestPiece` vertices is handed over as consecutive pieces of whole
// faces, each of at most that many vertices (at least one face) and with the
// run's material; a run too long for `maxRunVertices` still throws as a whole.
// `begin` is called for every piece of a run before any of them is filled
// (two threads may fill one run across its pieces), then `end` once for each
// piece, in order.
// When `openRunsAtOnce` is set, the rooms `begin` returns stay valid until
// their `end`, however many are open: buildMeshes may then begin every piece
// of every run of the file before filling any (two threads share the whole
// file, not only each long run), and end them all afterwards, in order; after
// a fault (of a face or of `begin`), pieces may have been begun that are not
// ended.
// When `cornerPositions` is set, buildMeshes also fills it with the position
// index of every face corner, in file order, as it writes the corners (what
// the base mesh's edges are found from, without a pass of its own over the
// parse's indices). `cornerNormals` likewise receives every corner's normal
// as written. `listener` hears the progress as above; `prescan`, when given,
// says whether the file has `s` lines instead of the file itself.
struct MeshRunWriter {
    std::function<Vertex*(std::size_t vertexCount, int32_t materialIndex)> begin;
    std::function<void()> end;
    std::size_t largestPiece = std::numeric_limits<std::size_t>::max();
    bool openRunsAtOnce = false;
    std::vector<uint32_t>* cornerPositions = nullptr;
    std::vector<glm::vec3>* cornerNormals = nullptr;
    ImportListener* listener = nullptr;
    const ObjPrescan* prescan = nullptr;
};
BuiltMeshes buildMeshes(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes, int faceSize,
                        const std::string& path, const MeshRunWriter& writer, const ImportOptions& options = {},
                        std::size_t maxRunVertices = maxMeshVertices);

// The unit area normal of a polygon (Newell's method, in double precision),
// or +z when it has no area at all (or non-finite positions).
glm::vec3 polygonAreaNormal(const glm::vec3* positions, int cornerCount);

// The normal given to a face that has none of its own: the unit normal of its
// first three corners, or of the whole polygon when those are collinear (or
// so small that the float product vanished), or +z when the face has no area
// at all. Inline, as it runs once per face of a model without normals.
inline glm::vec3 flatFaceNormal(const glm::vec3* positions, int cornerCount) {
    const glm::vec3 n = glm::cross(positions[1] - positions[0], positions[2] - positions[1]);
    const float length = glm::length(n);
    if (length > 0.0f && std::isfinite(length)) return n / length;
    return polygonAreaNormal(positions, cornerCount);
}
// The same for a face's vertices.
glm::vec3 flatFaceNormal(const Vertex* corners, int cornerCount);

} // namespace quorvel
