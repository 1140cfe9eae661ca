// Refined surfaces written as OBJ and read back with the viewer's own parser:
// the same triangles, bit for bit, with their materials; shared values
// written once; and failures that leave no file behind.
#include "model_loading/ObjExport.hpp"
#include "model_loading/ObjParse.hpp"

#include "ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Exports small vertex runs with writeObj, then judges the result by the file itself. readBack
// parses it into one Corner per face corner, in file order, so the tests can compare position by
// position with the vertices they passed in, while fileText gives the raw text for checks on
// single lines and on untouched old content. grid supplies well-formed input, which the tests then
// spoil or vary in single fields. Every test works in a temporary folder of its own, so a listing
// of that folder shows whatever an export left there.
struct Corner {
    Vertex vertex;
    std::string material;
};

// Compares bit patterns, not values: -0 and +0 differ here although == calls them equal. This
// needs a Vertex without padding, which holds as its eight floats fill all 32 bytes.
bool sameBits(const Vertex& a, const Vertex& b) { return std::memcmp(&a, &b, sizeof(Vertex)) == 0; }

// Every face corner of the file, in order, with its material's name ("" for none).
std::vector<Corner> readBack(const std::string& path) {
    const ParsedObj obj = parseObjFile(path, true);
    const tinyobj::attrib_t& attrib = obj.attrib;
    std::vector<Corner> corners;
    for (const tinyobj::shape_t& shape : obj.shapes)
        for (std::size_t i = 0; i < shape.mesh.indices.size(); ++i) {
            const tinyobj::index_t& index = shape.mesh.indices[i];
            Corner c;
            // There is one material id per triangle, so corners 0 to 2 read entry 0 and corners 3
            // to 5 read entry 1.
            const int materialId = shape.mesh.material_ids[i / 3];
            if (materialId >= 0) c.material = obj.materials[std::size_t(materialId)].name;
            // An index of -1, the parser's mark for an absent attribute, turns into a huge
            // unsigned offset, so at() throws instead of letting memcpy read outside the array.
            const auto at = [](const std::vector<float>& values, int item, int size) {
                return &values.at(std::size_t(item) * std::size_t(size));
            };
            // Copying bytes keeps the parsed floats exactly as they are: 12 bytes for three
            // floats, 8 for the two of a texture coordinate.
            std::memcpy(&c.vertex.position, at(attrib.vertices, index.vertex_index, 3), 12);
            std::memcpy(&c.vertex.normal, at(attrib.normals, index.normal_index, 3), 12);
            std::memcpy(&c.vertex.texCoord, at(attrib.texcoords, index.texcoord_index, 2), 8);
            corners.push_back(c);
        }
    return corners;
}

// Binary mode keeps line endings as written, so searches for "\n" see the real bytes. A file that
// cannot be opened gives an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 2 x 2 grid of cells in the z = 0 plane, two triangles each: 9 positions
// and texture coordinates (uv = xy), every normal +z.
std::vector<Vertex> grid(float scale) {
    // Only the position follows the scale. Grids of different scale therefore share their texture
    // coordinates 0, 0.5 and 1 and their normal.
    const auto at = [scale](int i, int j) {
        Vertex v;
        v.position = {scale * float(i), scale * float(j), 0.0f};
        v.normal = {0.0f, 0.0f, 1.0f};
        v.texCoord = {float(i) / 2.0f, float(j) / 2.0f};
        return v;
    };
    std::vector<Vertex> vertices;
    // Four cells of six corners make 24 vertices. In each cell, corners 0 and 3 are the same
    // point, as are 2 and 4, which gives the writer repeats to merge.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            vertices.insert(vertices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1),
                                             at(i, j + 1)});
    return vertices;
}

TEST(ObjExport, ReadsBackAsTheSameTrianglesAndMaterials) {
    test::TempDir dir;
    dir.write("refined.mtl", "newmtl stone\nKd 0.5 0.5 0.5\nnewmtl moss\nKd 0.1 0.6 0.2\n");
    // Values that need all nine digits, and a spread of magnitudes.
    std::vector<Vertex> awkward(6);
    const float values[] = {0.1f,        1.0f / 3.0f, 1e-7f,   123456.789f, -2.5e-5f, 16777216.0f,
                            FLT_MIN,     3.0e38f,     -0.7f,   2.0f / 3.0f, 1e-30f,   -98765.4321f,
                            0.30000001f, 7.0f,        -1e-12f, 5e-3f};
    for (std::size_t v = 0; v < awkward.size(); ++v) {
        float fields[8];
        // A step of 7 shares no factor with 16, so any 16 fields in a row visit every value once.
        // Vertex 0 takes values 0, 7, 14, 5, 12, 3, 10 and 1, vertex 1 takes the other eight, and
        // later vertices repeat the two in turn.
        for (std::size_t f = 0; f < 8; ++f) fields[f] = values[((8 * v + f) * 7) % std::size(values)];
        std::memcpy(&awkward[v], fields, sizeof(Vertex));
    }
    const std::vector<ExportRun> runs{
        {grid(1.0f), "stone"}, {awkward, "moss"}, {grid(0.5f), ""}, {grid(2.0f), "stone"}};
    const std::string path = (dir.path() / "refined.obj").string();
    writeObj(path, runs, "refined.mtl");

    // Runs without a material come first, the others in their order.
    std::vector<Corner> expected;
    // A usemtl line stays in force until the next one, so faces without a material can only stand
    // before the first. Run 2, the unnamed one, therefore leads.
    for (const int r : {2, 0, 1, 3})
        for (const Vertex& v : runs[std::size_t(r)].vertices) expected.push_back({v, runs[std::size_t(r)].materialName});
    const std::vector<Corner> corners = readBack(path);
    // Stops the test on a wrong count, since the loop below indexes both lists with one counter.
    // The runs hold 24 + 6 + 24 + 24 = 78 corners.
    ASSERT_EQ(corners.size(), expected.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        SCOPED_TRACE("corner " + std::to_string(i));
        EXPECT_TRUE(sameBits(corners[i].vertex, expected[i].vertex));
        EXPECT_EQ(corners[i].material, expected[i].material);
    }
    EXPECT_NE(fileText(path).find("\nmtllib refined.mtl\n"), std::string::npos);
}

