#include "model_loading/ObjImport.hpp"

#include "gpu/PlaceholderTexture.hpp"
#include "model_loading/BaseMeshEdges.hpp"
#include "model_loading/ModelHeap.hpp"
#include "model_loading/ModelSources.hpp"
#include "model_loading/ObjParse.hpp"
#include "model_loading/PreparedModel.hpp"
#include "model_loading/SurfaceBending.hpp"
#include "model_loading/MtlMaterials.hpp"
#include "model_loading/TexturePrefetch.hpp"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace quorvel {

namespace {

// Why the picture at `path` (which the loader could not load) is missing,
// as the rest of "Warning: texture NAME: ".
std::string missingPictureReason(const std::string& path) {
    const std::optional<std::string> problem = notARegularFile(path);
    if (!problem) return "cannot be decoded";
    return *problem == "no such file or folder" ? "no such file" : *problem;
}

// What labels a model's objects and pictures: the file's name without its folders.
std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

} // namespace

TextureEntry& getTexture(Model& model, const std::string& name, const std::string& baseFolder, bool srgb,
                         DecodedTextures* decoded, MissingTexture missing, ImportListener* listener) {
    auto& cache = model.textures;
    if (name.empty()) {
        if (const auto found = cache.find(name); found != cache.end()) return found->second;
        Texture white(GL_TEXTURE_2D, GL_RGBA8, 1, 1, 1, 1);
        white.label("white");
        const std::array<unsigned char, 4> texel{255, 255, 255, 255};
        white.subImage(GL_RGBA, GL_UNSIGNED_BYTE, texel.data(), 0, 0, 0);
        return cache.emplace(name, TextureEntry{std::move(white), false}).first->second;
    }

    // Keyed by the path actually loaded, so a picture named in two ways (one
    // of them found by a fallback) is loaded once.
    TextureLocation location = findTexture(name, baseFolder);
    if (location.fallback && listener) listener->textureWarning("texture " + name + " found as " + location.path);
    if (const auto found = cache.find(location.path); found != cache.end()) return found->second;
    int32_t channels = 0;
    std::optional<DecodedImage> image = decoded ? decoded->take(location.path) : std::nullopt;
    try {
        // A named pipe or a device is never opened: reading one could wait forever.
        if (!image && notARegularFile(location.path)) throw std::runtime_error("could not load image: " + location.path);
        Texture texture = image ? textureFromImage(std::move(*image), location.path, true, srgb, &channels)
                                : loadTexture(location.path, true, srgb, &channels);
        return cache.emplace(std::move(location.path), TextureEntry{std::move(texture), channels == 4}).first->second;
    } catch (const std::runtime_error&) {
        if (missing == MissingTexture::Fail) throw;
    }
    const std::string line = "texture " + name + ": " + missingPictureReason(location.path);
    if (listener) listener->textureWarning(line);
    model.warnings.push_back("Warning: " + line);
    Texture placeholder = makePlaceholderTexture(srgb);
    placeholder.label(fileNameOf(location.path) + ": placeholder");
    return cache.emplace(std::move(location.path), TextureEntry{std::move(placeholder), false}).first->second;
}

