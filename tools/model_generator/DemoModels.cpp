/*
 * Builds five demo models from a table and saves each as an OBJ, an MTL and the textures it names.
 * writeDemoModels walks the table and calls writeModel once for triangles and, where the entry has
 * a quad version, again for quads. writeModel builds the mesh, turns the material entries into MTL
 * records, writes the files and appends their relative paths to one shared list. writeLargeModel
 * skips the table and saves a single torus as an OBJ only.
 */
#include "DemoModels.hpp"

#include "Images.hpp"
#include "Shapes.hpp"

#include <algorithm>
#include <functional>
#include <string>

namespace quorvel::modelgen {

namespace {

namespace fs = std::filesystem;

// The cell and stripe counts passed in writeTexture (4, 8 and 16) divide this size exactly, so the
// pictures hold whole cells and tile without a cut one at the edge.
constexpr int32_t textureSize = 256;
constexpr int32_t ddsTextureSize = 128; // uncompressed, so kept smaller

// Texture files and how to make them; written once per model folder that
// uses them, so that every folder is complete on its own.
enum class TextureId { WarmChecker, BlueStripes, GreenGrid, IvoryGrid, CoralStripes, SkyGrid, Tiles };

struct TextureFile {
    TextureId id;
    const char* fileName;
};

constexpr TextureFile textureFiles[] = {
    {TextureId::WarmChecker, "checker_warm.png"}, {TextureId::BlueStripes, "stripes_blue.png"},
    {TextureId::GreenGrid, "grid_green.png"},     {TextureId::IvoryGrid, "grid_ivory.png"},
    {TextureId::CoralStripes, "stripes_coral.png"}, {TextureId::SkyGrid, "grid_sky.png"},
    {TextureId::Tiles, "tiles.dds"},
};

// Linear search of the table; the result points to a string literal and stays valid for the whole
// run.
const char* fileName(TextureId id) {
    for (const TextureFile& file : textureFiles)
        if (file.id == id) return file.fileName;
    return "";
}

// A new TextureId needs a case here as well as a row in textureFiles: without a case no file is
// written, yet writeModel still lists its path.
void writeTexture(TextureId id, const fs::path& file) {
    switch (id) {
    case TextureId::WarmChecker:
        writePng(file, checker(textureSize, 8, {250, 240, 220}, {220, 70, 40}));
        break;
    case TextureId::BlueStripes:
        writePng(file, stripes(textureSize, 8, {240, 245, 255}, {40, 90, 210}));
        break;
    case TextureId::GreenGrid:
        writePng(file, gradientGrid(textureSize, {230, 250, 120}, {30, 150, 70}, {20, 40, 20}, 8));
        break;
    case TextureId::IvoryGrid:
        writePng(file, gradientGrid(textureSize, {255, 250, 235}, {200, 170, 120}, {90, 60, 30}, 8));
        break;
    case TextureId::CoralStripes:
        writePng(file, stripes(textureSize, 4, {255, 230, 200}, {240, 110, 90}));
        break;
    case TextureId::SkyGrid:
        writePng(file, gradientGrid(textureSize, {250, 250, 255}, {90, 140, 230}, {30, 40, 90}, 16));
        break;
    case TextureId::Tiles:
        // DDS texels keep their own (linear) format, where the PNGs are read
        // as sRGB: store the colours linearized so that both look alike.
        writeDdsBgrx(file, linearized(tiles(ddsTextureSize, 4, {235, 200, 90}, {70, 160, 190}, {60, 50, 45})));
        break;
    }
}

struct MaterialSpec {
    const char* name;
    TextureId texture;
    float shininess;
};

// The order of `materials` matters: writeModel appends the names in this order, and the material
// index in each face built by `build` selects from them.
struct ModelSpec {
    const char* folder;   // the number makes the nicest model sort first
    const char* baseName; // of the .obj and .mtl files
    const char* description;
    std::vector<MaterialSpec> materials;
    std::function<PolyMesh(FaceKind)> build;
    // False for the icosphere, whose builder ignores the face kind and would only repeat the same
    // mesh under quads.
    bool hasQuadVersion;
};

std::vector<ModelSpec> demoModels() {
    return {
        {"01_torus",
         "torus",
         "torus, 12 x 8 segments, three materials in alternating bands",
         {{"torus_checker", TextureId::WarmChecker, 64.0f},
          {"torus_stripes", TextureId::BlueStripes, 32.0f},
          {"torus_grid", TextureId::GreenGrid, 16.0f}},
         [](FaceKind kind) { return torus(kind, 12, 8, 0.7f, 0.3f, 3, 2); },
         true},
        {"02_rounded_cube",
         "rounded_cube",
         "cube with rounded edges, 3 x 3 cells per side",
         {{"rounded_cube_tiles", TextureId::Tiles, 32.0f}},
         [](FaceKind kind) { return roundedCube(kind, 0.8f, 0.3f); },
         true},
        {"03_icosphere",
         "icosphere",
         "icosahedron subdivided once, on the unit sphere",
         {{"icosphere_grid", TextureId::SkyGrid, 48.0f}},
         [](FaceKind) { return icosphere(1, 1.0f); },
         false},
        {"04_capsule",
         "capsule",
         "capsule, 12 segments, two rings per cap",
         {{"capsule_stripes", TextureId::CoralStripes, 32.0f}},
         [](FaceKind kind) { return capsule(kind, 12, 2, 0.5f, 0.5f); },
         true},
        {"05_pawn",
         "pawn",
         "chess pawn, a profile of 14 points turned in 12 segments",
         {{"pawn_ivory", TextureId::IvoryGrid, 24.0f}},
         [](FaceKind kind) { return pawn(kind, 12); },
         true},
    };
}

// Paths are recorded relative to `root`, such as triangulated/01_torus/torus.obj, and only after
// the write returned, so a write that throws leaves its file out of `written`.
void writeModel(const fs::path& root, const ModelSpec& spec, FaceKind kind, std::vector<fs::path>& written) {
    const fs::path relativeFolder = fs::path(kind == FaceKind::Triangles ? "triangulated" : "quads") / spec.folder;
    const fs::path folder = root / relativeFolder;
    fs::create_directories(folder);

    PolyMesh mesh = spec.build(kind);
    std::vector<MaterialDesc> materials;
    std::vector<TextureId> textures;
    for (const MaterialSpec& m : spec.materials) {
        mesh.materials.push_back(m.name);
        MaterialDesc desc;
        desc.name = m.name;
        desc.shininess = m.shininess;
        // A bare file name is enough because the texture is saved in the same folder as the MTL.
        desc.diffuseMap = fileName(m.texture);
        materials.push_back(desc);
        // Materials may share a texture; it is then written and listed once, in order of first
        // use.
        if (std::find(textures.begin(), textures.end(), m.texture) == textures.end()) textures.push_back(m.texture);
    }

    const std::string obj = std::string(spec.baseName) + ".obj";
    const std::string mtl = std::string(spec.baseName) + ".mtl";
    const std::string comment = std::string(spec.description) +
                                (kind == FaceKind::Triangles ? " (triangles)" : " (quads)") +
                                "; written by tools/model_generator";
    mesh.writeObj(folder / obj, mtl, comment);
    written.push_back(relativeFolder / obj);
    writeMtl(folder / mtl, materials);
    written.push_back(relativeFolder / mtl);
    for (TextureId id : textures) {
        writeTexture(id, folder / fileName(id));
        written.push_back(relativeFolder / fileName(id));
    }
}

} // namespace

// A full run returns 31 paths: 17 from the five triangle folders and 14 from the four quad
// folders. An exception from any model ends the run and leaves the files already written in place.
std::vector<fs::path> writeDemoModels(const fs::path& root) {
    std::vector<fs::path> written;
    for (const ModelSpec& spec : demoModels()) {
        writeModel(root, spec, FaceKind::Triangles, written);
        if (spec.hasQuadVersion) writeModel(root, spec, FaceKind::Quads, written);
    }
    return written;
}

// The face count grows with the square of `segments`: 1000 gives 1,000,000 quads or 2,000,000
// triangles, all held in memory before writing.
void writeLargeModel(const fs::path& objFile, uint32_t segments, FaceKind kind) {
    PolyMesh mesh = torus(kind, segments, segments, 0.7f, 0.3f, 1, 1);
    // A bare file name has no parent path to create and goes to the current directory.
    if (objFile.has_parent_path()) fs::create_directories(objFile.parent_path());
    mesh.writeObj(objFile, "", "finely divided torus for import benchmarks; written by tools/model_generator");
}

} // namespace quorvel::modelgen
