// The demo-model generator: its output must be models the viewer can import
// and refine without cracks, and the copy committed in models/ must be exactly
// what the generator writes today.
#include "DemoModels.hpp"
#include "Images.hpp"
#include "PolyMesh.hpp"
#include "Shapes.hpp"
#include "support/Process.hpp"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::runProcess;

const std::string generator = MODEL_GENERATOR_EXE;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "model_generator_test_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path path;
};

std::vector<fs::path> filesBelow(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root));
    std::sort(files.begin(), files.end());
    return files;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> tokens(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string token; in >> token;) result.push_back(token);
    return result;
}

bool isNumber(const std::string& token, double& value) {
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    return !token.empty() && end == token.c_str() + token.size();
}

// Text files may differ in the last printed decimal (another libm rounding
// differently); everything else must be identical.
std::string textDifference(const std::string& expected, const std::string& actual) {
    const auto a = tokens(expected), b = tokens(actual);
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        double x = 0.0, y = 0.0;
        if (a[i] == b[i]) continue;
        if (isNumber(a[i], x) && isNumber(b[i], y) && std::abs(x - y) <= 2e-6) continue;
        return "token " + std::to_string(i) + ": committed \"" + a[i] + "\", generated \"" + b[i] + "\"";
    }
    if (a.size() != b.size())
        return "committed has " + std::to_string(a.size()) + " tokens, generated " + std::to_string(b.size());
    return {};
}

