// Bending normals and hard edges on small models written as OBJ text, with
// the file's normals as the shading normals.
#include "model_loading/SurfaceBending.hpp"

#include "model_loading/NormalGeneration.hpp"
#include "model_loading/ObjParse.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel {
namespace {

struct Mesh {
    std::vector<uint32_t> cornerPositions;
    std::vector<float> positions;
    std::vector<glm::vec3> normals;
    int faceSize = 3;
};

// The faces as written (triangles or quads), every corner with the unit file
// normal it names, or zero without one, as the import hands them over.
Mesh meshOf(const std::string& obj, int faceSize) {
    const ParsedObj reader = parseObjText(obj, "", faceSize == 3);
    const tinyobj::attrib_t& attrib = reader.GetAttrib();
    Mesh mesh;
    mesh.faceSize = faceSize;
    mesh.positions = attrib.vertices;
    for (const tinyobj::shape_t& shape : reader.GetShapes())
        for (const tinyobj::index_t& corner : shape.mesh.indices) {
            mesh.cornerPositions.push_back(static_cast<uint32_t>(corner.vertex_index));
            glm::vec3 normal(0.0f);
            if (corner.normal_index >= 0)
                unitFileNormal(&attrib.normals[3 * static_cast<std::size_t>(corner.normal_index)], normal);
            mesh.normals.push_back(normal);
        }
    return mesh;
}

// Each quad face line "f a b c d" as the triangles "f a b c" and "f a c d".
std::string splitQuads(const std::string& obj) {
    std::istringstream in(obj);
    std::string line, out;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string f, a, b, c, d;
        if (words >> f >> a >> b >> c >> d && f == "f")
            out += "f " + a + " " + b + " " + c + "\nf " + a + " " + c + " " + d + "\n";
        else
            out += line + "\n";
    }
    return out;
}

// A face appended with the given position indices (one of them outside the
// positions) and a normal of its own at every corner.
Mesh withLeftOutFace(Mesh mesh, const std::vector<uint32_t>& corners) {
    for (const uint32_t p : corners) {
        mesh.cornerPositions.push_back(p);
        mesh.normals.push_back(glm::vec3(0.6f, 0.0f, 0.8f));
    }
    return mesh;
}

std::array<uint32_t, 3> bits(const glm::vec3& v) {
    std::array<uint32_t, 3> b;
    std::memcpy(b.data(), &v.x, sizeof b);
    return b;
}

const std::string cube = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                         "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 1 0 0\nvn -1 0 0\nvn 0 1 0\n"
                         "f 1//1 4//1 3//1 2//1\nf 5//2 6//2 7//2 8//2\nf 1//3 2//3 6//3 5//3\n"
                         "f 2//4 3//4 7//4 6//4\nf 4//5 1//5 5//5 8//5\nf 3//6 4//6 8//6 7//6\n";

// Normals along the positions, the last face reaching v 1 through a
// repeated position with the same normal.
const std::string octahedron = "v 1 0 0\nv -1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\nv 1 0 0\n"
                               "vn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\nvn 0 0 1\nvn 0 0 -1\n"
                               "f 1//1 3//3 5//5\nf 3//3 2//2 5//5\nf 2//2 4//4 5//5\nf 3//3 1//1 6//6\n"
                               "f 2//2 3//3 6//6\nf 4//4 2//2 6//6\nf 1//1 4//4 6//6\nf 4//4 7//1 5//5\n";

