#include "model_loading/ObjParse.hpp"

#include "model_loading/ModelHeap.hpp"
#include "model_loading/NormalGeneration.hpp"
#include "model_loading/SecondCoreTask.hpp"
#include "shaders/SceneFrame.hpp"

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace quorvel {

namespace {

// Reads a file in large blocks for the parser, counting what it has read,
// and ends it early when the watch is cancelled.
class WatchedFileBuffer : public std::streambuf {
public:
    WatchedFileBuffer(std::FILE* source, ParseWatch* progress) : file(source), watch(progress) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (watch && watch->cancelled && watch->cancelled->load()) return traits_type::eof();
        const std::size_t count = std::fread(block.data(), 1, block.size(), file);
        if (count == 0) return traits_type::eof();
        if (watch) watch->bytesRead += count;
        setg(block.data(), block.data(), block.data() + count);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::FILE* file;
    ParseWatch* watch;
    std::array<char, std::size_t{1} << 20> block{};
};

void reportOutcome(const ParsedObj& parsed, ImportListener* listener) {
    if (!parsed.valid) throw std::runtime_error(parsed.error);
    if (!parsed.warning.empty() && listener) listener->parserWarnings(parsed.warning);
}

// The parser's reader without vertex colours, its MTL libraries looked up
// next to the OBJ file.
void parseStream(ParsedObj& parsed, std::istream& stream, tinyobj::MaterialReader& materials, bool triangulate) {
    parsed.valid = tinyobj::LoadObj(&parsed.attrib, &parsed.shapes, &parsed.materials, &parsed.warning, &parsed.error,
                                    &stream, &materials, triangulate, false);
}

} // namespace

ObjParseResult parseObjQuietly(const std::string& path, bool triangulate, ParseWatch* watch) {
    adviseModelHeap();
    ObjParseResult result;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        result.reader.error = "Cannot open file [" + path + "]\n";
        return result;
    }
    if (watch) {
        std::error_code ignored;
        const std::uintmax_t size = std::filesystem::file_size(path, ignored);
        watch->fileBytes = size == static_cast<std::uintmax_t>(-1) ? 0 : size;
    }
    // The MTL libraries are looked for in the OBJ file's folder.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash) + '/';
    tinyobj::MaterialFileReader materials(folder);
    auto buffer = std::make_unique<WatchedFileBuffer>(file.get(), watch);
    std::istream stream(buffer.get());
    parseStream(result.reader, stream, materials, triangulate);
    result.parsed = result.reader.valid;
    return result;
}

ParsedObj announceParse(ObjParseResult&& result, ImportListener* listener) {
    if (listener) listener->parseStarted();
    reportOutcome(result.reader, listener);
    return std::move(result.reader);
}

ParsedObj parseObjFile(const std::string& path, bool triangulate, ImportListener* listener) {
    return announceParse(parseObjQuietly(path, triangulate), listener);
}

ParsedObj parseObjText(const std::string& objText, const std::string& mtlText, bool triangulate,
                       ImportListener* listener) {
    ParsedObj parsed;
    std::stringbuf objBuffer(objText);
    std::stringbuf mtlBuffer(mtlText);
    std::istream objStream(&objBuffer);
    std::istream mtlStream(&mtlBuffer);
    tinyobj::MaterialStreamReader materials(mtlStream);
    parseStream(parsed, objStream, materials, triangulate);
    reportOutcome(parsed, listener);
    return parsed;
}

glm::vec3 polygonAreaNormal(const glm::vec3* positions, int cornerCount) {
    // Newell's method, in double precision.
    glm::dvec3 area(0.0);
    for (int i = 0; i < cornerCount; ++i) {
        const glm::dvec3 a(positions[i]);
        const glm::dvec3 b(positions[(i + 1) % cornerCount]);
        area += glm::cross(a, b);
    }
    const double areaLength = glm::length(area);
    if (areaLength > 0.0 && std::isfinite(areaLength)) return glm::vec3(area / areaLength);
    return glm::vec3(0.0f, 0.0f, 1.0f);
}