// The generator runs once for the whole suite.
class GeneratedModels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        output = std::make_unique<TempDir>();
        const auto result = runProcess({generator, output->path.string()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    static void TearDownTestSuite() { output.reset(); }

    static fs::path root() { return output->path; }

    // Every .obj one folder below triangulated/ and quads/, as the viewer finds them.
    static std::vector<fs::path> objFiles(const std::string& kind) {
        std::vector<fs::path> files;
        for (const fs::path& file : filesBelow(root() / kind))
            if (file.extension() == ".obj") files.push_back(root() / kind / file);
        return files;
    }

    static inline std::unique_ptr<TempDir> output;
};

TEST_F(GeneratedModels, MatchTheCommittedModels) {
    const fs::path committed = fs::path(MARROWLIGHT_SOURCE_DIR) / "models";
    ASSERT_TRUE(fs::is_directory(committed)) << committed << " is missing: run model_generator";
    const auto committedFiles = filesBelow(committed);
    const auto generatedFiles = filesBelow(root());
    ASSERT_EQ(committedFiles, generatedFiles)
        << "models/ holds other files than the generator writes; run model_generator and commit models/";

    for (const fs::path& file : generatedFiles) {
        SCOPED_TRACE(file.string());
        const std::string expected = readFile(committed / file), actual = readFile(root() / file);
        if (file.extension() == ".obj" || file.extension() == ".mtl") {
            EXPECT_EQ(textDifference(expected, actual), "") << "models/ is out of date: run model_generator";
        } else {
            EXPECT_TRUE(expected == actual) << "models/ is out of date: run model_generator";
        }
    }
}

struct Parsed {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
};

// Parses as the viewer does, without triangulation, so that face sizes show.
Parsed parse(const fs::path& file) {
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    config.vertex_color = false;
    config.mtl_search_path = "";
    tinyobj::ObjReader reader;
    const bool ok = reader.ParseFromFile(file.string(), config);
    EXPECT_TRUE(ok) << reader.Error();
    EXPECT_EQ(reader.Warning(), "");
    return {reader.GetAttrib(), reader.GetShapes(), reader.GetMaterials()};
}

using Vec3 = std::array<double, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Checks what the import and Phong tessellation rely on: faces of the folder's
// size, every index in range, unit normals; and what makes the refined
// surface look right: one normal per position (otherwise a shared edge is bent
// two ways and tears open), a closed surface with consistently ordered faces,
// and faces wound counter-clockwise around their normals.
void expectWellFormed(const fs::path& file, std::size_t faceSize) {
    SCOPED_TRACE(file.string());
    const Parsed model = parse(file);
    const auto& a = model.attrib;
    const auto vertexCount = static_cast<int>(a.vertices.size() / 3);
    const auto normalCount = static_cast<int>(a.normals.size() / 3);
    const auto texCoordCount = static_cast<int>(a.texcoords.size() / 2);
    ASSERT_FALSE(model.shapes.empty());

    std::map<Vec3, Vec3> normalAt;                   // position -> its normal
    std::map<std::pair<Vec3, Vec3>, int> directedEdges; // (from, to) -> uses
    std::size_t faces = 0;
    for (const auto& shape : model.shapes) {
        const auto& indices = shape.mesh.indices;
        std::size_t first = 0;
        for (const unsigned char size : shape.mesh.num_face_vertices) {
            ++faces;
            ASSERT_EQ(size, faceSize) << "face " << faces;
            std::vector<Vec3> positions;
            std::vector<Vec3> normals;
            for (std::size_t k = first; k < first + size; ++k) {
                const tinyobj::index_t& index = indices[k];
                ASSERT_TRUE(index.vertex_index >= 0 && index.vertex_index < vertexCount) << "face " << faces;
                ASSERT_TRUE(index.normal_index >= 0 && index.normal_index < normalCount) << "face " << faces;
                ASSERT_TRUE(index.texcoord_index >= 0 && index.texcoord_index < texCoordCount) << "face " << faces;
                const auto v = static_cast<std::size_t>(index.vertex_index) * 3;
                const auto n = static_cast<std::size_t>(index.normal_index) * 3;
                positions.push_back({a.vertices[v], a.vertices[v + 1], a.vertices[v + 2]});
                normals.push_back({a.normals[n], a.normals[n + 1], a.normals[n + 2]});
                EXPECT_NEAR(std::sqrt(dot(normals.back(), normals.back())), 1.0, 1e-5) << "face " << faces;
                const auto [it, inserted] = normalAt.try_emplace(positions.back(), normals.back());
                if (!inserted) {
                    const double gap = std::sqrt(dot(sub(it->second, normals.back()), sub(it->second, normals.back())));
                    EXPECT_LT(gap, 1e-5) << "two normals at one position, face " << faces;
                }
            }
            // Newell's normal of the polygon, from its corner order.
            Vec3 faceNormal{0.0, 0.0, 0.0};
            for (std::size_t i = 0; i < size; ++i) {
                const Vec3 c = cross(positions[i], positions[(i + 1) % size]);
                for (int axis = 0; axis < 3; ++axis) faceNormal[axis] += c[axis];
                directedEdges[{positions[i], positions[(i + 1) % size]}]++;
            }
            ASSERT_GT(dot(faceNormal, faceNormal), 1e-12) << "degenerate face " << faces;
            for (const Vec3& normal : normals)
                EXPECT_GT(dot(faceNormal, normal), 0.0) << "face " << faces << " is wound against its normals";
            first += size;
        }
    }

    // Closed and consistently oriented: every edge is used once in each direction.
    for (const auto& [edge, uses] : directedEdges) {
        const auto reverse = directedEdges.find({edge.second, edge.first});
        ASSERT_EQ(uses, 1) << "an edge is used twice in the same direction";
        ASSERT_NE(reverse, directedEdges.end()) << "the surface has a hole";
    }
}

TEST_F(GeneratedModels, AreWellFormedForTheirFolder) {
    const auto triangleModels = objFiles("triangulated");
    const auto quadModels = objFiles("quads");
    ASSERT_FALSE(triangleModels.empty());
    ASSERT_FALSE(quadModels.empty());
    for (const fs::path& file : triangleModels) expectWellFormed(file, 3);
    for (const fs::path& file : quadModels) expectWellFormed(file, 4);
}

// The camera frames whichever triangle model the folder enumeration yields
// first, so all models are centred and of about the same size.
TEST_F(GeneratedModels, ShareOneScale) {
    for (const std::string kind : {"triangulated", "quads"})
        for (const fs::path& file : objFiles(kind)) {
            SCOPED_TRACE(file.string());
            const Parsed model = parse(file);
            std::array<double, 3> low{1e9, 1e9, 1e9}, high{-1e9, -1e9, -1e9};
            for (std::size_t i = 0; i < model.attrib.vertices.size(); ++i) {
                low[i % 3] = std::min<double>(low[i % 3], model.attrib.vertices[i]);
                high[i % 3] = std::max<double>(high[i % 3], model.attrib.vertices[i]);
            }
            double extent = 0.0;
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(low[axis] + high[axis], 0.0, 0.05) << "not centred on axis " << axis;
                extent = std::max(extent, high[axis] - low[axis]);
            }
            EXPECT_GT(extent, 1.5);
            EXPECT_LT(extent, 2.5);
        }
}