// A square "cylinder": four sides with normals pointing out from the axis
// (v 1-4 at the bottom, 5-8 at the top), under a domed top whose normals lean
// 53 degrees away from the sides' at the rim.
const std::string prism = "v 1 0 0\nv 0 1 0\nv -1 0 0\nv 0 -1 0\nv 1 0 1\nv 0 1 1\nv -1 0 1\nv 0 -1 1\n"
                          "vn 1 0 0\nvn 0 1 0\nvn -1 0 0\nvn 0 -1 0\n"
                          "vn 0.6 0 0.8\nvn 0 0.6 0.8\nvn -0.6 0 0.8\nvn 0 -0.6 0.8\n"
                          "f 1//1 2//2 6//2 5//1\nf 2//2 3//3 7//3 6//2\nf 3//3 4//4 8//4 7//3\nf 4//4 1//1 5//1 8//4\n"
                          "f 5//5 6//6 7//7 8//8\n";

// Two quads side by side, the right one repeating the positions of the
// shared edge (v 5 = v 2 written with -0, v 8 = v 3); their normals there lean
// 2 degrees either way.
const std::string seam = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 1 -0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\n"
                         "vn -0.258819 0 0.9659258\nvn -0.0348995 0 0.9993908\n"
                         "vn 0.0348995 0 0.9993908\nvn 0.258819 0 0.9659258\n"
                         "f 1//1 2//2 3//2 4//1\nf 5//3 6//4 7//4 8//3\n";

// Three quads in a row, the middle one flat; its neighbours' normals lean 10
// degrees away from it along the shared edges.
const std::string flatBetweenCurved =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 3 1 0\n"
    "vn -0.5 0 0.8660254\nvn -0.1736482 0 0.9848078\nvn 0 0 1\nvn 0.1736482 0 0.9848078\nvn 0.5 0 0.8660254\n"
    "f 1//1 2//2 6//2 5//1\nf 2//3 3//3 7//3 6//3\nf 3//4 4//5 8//5 7//4\n";

// A cone of six triangles (apex v 1) whose apex corners have their face's
// normal, 20 degrees off the axis: neighbours are 19.7 degrees apart,
// opposite faces 40.
std::string cone() {
    std::ostringstream obj;
    obj.precision(9);
    obj << "v 0 0 0.5\n";
    for (int i = 0; i < 6; ++i)
        obj << "v " << std::cos(glm::radians(60.0 * i)) << " " << std::sin(glm::radians(60.0 * i)) << " 0\n";
    const auto normal = [&obj](double tilt, double azimuth) {
        obj << "vn " << std::sin(glm::radians(tilt)) * std::cos(glm::radians(azimuth)) << " "
            << std::sin(glm::radians(tilt)) * std::sin(glm::radians(azimuth)) << " " << std::cos(glm::radians(tilt))
            << "\n";
    };
    for (int i = 0; i < 6; ++i) normal(20.0, 30.0 + 60.0 * i); // vn 1-6: apex of face i
    for (int i = 0; i < 6; ++i) normal(45.0, 60.0 * i);        // vn 7-12: base corner i
    for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        obj << "f 1//" << i + 1 << " " << i + 2 << "//" << i + 7 << " " << j + 2 << "//" << j + 7 << "\n";
    }
    return obj.str();
}

// Two quads that each run twice through the origin (v 1 and v 2) and share
// the edge from it to v 4; their normals at the origin are 53 degrees apart.
const std::string doubledCorner = "v 0 0 0\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv -1 0 0\n"
                                  "vn 0 0 1\nvn 0.6 0 0.8\nvn 0 0.6 0.8\nvn 0.8 0 0.6\nvn -0.6 0 0.8\n"
                                  "f 1//1 2//1 3//2 4//3\nf 1//4 2//4 4//3 5//5\n";

// Two triangles that meet only at v 1, with normals 53 degrees apart there.
const std::string bowtie = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv -1 0 0\nv 0 -1 0\n"
                           "vn 0 0 1\nvn 0.6 0 0.8\nvn -0.8 0 0.6\nvn 0 -0.6 0.8\n"
                           "f 1//1 2//2 3//2\nf 1//3 4//4 5//4\n";