glm::vec3 flatFaceNormal(const Vertex* corners, int cornerCount) {
    std::vector<glm::vec3> positions(static_cast<std::size_t>(cornerCount));
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = corners[i].position;
    return flatFaceNormal(positions.data(), cornerCount);
}

namespace {

// Runs of at least this many faces are built on two threads. Low enough for
// a model cut into groups (a scan of 124k triangles in eight groups builds
// as fast as in one); each half still takes several times as long as
// starting its thread.
constexpr std::size_t parallelRunFaces = 4096;

std::string shapeLabel(const std::string& path, const tinyobj::shape_t& shape) {
    return path + ": shape \"" + shape.name + "\"";
}

// A face that cannot be built, with the shape it lies in, so that the
// shapes before it count as built.
struct FaceFault : std::runtime_error {
    FaceFault(const std::string& message, const tinyobj::shape_t* where) : std::runtime_error(message), shape(where) {}
    const tinyobj::shape_t* shape;
};

[[noreturn]] void badIndex(const std::string& path, const tinyobj::shape_t& shape, std::size_t face,
                           const char* kind, int index, std::size_t count) {
    std::string where = shapeLabel(path, shape) + ", face " + std::to_string(face + 1) + ": ";
    if (index < 0) throw FaceFault(where + "a " + kind + " index points before the first " + kind, &shape);
    throw FaceFault(where + kind + " index " + std::to_string(static_cast<long long>(index) + 1) +
                        " is past the last of the file's " + std::to_string(count) + " " + kind + "s",
                    &shape);
}

// Rejects shapes whose faces are not all `faceSize` corners long, before any
// of their indices is used.
void checkFaces(const std::string& path, const tinyobj::shape_t& shape, std::size_t faceSize) {
    const tinyobj::mesh_t& mesh = shape.mesh;
    const std::size_t n = mesh.indices.size();
    for (std::size_t k = 0; k < mesh.num_face_vertices.size(); ++k) {
        const unsigned corners = mesh.num_face_vertices[k];
        if (corners != faceSize)
            throw std::runtime_error(shapeLabel(path, shape) + ", face " + std::to_string(k + 1) + " has " +
                                     std::to_string(corners) + " corners, but every face of a " +
                                     (faceSize == 3 ? "triangle" : "quad") + " model must have " +
                                     std::to_string(faceSize));
    }
    // The parser stores a polygon's corner count in one byte, so a huge
    // polygon can pass the check above; the index count cannot lie.
    if (n % faceSize != 0 || n / faceSize != mesh.num_face_vertices.size())
        throw std::runtime_error(shapeLabel(path, shape) + " has " + std::to_string(n) +
                                 " corner indices, which do not make whole faces of " + std::to_string(faceSize) +
                                 " corners");
    if (mesh.material_ids.size() != n / faceSize)
        throw std::runtime_error(shapeLabel(path, shape) + " has " + std::to_string(mesh.material_ids.size()) +
                                 " material ids for " + std::to_string(n / faceSize) + " faces");
}

// Writes the vertices of faces: the file's arrays, the options and the
// normal generator (made when the first corner needs a generated normal; it
// covers the whole file, numbering faces over all shapes) are shared by all
// shapes of one file. Without generated normals write() touches nothing but
// its own output, so two threads may write two parts of a run at once.
// The scene frame of the box round every position of the file (those no face
// uses too: known before any face is written, and the same for every run).
SceneFrame positionFrame(const std::vector<tinyobj::real_t>& xyz) {
    if (xyz.size() < 3) return SceneFrame{};
    glm::vec3 low(xyz[0], xyz[1], xyz[2]), high = low;
    for (std::size_t i = 3; i + 2 < xyz.size(); i += 3) {
        const glm::vec3 p(xyz[i], xyz[i + 1], xyz[i + 2]);
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    return sceneFrameOf(low, high);
}

class FaceWriter {
public:
    // `cornerPositions`, when not null, receives each written corner's
    // position index at the corner's place in the file (face number over all
    // shapes times the corner count, plus the corner).
    // `cornerNormals`, when not null, receives each corner's normal there too.
    // `fileCorners` is the number of face corners in the file.
    FaceWriter(const tinyobj::attrib_t& fileAttrib, const std::vector<tinyobj::shape_t>& fileShapes, int cornerCount,
               std::size_t fileCorners, const std::string& filePath, const ImportOptions& importOptions,
               uint32_t* cornerPositionsOut, glm::vec3* cornerNormalsOut, const ObjPrescan* filePrescan)
        : attrib(fileAttrib), shapes(fileShapes), faceSize(cornerCount), corners(static_cast<std::size_t>(cornerCount)),
          path(filePath), options(importOptions), prescan(filePrescan), cornerPositions(cornerPositionsOut),
          cornerNormals(cornerNormalsOut),
          positionCount(fileAttrib.vertices.size() / 3),
          normalCount(fileAttrib.normals.size() / 3), texCoordCount(fileAttrib.texcoords.size() / 2),
          positions(fileAttrib.vertices.data()), normals(fileAttrib.normals.data()),
          texCoords(fileAttrib.texcoords.data()), texFrame(positionFrame(fileAttrib.vertices)) {
        // A smooth surface's normal is named by every corner around its
        // vertex (about six): each is then normalised once, not per corner.
        if (normalCount != 0 && normalCount < fileCorners) {
            unitNormals.resize(normalCount);
            for (std::size_t k = 0; k < normalCount; ++k) {
                glm::vec3 unit(0.0f);
                const bool usable = unitFileNormal(normals + 3 * k, unit);
                unitNormals[k] = glm::vec4(unit, usable ? 1.0f : 0.0f);
            }
        }
    }

    // Writes the faces [first, last) of `shape`, whose first face is face
    // `shapeFaceBase` of the file, to `out`; returns their bounds and normal counts.
    BuiltMeshes write(const tinyobj::shape_t& shape, std::size_t shapeFaceBase, std::size_t first, std::size_t last,
                      Vertex* out);

    // Whether the file's text has `s` lines: from its prescan, or read now (a
    // file that cannot be read has none).
    bool smoothingLines() const {
        if (prescan) return prescan->smoothingLines;
        try {
            return prescanObjFile(path).smoothingLines;
        } catch (const std::runtime_error&) {
            return false;
        }
    }

    // Whether two threads may call write() at once: not with generated normals.
    bool mayShareRuns() const { return !options.smoothNormals; }
    std::size_t cornersPerFace() const { return corners; }

private:
    template <std::size_t Corners>
    BuiltMeshes writeFaces(const tinyobj::shape_t& shape, std::size_t shapeFaceBase, std::size_t first,
                           std::size_t last, Vertex* out);

    const tinyobj::attrib_t& attrib;
    const std::vector<tinyobj::shape_t>& shapes;
    const int faceSize;
    const std::size_t corners;
    const std::string& path;
    const ImportOptions& options;
    const ObjPrescan* const prescan;
    uint32_t* const cornerPositions;
    glm::vec3* const cornerNormals;
    const std::size_t positionCount;
    const std::size_t normalCount;
    const std::size_t texCoordCount;
    const float* const positions;
    const float* const normals;
    const float* const texCoords;
    // Faces without texture coordinates take theirs from their positions, in
    // the frame of the file's positions, so they look alike at any size.
    const SceneFrame texFrame;
    std::vector<glm::vec4> unitNormals; // w: 1 for a usable normal, 0 for one that counts as missing; or empty
    std::optional<NormalGenerator> generator;
};

BuiltMeshes FaceWriter::write(const tinyobj::shape_t& shape, std::size_t shapeFaceBase, std::size_t first,
                              std::size_t last, Vertex* out) {
    return corners == 3 ? writeFaces<3>(shape, shapeFaceBase, first, last, out)
                        : writeFaces<4>(shape, shapeFaceBase, first, last, out);
}

// The corner count is a constant here so that a face's corners stay in
// registers: the loops unroll, the flat normal is found from the positions
// just read rather than from memory just written, and each vertex is stored
// once, with no per-face clearing or variable-length copy.
template <std::size_t Corners>
BuiltMeshes FaceWriter::writeFaces(const tinyobj::shape_t& shape, std::size_t shapeFaceBase, std::size_t first,
                                   std::size_t last, Vertex* out) {
    BuiltMeshes part;
    const tinyobj::index_t* const indices = shape.mesh.indices.data();
    for (std::size_t f = first; f < last; ++f, out += Corners) {
        const tinyobj::index_t* const index = indices + f * Corners;
        glm::vec3 position[Corners];
        glm::vec3 normal[Corners];
        glm::vec2 texCoord[Corners];
        bool hasFileNormal[Corners];
        bool lacksNormal = false;
        bool lacksTexCoord = false;
        for (std::size_t i = 0; i < Corners; ++i) {
            const int v = index[i].vertex_index;
            if (v < 0 || static_cast<std::size_t>(v) >= positionCount)
                badIndex(path, shape, f, "position", v, positionCount);
            const float* p = positions + 3 * static_cast<std::size_t>(v);
            position[i] = glm::vec3(p[0], p[1], p[2]);
            if (cornerPositions) cornerPositions[(shapeFaceBase + f) * Corners + i] = static_cast<uint32_t>(v);

            // -1 is the parser's "no index"; anything below it is a
            // relative index that reached before the first element. A
            // file without any normals (or texture coordinates) has
            // nothing its indices could mean, so the face is treated as
            // lacking them; some exporters write such indices anyway.
            const int m = index[i].normal_index;
            hasFileNormal[i] = false;
            normal[i] = glm::vec3(0.0f);
            if (m >= 0 && static_cast<std::size_t>(m) < normalCount) {
                if (!unitNormals.empty()) {
                    const glm::vec4& unit = unitNormals[static_cast<std::size_t>(m)];
                    normal[i] = glm::vec3(unit);
                    hasFileNormal[i] = unit.w != 0.0f;
                } else {
                    hasFileNormal[i] = unitFileNormal(normals + 3 * static_cast<std::size_t>(m), normal[i]);
                }
            } else if (m != -1 && normalCount != 0) {
                badIndex(path, shape, f, "normal", m, normalCount);
            }
            lacksNormal = lacksNormal || !hasFileNormal[i];

            const int t = index[i].texcoord_index;
            texCoord[i] = glm::vec2(0.0f);
            if (t >= 0 && static_cast<std::size_t>(t) < texCoordCount) {
                const float* q = texCoords + 2 * static_cast<std::size_t>(t);
                texCoord[i] = glm::vec2(q[0], q[1]);
            } else if (t == -1 || texCoordCount == 0) {
                lacksTexCoord = true;
            } else {
                badIndex(path, shape, f, "texture coordinate", t, texCoordCount);
            }

            part.bounds.min = glm::min(part.bounds.min, position[i]);
            part.bounds.max = glm::max(part.bounds.max, position[i]);
        }
        if (!lacksNormal) {
            part.normals.fromFile += Corners;
        } else if (!options.smoothNormals) {
            const glm::vec3 flat = flatFaceNormal(position, static_cast<int>(Corners));
            for (std::size_t i = 0; i < Corners; ++i) normal[i] = flat;
            part.normals.flat += Corners;
        } else {
            if (!generator)
                generator.emplace(attrib, shapes, faceSize, NormalGenerator::ruleFor(shapes, smoothingLines()),
                                  options.creaseAngleDegrees, path);
            const auto id = static_cast<uint32_t>(shapeFaceBase + f);
            const bool smooth = generator->smooths(id);
            const glm::vec3 flat = flatFaceNormal(position, static_cast<int>(Corners));
            for (std::size_t i = 0; i < Corners; ++i) {
                if (hasFileNormal[i]) {
                    ++part.normals.fromFile;
                } else if (smooth) {
                    normal[i] = generator->normalAt(id, index[i].vertex_index, flat);
                    ++part.normals.generated;
                } else {
                    normal[i] = flat;
                    ++part.normals.flat;
                }
            }
        }
        if (lacksTexCoord) {
            // (The unit is a power of two: multiplying by its inverse is exact.)
            const float inverseUnit = 1.0f / texFrame.unit;
            for (std::size_t i = 0; i < Corners; ++i) {
                const glm::vec3 p = (position[i] - texFrame.centre) * inverseUnit;
                texCoord[i] = glm::vec2(p.x + p.z, p.y + p.z);
            }
        }
        for (std::size_t i = 0; i < Corners; ++i) {
            out[i].position = position[i];
            out[i].normal = normal[i];
            out[i].texCoord = texCoord[i];
        }
        if (cornerNormals)
            for (std::size_t i = 0; i < Corners; ++i) cornerNormals[(shapeFaceBase + f) * Corners + i] = normal[i];
    }
    return part;
}

void merge(BuiltMeshes& into, const BuiltMeshes& part) {
    into.bounds.min = glm::min(into.bounds.min, part.bounds.min);
    into.bounds.max = glm::max(into.bounds.max, part.bounds.max);
    into.normals.fromFile += part.normals.fromFile;
    into.normals.generated += part.normals.generated;
    into.normals.flat += part.normals.flat;
}

// Where a run's faces go: consecutive pieces of `pieceFaces` faces each (the
// last may be shorter), each with room of its own; the run starts at face
// `firstFace` of its shape.
struct RunRoom {
    Vertex* const* pieces;
    std::size_t pieceFaces;
    std::size_t firstFace;
};

// Writes the faces [first, last) of a run, across as many of its pieces as
// they span.
BuiltMeshes writeSpan(FaceWriter& faces, const tinyobj::shape_t& shape, std::size_t shapeFaceBase, std::size_t first,
                      std::size_t last, const RunRoom& room) {
    BuiltMeshes built;
    while (first < last) {
        const std::size_t piece = (first - room.firstFace) / room.pieceFaces;
        const std::size_t pieceStart = room.firstFace + piece * room.pieceFaces;
        const std::size_t end = std::min(last, pieceStart + room.pieceFaces);
        merge(built, faces.write(shape, shapeFaceBase, first, end,
                                 room.pieces[piece] + (first - pieceStart) * faces.cornersPerFace()));
        first = end;
    }
    return built;
}

// Writes `count` faces with `write(from, to)` (face positions counted from
// 0): when FaceWriter lets them be shared and they are enough, two threads
// each write their half; the writes fault in the buffers' memory, which the
// second core halves (generated normals share one generator and stay on this
// thread). An error of the first half is the one reported, as it comes
// first in the file; the second half is waited for either way.
template <typename Write>
BuiltMeshes writeInTwo(const FaceWriter& faces, std::size_t count, const Write& write) {
    if (!faces.mayShareRuns() || count < parallelRunFaces) return write(std::size_t{0}, count);
    const std::size_t middle = count / 2;
    SecondCoreTask<BuiltMeshes> secondHalf([&write, middle, count](const std::atomic<bool>&) {
        return write(middle, count);
    });
    BuiltMeshes built = write(std::size_t{0}, middle); // on a throw, the task is waited for as it goes
    merge(built, secondHalf.get());
    return built;
}

// Writes the faces [first, last) of `shape`, a whole run, to its room,
// shared between two threads when long enough.
BuiltMeshes writeRun(FaceWriter& faces, const tinyobj::shape_t& shape, std::size_t shapeFaceBase, std::size_t first,
                     std::size_t last, const RunRoom& room) {
    return writeInTwo(faces, last - first, [&](std::size_t from, std::size_t to) {
        return writeSpan(faces, shape, shapeFaceBase, first + from, first + to, room);
    });
}

} // namespace

BuiltMeshes buildMeshes(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes, int faceSize,
                        const std::string& path, const MeshRunSink& sink, const ImportOptions& options,
                        std::size_t maxRunVertices, ImportListener* listener) {
    // The runs are built in place in one vector, reused from run to run.
    std::vector<Vertex> staged;
    int32_t material = -1;
    MeshRunWriter writer;
    writer.begin = [&](std::size_t count, int32_t materialIndex) {
        staged.resize(count);
        material = materialIndex;
        return staged.data();
    };
    writer.end = [&] { sink(staged, material); };
    writer.listener = listener;
    return buildMeshes(attrib, shapes, faceSize, path, writer, options, maxRunVertices);
}

namespace {

// One run of faces with one material, [first, last) of its shape.
struct PlannedRun {
    const tinyobj::shape_t* shape;
    std::size_t shapeFaceBase;
    std::size_t first;
    std::size_t last;
    int32_t material;
    bool endsShape; // the shape's last run: its progress line follows
};

// The file's runs in order, each shape checked before its runs are listed.
// A fault is kept in `fault`, and the runs before it are listed, so that
// they are built (and their progress printed) before it is reported, as
// when each shape was checked just before it was built.
std::vector<PlannedRun> planRuns(const std::vector<tinyobj::shape_t>& shapes, std::size_t corners,
                                 const std::string& path, std::size_t maxRunVertices, std::exception_ptr& fault) {
    std::vector<PlannedRun> runs;
    std::size_t faceBase = 0;
    try {
        for (const tinyobj::shape_t& shape : shapes) {
            const std::size_t n = shape.mesh.indices.size();
            const std::size_t shapeFaceBase = faceBase;
            faceBase += n / corners;
            if (n == 0) continue;
            checkFaces(path, shape, corners);
            const std::size_t faceCount = n / corners;
            const int* const materialIds = shape.mesh.material_ids.data();
            std::size_t k = 0;
            while (k < faceCount) {
                // One run: the faces up to the next change of material.
                const int32_t material = materialIds[k];
                std::size_t runEnd = k + 1;
                while (runEnd < faceCount && materialIds[runEnd] == material) ++runEnd;
                if ((runEnd - k) * corners > maxRunVertices)
                    throw std::runtime_error(shapeLabel(path, shape) + " has a run of more than " +
                                             std::to_string(maxRunVertices) +
                                             " vertices with one material, more than one mesh buffer can hold");
                runs.push_back(PlannedRun{&shape, shapeFaceBase, k, runEnd, material, runEnd == faceCount});
                k = runEnd;
            }
        }
    } catch (const std::runtime_error&) {
        fault = std::current_exception();
    }
    return runs;
}

// Writes the faces of `runs` from the `from`-th to before the `to`-th,
// counted over all of them in order; `rooms[i]` is run i's room.
BuiltMeshes writeFacesOfRuns(FaceWriter& faces, const std::vector<PlannedRun>& runs, const std::vector<RunRoom>& rooms,
                             std::size_t from, std::size_t to) {
    BuiltMeshes built;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < runs.size() && offset < to; ++i) {
        const PlannedRun& run = runs[i];
        const std::size_t length = run.last - run.first;
        const std::size_t start = std::max(from, offset), end = std::min(to, offset + length);
        if (start < end)
            merge(built, writeSpan(faces, *run.shape, run.shapeFaceBase, run.first + (start - offset),
                                   run.first + (end - offset), rooms[i]));
        offset += length;
    }
    return built;
}

} // namespace