// Where the viewer's default Phong tessellation puts the point at weights
// `w` (triangle: barycentric weights; quad: s, t in w[0], w[1]).
glm::vec3 phongPoint(const modelgen::PolyMesh& mesh, const modelgen::PolyMesh::Face& face, const glm::vec3& w,
                     float alpha) {
    std::array<float, 4> weights{};
    if (face.size == 3) {
        weights = {w[0], w[1], w[2], 0.0f};
    } else {
        weights = {(1 - w[0]) * (1 - w[1]), w[0] * (1 - w[1]), w[0] * w[1], (1 - w[0]) * w[1]};
    }
    glm::vec3 flat(0.0f), projected(0.0f);
    for (uint32_t i = 0; i < face.size; ++i) flat += weights[i] * mesh.positions[face.corners[i].vertex];
    for (uint32_t i = 0; i < face.size; ++i) {
        const glm::vec3& p = mesh.positions[face.corners[i].vertex];
        const glm::vec3& n = mesh.normals[face.corners[i].vertex];
        projected += weights[i] * (flat - glm::dot(flat - p, n) * n);
    }
    return (1.0f - alpha) * projected + alpha * flat;
}

// The point of the demo set: with the viewer's default shape factor the
// refined surface lies on the smooth shape the coarse mesh stands for, while
// the flat faces clearly do not. A missing ring or a wrong normal shows here
// as a bump.
TEST(Shapes, PhongRefinementFollowsTheSmoothSurface) {
    using modelgen::FaceKind;
    const auto sphere = [](glm::vec3 p) { return glm::length(p) - 1.0f; };
    const auto torus = [](glm::vec3 p) {
        return glm::length(glm::vec2(glm::length(glm::vec2(p.x, p.z)) - 0.7f, p.y)) - 0.3f;
    };
    const auto capsule = [](glm::vec3 p) { return glm::length(p - glm::vec3(0, glm::clamp(p.y, -0.5f, 0.5f), 0)) - 0.5f; };
    const auto roundedCube = [](glm::vec3 p) { return glm::length(glm::max(glm::abs(p) - 0.5f, 0.0f)) - 0.3f; };
    const struct {
        const char* name;
        modelgen::PolyMesh mesh;
        std::function<float(glm::vec3)> distance;
    } cases[] = {
        {"icosphere", modelgen::icosphere(1, 1.0f), sphere},
        {"torus, triangles", modelgen::torus(FaceKind::Triangles, 12, 8, 0.7f, 0.3f, 3, 2), torus},
        {"torus, quads", modelgen::torus(FaceKind::Quads, 12, 8, 0.7f, 0.3f, 3, 2), torus},
        {"capsule, triangles", modelgen::capsule(FaceKind::Triangles, 12, 2, 0.5f, 0.5f), capsule},
        {"capsule, quads", modelgen::capsule(FaceKind::Quads, 12, 2, 0.5f, 0.5f), capsule},
        {"rounded cube, triangles", modelgen::roundedCube(FaceKind::Triangles, 0.8f, 0.3f), roundedCube},
        {"rounded cube, quads", modelgen::roundedCube(FaceKind::Quads, 0.8f, 0.3f), roundedCube},
    };
    constexpr float defaultAlpha = 0.45f;
    constexpr int steps = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float refined = 0.0f, flat = 0.0f;
        for (const auto& face : c.mesh.faces)
            for (int i = 0; i <= steps; ++i)
                for (int j = 0; j <= steps; ++j) {
                    const float a = static_cast<float>(i) / steps, b = static_cast<float>(j) / steps;
                    if (face.size == 3 && a + b > 1.0f) continue;
                    const glm::vec3 w = face.size == 3 ? glm::vec3(a, b, 1.0f - a - b) : glm::vec3(a, b, 0.0f);
                    refined = std::max(refined, std::abs(c.distance(phongPoint(c.mesh, face, w, defaultAlpha))));
                    flat = std::max(flat, std::abs(c.distance(phongPoint(c.mesh, face, w, 1.0f))));
                }
        EXPECT_LT(refined, 0.005f);
        EXPECT_GT(flat, 0.01f) << "too fine to show what the refinement does";
    }
}

struct DdsInfo {
    uint32_t width = 0, height = 0, levels = 0;
    std::vector<std::vector<uint8_t>> levelData;
};

uint32_t read32(const std::string& bytes, std::size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    return value;
}