// Two triangles sharing the edge v 1 - v 2, where the first has normal +z and
// the second -z (a sheet seen from both sides). `firstAtOne` is the first
// triangle's normal at v 1.
std::string sheet(const char* firstAtOne) {
    return std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\n") + "vn " + firstAtOne +
           "\nvn 0 0 1\nvn 0 0 -1\nvn 0 0.6 0.8\nvn 0 -0.6 -0.8\n" + "f 1//1 2//2 3//4\nf 2//3 1//3 4//5\n";
}

// Corners that bend away from their own normal: those at the given `v`
// indices (one position, which may be written more than once) all bend with
// one normal, near `normal`.
struct Bent {
    std::vector<uint32_t> positions; // 1-based, as in the file
    glm::vec3 normal;
};

struct Case {
    const char* name;
    Mesh mesh;
    float crease;
    std::vector<unsigned> hardEdges; // mask per face; empty when no records are expected
    std::vector<Bent> bent;          // every other corner bends with exactly its own normal
};

void expectBending(const Case& c) {
    const Mesh& mesh = c.mesh;
    const std::vector<glm::vec4> records =
        bendingRecords(mesh.cornerPositions, mesh.positions, mesh.normals, mesh.faceSize, c.crease);
    if (c.hardEdges.empty()) {
        EXPECT_TRUE(records.empty());
        return;
    }
    ASSERT_EQ(c.hardEdges.size() * static_cast<std::size_t>(mesh.faceSize), mesh.cornerPositions.size());
    ASSERT_EQ(records.size(), mesh.cornerPositions.size());
    std::map<const Bent*, glm::vec3> bentWith;
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("corner " + std::to_string(i));
        EXPECT_EQ(records[i].w, 1.0f + static_cast<float>(c.hardEdges[i / static_cast<std::size_t>(mesh.faceSize)]));
        const glm::vec3 bending(records[i]);
        const Bent* bent = nullptr;
        for (const Bent& b : c.bent)
            for (const uint32_t p : b.positions)
                if (p == mesh.cornerPositions[i] + 1) bent = &b;
        if (bent == nullptr) {
            EXPECT_EQ(bits(bending), bits(mesh.normals[i]));
            continue;
        }
        EXPECT_NEAR(bending.x, bent->normal.x, 1e-6f);
        EXPECT_NEAR(bending.y, bent->normal.y, 1e-6f);
        EXPECT_NEAR(bending.z, bent->normal.z, 1e-6f);
        const auto first = bentWith.emplace(bent, bending).first;
        EXPECT_EQ(bits(bending), bits(first->second)) << "one bending normal at a position";
    }
}