BuiltMeshes buildMeshes(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes, int faceSize,
                        const std::string& path, const MeshRunWriter& writer, const ImportOptions& options,
                        std::size_t maxRunVertices) {
    if (faceSize != 3 && faceSize != 4) throw std::invalid_argument("buildMeshes: faceSize must be 3 or 4");
    const auto corners = static_cast<std::size_t>(faceSize);
    std::size_t cornerCount = 0;
    for (const tinyobj::shape_t& shape : shapes) cornerCount += shape.mesh.indices.size();
    if (writer.cornerPositions) writer.cornerPositions->resize(cornerCount);
    if (writer.cornerNormals) writer.cornerNormals->resize(cornerCount);
    FaceWriter faces(attrib, shapes, faceSize, cornerCount, path, options,
                     writer.cornerPositions ? writer.cornerPositions->data() : nullptr,
                     writer.cornerNormals ? writer.cornerNormals->data() : nullptr, writer.prescan);
    std::exception_ptr fault;
    const std::vector<PlannedRun> runs = planRuns(shapes, corners, path, maxRunVertices, fault);
    const std::size_t pieceFaces = std::max<std::size_t>(1, writer.largestPiece / corners);
    std::size_t totalFaces = 0;
    for (const PlannedRun& run : runs) totalFaces += run.last - run.first;

    // Every piece gets its room before any of its run is written, so that a
    // run is shared between two threads as a whole, not piece by piece; with
    // a writer whose rooms may all be open at once, every run's pieces get
    // their room first and the two threads share the whole file.
    std::vector<Vertex*> pieces;
    std::vector<std::size_t> firstPiece(runs.size() + 1, 0);
    const auto beginRun = [&](std::size_t i) {
        const PlannedRun& run = runs[i];
        firstPiece[i] = pieces.size();
        for (std::size_t start = run.first; start < run.last; start += pieceFaces)
            pieces.push_back(writer.begin(std::min(pieceFaces, run.last - start) * corners, run.material));
        firstPiece[i + 1] = pieces.size();
    };
    const auto roomOf = [&](std::size_t i) { return RunRoom{pieces.data() + firstPiece[i], pieceFaces, runs[i].first}; };
    std::size_t shapesBuilt = 0;
    const auto shapeDone = [&] {
        ++shapesBuilt;
        if (writer.listener) writer.listener->shapeBuilt(shapesBuilt, shapes.size());
    };
    const auto endRun = [&](std::size_t i) {
        for (std::size_t p = firstPiece[i]; p < firstPiece[i + 1]; ++p) writer.end();
        if (runs[i].endsShape) shapeDone();
    };

    BuiltMeshes built;
    if (!writer.openRunsAtOnce || !faces.mayShareRuns()) {
        // Run by run: each run's pieces begun, written and ended, and the
        // progress told after each shape.
        for (std::size_t i = 0; i < runs.size(); ++i) {
            beginRun(i);
            merge(built, writeRun(faces, *runs[i].shape, runs[i].shapeFaceBase, runs[i].first, runs[i].last,
                                  roomOf(i)));
            endRun(i);
        }
    } else {
        for (std::size_t i = 0; i < runs.size(); ++i) beginRun(i);
        std::vector<RunRoom> rooms;
        rooms.reserve(runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) rooms.push_back(roomOf(i));
        try {
            built = writeInTwo(faces, totalFaces, [&](std::size_t from, std::size_t to) {
                return writeFacesOfRuns(faces, runs, rooms, from, to);
            });
        } catch (const FaceFault& faceFault) {
            // The fault thrown is the first in the file (each half stops at
            // its first, and the first half's wins): the shapes before its
            // own are built, as when each run is built in turn.
            for (std::size_t i = 0; i < runs.size() && runs[i].shape != faceFault.shape; ++i)
                if (runs[i].endsShape) shapeDone();
            throw;
        }
        for (std::size_t i = 0; i < runs.size(); ++i) endRun(i);
    }
    if (fault) std::rethrow_exception(fault);
    if (writer.listener) writer.listener->meshesBuilt();
    return built;
}

} // namespace quorvel