// Reads a legacy-header DDS file of 32-bit BGRX texels the way a DDS reader
// does, and checks that the header and the data agree.
DdsInfo readBgrxDds(const fs::path& file) {
    const std::string bytes = readFile(file);
    DdsInfo info;
    EXPECT_GE(bytes.size(), 128u);
    if (bytes.size() < 128) return info;
    EXPECT_EQ(bytes.substr(0, 4), "DDS ");
    EXPECT_EQ(read32(bytes, 4), 124u) << "header size";
    const uint32_t flags = read32(bytes, 8);
    EXPECT_EQ(flags & 0x1007u, 0x1007u) << "caps, height, width and pixel format flags";
    EXPECT_TRUE(flags & 0x20000u) << "mip count flag";
    info.height = read32(bytes, 12);
    info.width = read32(bytes, 16);
    EXPECT_EQ(read32(bytes, 20), info.width * 4) << "pitch";
    info.levels = read32(bytes, 28);
    EXPECT_EQ(read32(bytes, 76), 32u) << "pixel format size";
    EXPECT_EQ(read32(bytes, 80), 0x40u) << "RGB flag only: no FourCC, no alpha";
    EXPECT_EQ(read32(bytes, 88), 32u) << "bits per texel";
    EXPECT_EQ(read32(bytes, 92), 0x00FF0000u) << "red mask";
    EXPECT_EQ(read32(bytes, 96), 0x0000FF00u) << "green mask";
    EXPECT_EQ(read32(bytes, 100), 0x000000FFu) << "blue mask";
    EXPECT_TRUE(read32(bytes, 108) & 0x1000u) << "texture caps";

    std::size_t offset = 128;
    for (uint32_t level = 0; level < info.levels; ++level) {
        const std::size_t size =
            std::size_t{std::max(1u, info.width >> level)} * std::max(1u, info.height >> level) * 4;
        EXPECT_LE(offset + size, bytes.size()) << "level " << level << " runs past the end";
        if (offset + size > bytes.size()) break;
        info.levelData.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
        offset += size;
    }
    EXPECT_EQ(offset, bytes.size()) << "bytes after the last level";
    return info;
}

TEST_F(GeneratedModels, MaterialTexturesExistAndLoad) {
    std::size_t ddsTextures = 0, modelsWithSeveralMaterials = 0;
    for (const std::string kind : {"triangulated", "quads"})
        for (const fs::path& file : objFiles(kind)) {
            SCOPED_TRACE(file.string());
            const Parsed model = parse(file);
            ASSERT_FALSE(model.materials.empty());
            if (model.materials.size() > 1) ++modelsWithSeveralMaterials;
            for (const auto& material : model.materials) {
                ASSERT_FALSE(material.diffuse_texname.empty()) << material.name;
                const fs::path texture = file.parent_path() / material.diffuse_texname;
                ASSERT_TRUE(fs::is_regular_file(texture)) << texture;
                if (texture.extension() == ".dds") {
                    ++ddsTextures;
                    const DdsInfo dds = readBgrxDds(texture);
                    EXPECT_GE(dds.width, 64u);
                    EXPECT_EQ(dds.levels, static_cast<uint32_t>(std::log2(std::max(dds.width, dds.height))) + 1);
                } else {
                    int width = 0, height = 0, channels = 0;
                    ASSERT_TRUE(stbi_info(texture.string().c_str(), &width, &height, &channels)) << texture;
                    // A fourth channel would make the material transparent.
                    EXPECT_EQ(channels, 3) << texture;
                    EXPECT_GE(width, 64);
                    EXPECT_GE(height, 64);
                }
            }
        }
    EXPECT_GE(ddsTextures, 1u);
    EXPECT_GE(modelsWithSeveralMaterials, 1u);
}

TEST_F(GeneratedModels, EveryQuadModelHasATriangleTwinAndTheSetStaysSmall) {
    for (const fs::path& file : objFiles("quads")) {
        const fs::path twin = root() / "triangulated" / fs::relative(file, root() / "quads");
        EXPECT_TRUE(fs::is_regular_file(twin)) << twin;
    }
    std::uintmax_t bytes = 0;
    for (const fs::path& file : filesBelow(root())) bytes += fs::file_size(root() / file);
    EXPECT_LT(bytes, 1024u * 1024u);
}