TEST(SurfaceBending, EdgesStayCurvedOnlyWhereEveryFaceBendsThemAlike) {
    const Mesh leftOutOnCube = withLeftOutFace(meshOf(cube, 4), {0, 1, 2, std::numeric_limits<uint32_t>::max()});
    const float inf = std::numeric_limits<float>::infinity();
    Mesh infiniteSeam = meshOf(seam, 4);
    infiniteSeam.positions[3 * 1] = inf; // v 2
    infiniteSeam.positions[3 * 4] = inf; // v 5, the same value written again
    const glm::vec3 up(0.0f, 0.0f, 1.0f);

    const Case cases[] = {
        {"cube with a normal per face: every edge hard, each face bends with its own normal",
         meshOf(cube, 4), 60.0f, {15, 15, 15, 15, 15, 15}, {}},
        // Each quad split along a diagonal that both halves bend alike.
        {"cube as triangles", meshOf(splitQuads(cube), 3), 60.0f, {3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6}, {}},
        {"octahedron whose corners agree everywhere, across a repeated position too", meshOf(octahedron, 3),
         60.0f, {}, {}},
        {"octahedron with a face that names a position outside the file",
         withLeftOutFace(meshOf(octahedron, 3), {0, 2, 99}), 60.0f, {}, {}},
        {"cube with a face left out: its corners keep their normals, no hard edge", leftOutOnCube, 60.0f,
         {15, 15, 15, 15, 15, 15, 0}, {}},
        // The rim splits the sides' normals from the top's; the sides meet
        // each other smoothly, and their bottom is a boundary.
        {"prism under a domed top: the rim is hard", meshOf(prism, 4), 45.0f, {4, 4, 4, 4, 15}, {}},
        {"prism under a domed top, as triangles", meshOf(splitQuads(prism), 3), 45.0f,
         {0, 2, 0, 2, 0, 2, 0, 2, 3, 6}, {}},
        {"seam with normals 4 degrees apart: one normal across it", meshOf(seam, 4), 30.0f, {0, 0},
         {{{2, 5}, up}, {{3, 8}, up}}},
        {"seam with normals beyond the crease angle: hard, the outer edges are boundaries", meshOf(seam, 4), 3.0f,
         {2, 8}, {}},
        {"seam under a negative crease angle, taken as 0", meshOf(seam, 4), -30.0f, {2, 8}, {}},
        {"seam whose end is infinite, written twice: the faces do not meet there", infiniteSeam, 3.0f, {0, 0},
         {}},
        // The flat face keeps its normal: joining the neighbours' would bulge it.
        {"flat face between curved ones within the crease angle", meshOf(flatBetweenCurved, 4), 30.0f,
         {2, 10, 8}, {}},
        // Opposite faces are beyond the crease angle, joined through the
        // faces between them.
        {"cone apex with a normal per face", meshOf(cone(), 3), 30.0f, {0, 0, 0, 0, 0, 0}, {{{1}, up}}},
        {"cone apex under a crease angle below the faces' difference", meshOf(cone(), 3), 15.0f,
         {5, 5, 5, 5, 5, 5}, {}},
        {"quads running twice through one position: that edge is never hard", meshOf(doubledCorner, 4), 30.0f,
         {8, 2}, {}},
        {"triangles meeting only at a corner: every edge a boundary", meshOf(bowtie, 3), 30.0f, {0, 0}, {}},
        // Joined, the two normals sum to nothing: the first one is taken.
        {"two-sided sheet at 180 degrees", meshOf(sheet("0 0 1"), 3), 180.0f, {0, 0}, {{{1}, up}, {{2}, up}}},
        {"two-sided sheet at 500 degrees, taken as 180", meshOf(sheet("0 0 1"), 3), 500.0f, {0, 0},
         {{{1}, up}, {{2}, up}}},
        {"two-sided sheet at 170 degrees", meshOf(sheet("0 0 1"), 3), 170.0f, {1, 1}, {}},
        {"corner without a normal joins none, even at 180 degrees", meshOf(sheet("0 0 0"), 3), 180.0f, {1, 1},
         {{{2}, up}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBending(c);
    }
}

TEST(SurfaceBending, CornersThatMakeNoWholeFacesThrow) {
    using ::testing::HasSubstr;
    using ::testing::ThrowsMessage;
    const Mesh mesh = meshOf(cube, 4);
    std::vector<glm::vec3> fewerNormals = mesh.normals;
    fewerNormals.pop_back();
    EXPECT_THAT([&] { bendingRecords(mesh.cornerPositions, mesh.positions, fewerNormals, 4, 60.0f); },
                ThrowsMessage<std::runtime_error>(HasSubstr("24 face corners but 23 normals")));
    std::vector<uint32_t> fewerCorners = mesh.cornerPositions;
    fewerCorners.pop_back();
    EXPECT_THAT([&] { bendingRecords(fewerCorners, mesh.positions, fewerNormals, 4, 60.0f); },
                ThrowsMessage<std::runtime_error>(HasSubstr("23 face corners do not make whole faces of 4")));
    EXPECT_THROW(bendingRecords(mesh.cornerPositions, mesh.positions, mesh.normals, 6, 60.0f), std::invalid_argument);
}

} // namespace
} // namespace quorvel