TEST(ObjExport, WritesEachDistinctValueOnce) {
    test::TempDir dir;
    std::vector<Vertex> vertices = grid(1.0f);
    // Vertex 4 is the point (1, 1) of the first cell, which other triangles use with a +z normal.
    // Its position must still be shared although its normal is not.
    vertices[4].normal = {0.0f, 1.0f, 0.0f};
    // -0 is not +0 bitwise: a position and a texture coordinate of their own.
    std::vector<Vertex> signedZero(vertices.begin(), vertices.begin() + 3);
    signedZero[0].position.x = -0.0f;
    signedZero[0].texCoord.y = -0.0f;
    const std::string path = (dir.path() / "welded.obj").string();
    // Sharing reaches across runs: of the three corners in run b, only the one with the negative
    // zeros adds anything. That makes 9 + 1 positions, 9 + 1 texture coordinates, the two normals
    // +z and +y, and 8 + 1 triangles.
    const ObjExportCounts counts = writeObj(path, {{vertices, "a"}, {signedZero, "b"}});

    EXPECT_EQ(counts.positions, 10u);
    EXPECT_EQ(counts.texCoords, 10u);
    EXPECT_EQ(counts.normals, 2u);
    EXPECT_EQ(counts.triangles, 9u);
    // What the file holds, as the parser counts it.
    const ParsedObj obj = parseObjFile(path, true);
    EXPECT_EQ(obj.attrib.vertices.size(), 3 * counts.positions);
    EXPECT_EQ(obj.attrib.texcoords.size(), 2 * counts.texCoords);
    EXPECT_EQ(obj.attrib.normals.size(), 3 * counts.normals);
    const std::string text = fileText(path);
    // No library name was passed, so no mtllib line may appear, yet the material names are still
    // written.
    EXPECT_EQ(text.find("mtllib"), std::string::npos);
    EXPECT_NE(text.find("\nusemtl a\n"), std::string::npos);
    EXPECT_NE(text.find("\nusemtl b\n"), std::string::npos);
}

TEST(ObjExport, FailureLeavesNoFileAndKeepsTheOldOne) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "folder");
    const std::string existing = dir.write("old.obj", "# the previous export\n");
    const std::vector<ExportRun> good{{grid(1.0f), "a"}};
    std::vector<ExportRun> broken = good;
    // Leaves 23 vertices, two more than seven whole triangles. The expected message counts runs
    // from 1.
    broken[0].vertices.pop_back();
    std::vector<ExportRun> notANumber = good;
    notANumber[0].vertices[5].normal.y = std::nanf("");

    struct Case {
        const char* name;
        std::string path;
        std::vector<ExportRun> runs;
        std::string reason;
    };
    // The first two cases fail on the path, the last two on the data. Those last two aim at the
    // existing file, so its old text shows whether bad input was noticed before anything was
    // overwritten.
    const Case cases[] = {
        {"missing folder", (dir.path() / "missing" / "out.obj").string(), good, "No such file or directory"},
        {"path is a folder", (dir.path() / "folder").string(), good, "Is a directory"},
        {"not whole triangles", existing, broken, "run 1 has 23 vertices, which is not a whole number of triangles"},
        {"not a number", existing, notANumber,
         "a vertex has a position, normal or texture coordinate that is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            writeObj(c.path, c.runs);
            // ADD_FAILURE records the failure without leaving the loop, so the folder is still
            // inspected for this case.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "cannot write " + c.path + ": " + c.reason);
        }
        // Listing the whole folder also catches a leftover temporary file under some other name.
        // The names are sorted because directory_iterator promises no order.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"folder", "old.obj"}));
        EXPECT_EQ(fileText(existing), "# the previous export\n");
        // Guards the case whose path is this folder: nothing may have been written inside it
        // either.
        EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
    }
    // And a write that succeeds replaces the old file.
    writeObj(existing, good);
    EXPECT_EQ(readBack(existing).size(), good[0].vertices.size());
}

} // namespace
} // namespace quorvel