// An 8x8 picture of four solid quadrants: the texels must be stored as
// blue, green, red, then a filler byte, in row order, and every level down to
// 1x1 must follow, each the rounded mean of the one above.
TEST(DdsWriter, WritesEveryMipLevelOfAQuadrantPicture) {
    using modelgen::Rgb;
    const Rgb red{200, 10, 20}, green{30, 220, 40}, blue{50, 60, 240}, white{255, 255, 255};
    modelgen::Image image(8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) image.set(x, y, y < 4 ? (x < 4 ? red : green) : (x < 4 ? blue : white));
    TempDir dir;
    modelgen::writeDdsBgrx(dir.path / "quadrants.dds", image);

    const DdsInfo dds = readBgrxDds(dir.path / "quadrants.dds");
    EXPECT_EQ(dds.width, 8u);
    EXPECT_EQ(dds.height, 8u);
    ASSERT_EQ(dds.levels, 4u);
    ASSERT_EQ(dds.levelData.size(), 4u);

    struct Probe {
        uint32_t level, x, y;
        Rgb expected;
    };
    const Rgb mean{(200 + 30 + 50 + 255 + 2) / 4, (10 + 220 + 60 + 255 + 2) / 4, (20 + 40 + 240 + 255 + 2) / 4};
    const Probe probes[] = {
        {0, 0, 0, red}, {0, 7, 0, green}, {0, 0, 7, blue}, {0, 7, 7, white}, {0, 3, 4, blue}, {0, 4, 3, green},
        {1, 0, 0, red}, {1, 3, 0, green}, {1, 0, 3, blue}, {1, 3, 3, white},
        {2, 0, 0, red}, {2, 1, 0, green}, {2, 0, 1, blue}, {2, 1, 1, white},
        {3, 0, 0, mean},
    };
    for (const Probe& probe : probes) {
        const uint32_t width = 8u >> probe.level;
        const uint8_t* texel = &dds.levelData[probe.level][(probe.y * width + probe.x) * 4];
        EXPECT_EQ((std::array<int, 4>{texel[0], texel[1], texel[2], texel[3]}),
                  (std::array<int, 4>{probe.expected.b, probe.expected.g, probe.expected.r, 255}))
            << "level " << probe.level << " texel " << probe.x << ", " << probe.y;
    }

    EXPECT_THROW(modelgen::writeDdsBgrx(dir.path / "wide.dds", modelgen::Image(8, 4)), std::runtime_error);
    EXPECT_THROW(modelgen::writeDdsBgrx(dir.path / "odd.dds", modelgen::Image(6, 6)), std::runtime_error);
}

TEST(ObjWriter, FormatsNumbersShortAndWithoutNegativeZero) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},          {-0.0, "0"},        {-1e-7, "0"},  {1.5, "1.5"},   {-0.25, "-0.25"},
        {10.0, "10"},        {100.0, "100"},     {0.1, "0.1"},  {1.0000004, "1"}, {123.4567891, "123.456789"},
        {-3.0000006, "-3.000001"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(modelgen::formatFloat(value), text) << value;
}

// The large model of the import benchmark, written through the command line.
TEST(LargeModel, IsATorusOfTheRequestedFacesAndKind) {
    TempDir dir;
    const struct {
        const char* kindFlag;
        std::size_t faceSize, faces;
    } cases[] = {{nullptr, 3, 2 * 6 * 6}, {"--quads", 4, 6 * 6}};
    for (const auto& c : cases) {
        const fs::path file = dir.path / (c.kindFlag ? "quads.obj" : "triangles.obj");
        std::vector<std::string> argv = {generator, "--large", file.string(), "--segments", "6"};
        if (c.kindFlag) argv.push_back(c.kindFlag);
        const auto result = runProcess(argv);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        expectWellFormed(file, c.faceSize);
        std::size_t faces = 0;
        for (const auto& shape : parse(file).shapes) faces += shape.mesh.num_face_vertices.size();
        EXPECT_EQ(faces, c.faces) << file;
    }
}

TEST(GeneratorCommandLine, RejectsBadArgumentsAndUnwritableFolders) {
    TempDir dir;
    std::ofstream(dir.path / "plain_file") << "not a folder";
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--frobnicate"}, 2, "usage: model_generator"},
        {{"one", "two"}, 2, "usage: model_generator"},
        {{"--large"}, 2, "--large needs an output file"},
        {{"--large", (dir.path / "x.obj").string(), "--segments", "2"}, 2, "--segments takes 3 to 20000"},
        {{(dir.path / "plain_file" / "models").string()}, 1, "model_generator: "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {generator};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const auto result = runProcess(argv);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.front();
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

} // namespace
} // namespace quorvel