namespace {

void buildMaterials(Model& model, const std::vector<tinyobj::material_t>& parsed, const std::string& baseFolder,
                    DecodedTextures& decoded, MissingTexture missing, ImportListener* listener) {
    // Each name is looked up (and a fallback announced) once per model, however
    // many maps name it.
    std::unordered_map<std::string, const TextureEntry*> byName;
    const auto textureNamed = [&](const std::string& name, bool srgb) {
        const auto [entry, added] = byName.try_emplace(name, nullptr);
        if (added) entry->second = &getTexture(model, name, baseFolder, srgb, &decoded, missing, listener);
        return entry->second;
    };

    const std::size_t count = parsed.size();
    model.materials.resize(count);
    model.materialNames.clear();
    for (const tinyobj::material_t& material : parsed) model.materialNames.push_back(material.name);
    for (std::size_t j = 0; j < count; ++j) {
        const MaterialValues values = materialValues(parsed[j]);
        Material& material = model.materials[j];
        material.diffuseMap = textureNamed(values.diffuseTexture, true);
        material.specularMap = textureNamed(values.specularTexture, true);
        material.normalMap = textureNamed(values.normalTexture, false);
        material.diffuse = values.diffuse;
        material.specular = values.specular;
        material.transparent = material.diffuseMap->hasAlpha || values.dissolved;
        if (listener) listener->materialBuilt(j + 1, count);
    }
    if (listener) listener->materialsBuilt();

    // Meshes whose faces name no material of `materials` (no usemtl, or a name
    // no library defines) are drawn with the default material, which every
    // imported model keeps ready; a file with no material at all also gets it
    // as its only element.
    const TextureEntry* white = &getTexture(model, "", baseFolder, true);
    model.defaultMaterial = Material{};
    model.defaultMaterial.diffuseMap = white;
    model.defaultMaterial.specularMap = white;
    model.defaultMaterial.normalMap = white;
    if (count == 0) model.materials.push_back(model.defaultMaterial);
}

} // namespace

void beginModel(Model& model, const std::string& name) {
    model.materialBuffer = Buffer(GL_UNIFORM_BUFFER, static_cast<int32_t>(sizeof(MaterialBlock)), nullptr,
                                  GL_DYNAMIC_STORAGE_BIT);
    model.materialBuffer.label(name + ": materials");
    model.vertexArray.label(name + ": vertex format");
}

void attachBending(Model& model, const std::vector<glm::vec4>& bending, const std::string& name) {
    if (bending.empty()) return;
    std::size_t first = 0;
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        Mesh& mesh = model.meshes[m];
        const auto count = static_cast<std::size_t>(mesh.vertexCount());
        mesh.bendBuffer =
            Buffer(GL_ARRAY_BUFFER, static_cast<int32_t>(count * sizeof(glm::vec4)), bending.data() + first, 0);
        mesh.bendBuffer.label(name + ": bending " + std::to_string(m));
        first += count;
    }
    model.vertexArray.setAttribFormat(1, 3, GL_FLOAT, 4, 0);
}

void finishModel(Model& model, const BuiltMeshes& built, BaseMeshSource source,
                 const std::vector<tinyobj::material_t>& materials, DecodedTextures& pictures,
                 const ImportOptions& options, ImportListener* listener) {
    model.boundsMin = built.bounds.min;
    model.boundsMax = built.bounds.max;
    model.normalSource = normalSourceOf(built.normals);
    model.hasCornersWithoutNormals = built.normals.flat + built.normals.generated > 0;
    const std::string baseFolder = baseFolderOf(source.path);
    model.keepBaseMeshSource(std::move(source));
    buildMaterials(model, materials, baseFolder, pictures, options.missingTexture, listener);
    model.vertexArray.setAttribFormat(0, 0, GL_FLOAT, 3, 0);
    model.vertexArray.setAttribFormat(0, 1, GL_FLOAT, 3, 12);
    model.vertexArray.setAttribFormat(0, 2, GL_FLOAT, 2, 24);
}

namespace {

// `parsed` empty: parse here.
Model importObj(const std::string& path, bool triangulate, const ImportOptions& options,
                std::optional<ObjParseResult> parsed, ImportListener* listener) {
    adviseModelHeap();
    Model model;
    const std::string name = fileNameOf(path);
    beginModel(model, name);

    // The pictures the materials name are decoded on the second core while
    // this thread parses (or were decoded with the parse ahead), so that
    // building the materials only uploads them.
    DecodedTextures decoded;
    std::optional<TexturePrefetch> prefetch;
    std::optional<ObjPrescan> prescan;
    if (parsed) {
        decoded = std::move(parsed->textures);
        prescan = std::move(parsed->prescan);
    } else {
        prefetch.emplace(path);
    }
    ParsedObj reader =
        parsed ? announceParse(std::move(*parsed), listener) : parseObjFile(path, triangulate, listener);

    const int faceSize = triangulate ? 3 : 4;
    // Each run is written straight into its buffer's storage, mapped for
    // writing: no copy of the vertices is made on the way to the driver.
    // Long runs come in pieces of at most 2 MiB, one buffer each: the
    // driver's storage for them then fits the blocks the parse has just
    // freed (its face lists), which are resident already, where one buffer
    // for a whole scan found no free block that large and took (and faulted
    // in) memory of its own on top of the parse's peak. The byte count of a
    // piece fits a signed 32-bit size.
    MeshRunWriter writer;
    writer.largestPiece = importPieceVertices;
    writer.openRunsAtOnce = true; // every piece has a buffer of its own
    writer.begin = [&model, &name](std::size_t count, int32_t materialIndex) {
        const auto byteSize = static_cast<int32_t>(count * sizeof(Vertex));
        model.meshes.push_back(Mesh{Buffer(GL_ARRAY_BUFFER, byteSize, nullptr, GL_MAP_WRITE_BIT), materialIndex, Buffer{}});
        model.meshes.back().vertexBuffer.label(name + ": vertices " + std::to_string(model.meshes.size() - 1));
        void* mapped = model.meshes.back().vertexBuffer.mapForWriting();
        if (mapped == nullptr) throw std::runtime_error("cannot map a vertex buffer for writing");
        return static_cast<Vertex*>(mapped);
    };
    std::size_t written = 0; // the meshes before this one are complete and unmapped
    writer.end = [&model, &written] {
        if (!model.meshes[written++].vertexBuffer.unmap())
            throw std::runtime_error("the driver lost a vertex buffer while it was written");
    };
    // What the base mesh's edges are found from, when a view first shows
    // them: the corners' position indices, gathered while the corners are
    // written, and the positions, which the parse result no longer needs
    // once the meshes are built.
    BaseMeshSource source;
    source.faceSize = faceSize;
    source.path = path;
    writer.cornerPositions = &source.cornerPositions;
    std::vector<glm::vec3> cornerNormals;
    writer.cornerNormals = &cornerNormals;
    writer.listener = listener;
    // Without a prescan of its own the import takes the one the prefetch made
    // beside the parse, rather than reading the file again here.
    if (!prescan && prefetch) prescan = prefetch->prescan();
    writer.prescan = prescan ? &*prescan : nullptr;
    const BuiltMeshes built = buildMeshes(reader.GetAttrib(), reader.GetShapes(), faceSize, path, writer, options);
    // Nothing to show: an empty file, or one with no line the parser reads as a face.
    if (model.meshes.empty()) throw std::runtime_error(path + ": no faces");
    // Where corners at one position disagree on their normal, the shape
    // bends by normals they share and hard edges stay straight; the
    // records follow the meshes' vertices, which are the corners in order.
    const std::vector<glm::vec4> bending = bendingRecords(source.cornerPositions, reader.GetAttrib().vertices,
                                                          cornerNormals, faceSize, options.creaseAngleDegrees);
    cornerNormals = {};
    attachBending(model, bending, name);

    // The parse is this function's own and is dropped on return.
    source.positions = std::move(reader.attrib.vertices);
    // Only a model this large can have more edges than one buffer holds: it
    // fails here, as it always has, rather than when its edges are first shown.
    if (source.cornerPositions.size() > maxBaseMeshEdges) (void)planBaseMeshEdges(source);

    if (prefetch) decoded = prefetch->finish();
    finishModel(model, built, std::move(source), reader.GetMaterials(), decoded, options, listener);
    return model;
}

} // namespace

Model loadObjModel(const std::string& path, bool triangulate, const ImportOptions& options,
                   ImportListener* listener) {
    return importObj(path, triangulate, options, std::nullopt, listener);
}

Model loadObjModel(const std::string& path, bool triangulate, const ImportOptions& options, ParseAhead* ahead,
                   ImportListener* listener) {
    return importObj(path, triangulate, options, ahead ? ahead->take(path, triangulate, listener) : std::nullopt,
                     listener);
}

Model loadObjModel(const std::string& path, bool triangulate, const ImportOptions& options, ObjParseResult&& parsed,
                   ImportListener* listener) {
    return importObj(path, triangulate, options, std::move(parsed), listener);
}

} // namespace quorvel
