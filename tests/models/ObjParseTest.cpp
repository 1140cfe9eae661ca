// OBJ parsing and mesh building, without an OpenGL context.
#include "model_loading/BaseMeshEdges.hpp"
#include "model_loading/MtlMaterials.hpp"
#include "model_loading/ObjParse.hpp"

#include "ModelTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

namespace quorvel {
namespace {

using test::OutputCapture;
using test::TempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One mesh as a test receives it, either through buildFile's sink or as a piece allocated by
// buildPieces. It must stay cheap to move without throwing: buildPieces hands out pointers into
// vertices while the surrounding vector still grows.
struct Run {
    std::vector<Vertex> vertices;
    // Index into the file's materials, in the order of their newmtl lines; -1 when the faces have
    // no material or name an unknown one.
    int32_t materialIndex;
};

// What a build leaves behind, gathered by value so that tests can check it after the reader and
// the output capture have gone out of scope. The runs stand in the order the sink received them.
struct Built {
    std::vector<Run> runs;
    ModelBounds bounds;
    std::vector<tinyobj::material_t> materials;
    std::string out;
    std::string err;
};

// Parses and builds one file the way the import does, keeping every run.
Built buildFile(const std::string& path, bool triangulate, std::size_t maxRun = maxMeshVertices) {
    Built built;
    // The capture has to exist before the parse, because the line "loading obj from file..." goes
    // to the error stream at that point.
    OutputCapture capture;
    const ParsedObj reader = parseObjFile(path, triangulate, test::console());
    // The corner count must agree with the parse: a triangulated file has 3 corners per face,
    // while without triangulation the faces keep their own count and the builder demands 4.
    // Passing maxRun through lets a test reach the length limit with a handful of faces.
    built.bounds = buildMeshes(
        reader.GetAttrib(), reader.GetShapes(), triangulate ? 3 : 4, path,
        [&built](const std::vector<Vertex>& vertices, int32_t material) { built.runs.push_back({vertices, material}); },
        {}, maxRun, test::console()).bounds;
    built.materials = reader.GetMaterials();
    // Finishing comes before reading, so that out and err hold the whole text of both the parse
    // and the build.
    capture.finish();
    built.out = capture.out();
    built.err = capture.err();
    return built;
}

// GoogleTest constructs a new fixture for each test, so no test sees files written by another.
// Within one test the folder is shared: a material library written to dir first is found by the
// mtllib line of a model written afterwards, and cases in a loop write their model under the same
// name again.
class ObjParseTest : public ::testing::Test {
protected:
    // Writes the text as a file and builds that, so the tests go through the same file parser as
    // buildFile. A test that needs the path for its error message writes the file itself and calls
    // buildFile.
    Built build(const std::string& objText, bool triangulate, std::size_t maxRun = maxMeshVertices) {
        return buildFile(dir.write("model.obj", objText), triangulate, maxRun);
    }
    TempDir dir;
};

// Counter-clockwise seen from +z, so "f 1 2 3" has the normal (0, 0, 1) and "f 1 3 2" the opposite
// one. With three positions, index 4 is the first one past the end.
const char* const triangleCorners = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
// Also counter-clockwise in the plane z = 0, for one quad or, triangulated, two triangles.
const char* const unitSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST_F(ObjParseTest, EveryChangeOfMaterialStartsANewMeshAndShapesNeverShareOne) {
    dir.write("two.mtl", "newmtl A\nKd 1 0 0\nnewmtl B\nKd 0 1 0\n");
    const Built built = build(std::string("mtllib two.mtl\n") + triangleCorners +
                                  "o first\n"
                                  "usemtl A\nf 1 2 3\nf 1 2 3\n"
                                  "usemtl B\nf 1 2 3\n"
                                  "usemtl A\nf 1 2 3\n"
                                  "o second\n"
                                  "usemtl B\nf 1 2 3\n",
                              true);
    ASSERT_EQ(built.materials.size(), 2u);
    ASSERT_EQ(built.runs.size(), 4u);
    // Material index and vertex count of each run. The first two faces share A and merge into 3 +
    // 3 = 6 vertices; the later face with A opens a run of its own, because B came between them,
    // rather than joining the first.
    const std::vector<std::pair<int32_t, std::size_t>> expected{{0, 6}, {1, 3}, {0, 3}, {1, 3}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(built.runs[i].materialIndex, expected[i].first) << "run " << i;
        EXPECT_EQ(built.runs[i].vertices.size(), expected[i].second) << "run " << i;
    }
    // Progress counts shapes, not runs: the four runs come from two shapes, so the total is 2. The
    // carriage return starts each message at the line's beginning, and a single line feed closes
    // them.
    EXPECT_EQ(built.out, "\rmesh 1/2\rmesh 2/2\n");
    EXPECT_EQ(built.err, "loading obj from file...\n");
}

TEST_F(ObjParseTest, EveryFaceCornerBecomesItsOwnVertex) {
    struct Case {
        const char* name;
        std::string obj;
        bool triangulate;
        std::size_t vertices;
    };
    // A face of n corners triangulates into n - 2 triangles, so these five corners give 3
    // triangles and 9 vertices.
    const std::string pentagon = "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\nf 1 2 3 4 5\n";
    // Corners are not shared between faces, even when the faces repeat the same indices. Three
    // quads give 3 * 4 = 12 vertices when kept and 3 * 2 * 3 = 18 when split.
    const std::vector<Case> cases{
        {"two triangles", std::string(triangleCorners) + "f 1 2 3\nf 3 2 1\n", true, 6},
        {"three quads kept", std::string(unitSquare) + "f 1 2 3 4\nf 1 2 3 4\nf 4 3 2 1\n", false, 12},
        {"three quads triangulated", std::string(unitSquare) + "f 1 2 3 4\nf 1 2 3 4\nf 4 3 2 1\n", true, 18},
        {"pentagon triangulated", pentagon, true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Built built = build(c.obj, c.triangulate);
        // A fatal assertion, since the lines below index runs[0]. It ends the whole test, so the
        // remaining cases do not run after it fails.
        ASSERT_EQ(built.runs.size(), 1u);
        EXPECT_EQ(built.runs[0].vertices.size(), c.vertices);
        EXPECT_EQ(built.runs[0].materialIndex, -1) << "no usemtl";
        EXPECT_EQ(built.out, "\rmesh 1/1\n");
    }
}

TEST_F(ObjParseTest, FacesLackingANormalGetTheirFlatNormalOnEveryCorner) {
    struct Case {
        const char* name;
        std::string obj;
        bool triangulate;
        glm::vec3 normal; // expected on every corner of the first face
    };
    // The flat normal follows the winding of the corners: for the first quad the edges (1, 0, 0)
    // and (0, 1, 0) give (0, 0, 1). It is one normal for the whole face, so corners that do have a
    // normal in the file lose it when another corner has none.
    const std::vector<Case> cases{
        // The fourth corner lies off the plane of the first three and still
        // gets their normal.
        {"quad without normals", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0.5\nf 1 2 3 4\n", false, {0, 0, 1}},
        {"clockwise triangle", std::string(triangleCorners) + "f 1 3 2\n", true, {0, 0, -1}},
        // One corner without a normal replaces the file's normals of the others.
        {"normal missing on one corner", std::string(triangleCorners) + "vn 1 0 0\nf 1//1 2 3//1\n", true, {0, 0, 1}},
        {"normals on every corner are kept", std::string(triangleCorners) + "vn 0.6 0.8 0\nf 1//1 2//1 3//1\n", true,
         {0.6f, 0.8f, 0}},
        // The first three corners lie on one line, the fourth does not.
        {"quad with collinear first corners", "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nf 1 2 3 4\n", false, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Built built = build(c.obj, c.triangulate);
        ASSERT_EQ(built.runs.size(), 1u);
        const auto& vertices = built.runs[0].vertices;
        ASSERT_EQ(vertices.size(), c.triangulate ? 3u : 4u);
        // The comparison is exact. The computed normals lie on an axis and come out without
        // rounding, and a normal from the file must arrive as the very floats that 0.6 and 0.8
        // parse to.
        for (std::size_t i = 0; i < vertices.size(); ++i) EXPECT_EQ(vertices[i].normal, c.normal) << "corner " << i;
    }
}

// The cross product of such a face is zero, and normalizing it would divide by zero and give NaN.
// In the tiny triangle the corners do differ, but 1e-30 * 1e-30 = 1e-60 lies below the smallest
// float and underflows to zero. The test asks for a finite normal of length one and leaves its
// direction open.
TEST_F(ObjParseTest, FacesWithoutAreaStillGetAUnitNormal) {
    const std::vector<std::pair<const char*, std::string>> cases{
        {"collinear triangle", "v 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\n"},
        {"all corners in one point", "v 3 3 3\nf 1 1 1\n"},
        {"tiny triangle", "v 0 0 0\nv 1e-30 0 0\nv 0 1e-30 0\nf 1 2 3\n"},
    };
    for (const auto& [name, obj] : cases) {
        SCOPED_TRACE(name);
        const Built built = build(obj, true);
        ASSERT_EQ(built.runs.size(), 1u);
        for (const Vertex& v : built.runs[0].vertices) {
            EXPECT_TRUE(std::isfinite(v.normal.x) && std::isfinite(v.normal.y) && std::isfinite(v.normal.z));
            EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-6f);
        }
    }
}

// Faces without texture coordinates take (x + z, y + z) of their positions in
// the frame of the file's positions: unchanged for a model about two units
// across at the origin, and the same for that model scaled by a power of two
// and moved by whole units, so that a large model's texture is not sampled
// thousands of times across each face.
TEST_F(ObjParseTest, FacesLackingTextureCoordinatesUseXPlusZAndYPlusZInTheirFrame) {
    struct Case {
        const char* name;
        float scale;
        glm::vec3 offset;
    };
    // Each offset is a whole multiple of its scale, as the expected result requires: 256, -384 and
    // 512 are 2, -3 and 4 times 128, and 3, 1/16 and -1/2 are 192, 4 and -32 times 1/64.
    const Case cases[] = {
        {"about two units at the origin", 1.0f, glm::vec3(0.0f)},
        {"times 128, off the origin", 128.0f, glm::vec3(256.0f, -384.0f, 512.0f)},
        {"times 1/64, off the origin", 1.0f / 64.0f, glm::vec3(3.0f, 1.0f / 16.0f, -0.5f)},
    };
    // The corners span -1 to 1 on each axis, so the unscaled model is two units across with its
    // centre at the origin.
    const glm::vec3 corners[3] = {{1, 0, -1}, {-1, 1, 0}, {0, -1, 1}};
    // The sums worked out by hand: (1, 0, -1) gives (1 - 1, 0 - 1) = (0, -1), (-1, 1, 0) gives
    // (-1, 1), and (0, -1, 1) gives (1, 0).
    const glm::vec2 fallback[3] = {{0, -1}, {-1, 1}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string obj;
        for (const glm::vec3& p : corners) {
            const glm::vec3 q = p * c.scale + c.offset;
            // std::to_string prints six decimals, which is just enough here: 1/64 is 0.015625 and
            // the other values need no more digits. A finer scale would be rounded in the text,
            // and the exact comparisons below would no longer hold.
            obj += "v " + std::to_string(q.x) + " " + std::to_string(q.y) + " " + std::to_string(q.z) + "\n";
        }
        obj += "vt 0.25 0.75\n"
               "f 1/1 2/1 3/1\n" // stored as written, not flipped
               "f 1 2 3\n"
               "f 1/1 2 3/1\n"; // one corner without: the whole face falls back
        const Built built = build(obj, true);
        ASSERT_EQ(built.runs.size(), 1u);
        const auto& v = built.runs[0].vertices;
        // Three faces with three corners: vertices 0 to 2 have the file's coordinate, 3 to 5 have
        // none in the file, and 6 to 8 belong to the face with one corner lacking it.
        ASSERT_EQ(v.size(), 9u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i].texCoord, glm::vec2(0.25f, 0.75f));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(v[3 + i].texCoord, fallback[i]) << "face 2, corner " << i;
            EXPECT_EQ(v[6 + i].texCoord, fallback[i]) << "face 3, corner " << i;
        }
    }
}

// A list that is absent altogether differs from an index outside a list that exists, which is an
// error in MalformedFacesAreRejectedWithAnErrorNamingTheFile. Here both the positive indices and
// the relative -5 are ignored, and the faces fall back as if they had been written without them.
TEST_F(ObjParseTest, IndicesIntoAnAbsentNormalOrTexCoordListCountAsMissing) {
    // Some exporters write v/vt/vn triples without any vn or vt lines.
    const Built built = build("v 1 0 0\nv 2 0 0\nv 1 1 0\nf 1/1/1 2/2/2 3/3/3\nf 1/-5/-5 2/1/1 3/1/1\n", true);
    // The same faces with no indices at all, for their fallback coordinates.
    const Built bare = build("v 1 0 0\nv 2 0 0\nv 1 1 0\nf 1 2 3\nf 1 2 3\n", true);
    ASSERT_EQ(built.runs.size(), 1u);
    ASSERT_EQ(bare.runs.size(), 1u);
    const auto& v = built.runs[0].vertices;
    ASSERT_EQ(v.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].normal, glm::vec3(0, 0, 1)) << i;
        EXPECT_EQ(v[i].texCoord, bare.runs[0].vertices[static_cast<std::size_t>(i)].texCoord) << i;
    }
}

TEST_F(ObjParseTest, BoundsCoverTheCornersOfFacesOnly) {
    // The last position is used by no face and must not widen the bounds.
    const Built built = build("v 1 -5 2\nv -3 -1 0\nv 0 -2 -4\nv 100 100 100\nf 1 2 3\n", true);
    // The extremes come from different corners: x = -3 from the second, y = -5 from the first and
    // z = -4 from the third. The bounds are therefore taken per axis and need not touch any one
    // corner on all three.
    EXPECT_EQ(built.bounds.min, glm::vec3(-3, -5, -4));
    EXPECT_EQ(built.bounds.max, glm::vec3(1, -1, 2));
}

// The bounds stay at the values a minimum and maximum search starts from, with min above max on
// each axis. Code that takes a size or a centre from them has to deal with this case first. The
// positions and the line element count for nothing without a face.
TEST_F(ObjParseTest, AFileWithoutFacesKeepsTheExtremeBoundsAndPrintsOnlyTheLineFeed) {
    const Built built = build("v 1 2 3\nv 4 5 6\nl 1 2\n", true);
    EXPECT_TRUE(built.runs.empty());
    EXPECT_EQ(built.bounds.min, glm::vec3(std::numeric_limits<float>::max()));
    EXPECT_EQ(built.bounds.max, glm::vec3(std::numeric_limits<float>::lowest()));
    EXPECT_EQ(built.out, "\n");
}

TEST_F(ObjParseTest, ShapesWithoutFacesCountInTheTotalButPrintNoProgress) {
    const Built built = build(std::string(triangleCorners) + "o a\nf 1 2 3\no lines\nl 1 2\no b\nf 1 2 3\n", true);
    EXPECT_EQ(built.runs.size(), 2u);
    // The shape made of lines is part of the total of 3 but does not advance the counter, so b is
    // announced as 2 and "3/3" does not appear.
    EXPECT_EQ(built.out, "\rmesh 1/3\rmesh 2/3\n");
}

TEST_F(ObjParseTest, MalformedFacesAreRejectedWithAnErrorNamingTheFile) {
    struct Case {
        const char* name;
        std::string obj;
        bool triangulate;
        const char* message;
        // Vertices allowed in one run; the last case lowers it to 5, which its two triangles with
        // 6 vertices exceed.
        std::size_t maxRun = maxMeshVertices;
    };
    // Faces and positions are reported counting from 1, as in the file. Relative indices count
    // back from the end of the list at that point: with three positions -3 is the first, so -4
    // lies before it, and with a single normal or texture coordinate -3 is two places before it.
    const std::vector<Case> cases{
        {"position past the end", std::string(triangleCorners) + "f 1 2 4\n", true,
         "face 1: position index 4 is past the last of the file's 3 positions"},
        {"relative position before the first", std::string(triangleCorners) + "f -4 -3 -2\n", true,
         "face 1: a position index points before the first position"},
        {"normal past the end", std::string(triangleCorners) + "vn 0 0 1\nf 1//1 2//2 3//1\n", true,
         "face 1: normal index 2 is past the last of the file's 1 normals"},
        {"relative normal before the first", std::string(triangleCorners) + "vn 0 0 1\nf 1//-3 2//1 3//1\n", true,
         "a normal index points before the first normal"},
        {"texture coordinate past the end", std::string(triangleCorners) + "vt 0 0\nf 1/1 2/1 3/5\n", true,
         "texture coordinate index 5 is past the last of the file's 1 texture coordinates"},
        {"relative texture coordinate before the first", std::string(triangleCorners) + "vt 0 0\nf 1/-3 2/1 3/1\n",
         true, "a texture coordinate index points before the first texture coordinate"},
        {"the second face is out of range", std::string(triangleCorners) + "f 1 2 3\nf 1 2 9\n", true,
         "face 2: position index 9"},
        {"triangle in a quad model", std::string(unitSquare) + "f 1 2 3 4\nf 1 2 3\n", false,
         "face 2 has 3 corners, but every face of a quad model must have 4"},
        {"pentagon in a quad model", std::string(unitSquare) + "v 5 5 0\nf 1 2 3 4 5\n", false,
         "face 1 has 5 corners, but every face of a quad model must have 4"},
        {"run larger than one buffer", std::string(triangleCorners) + "f 1 2 3\nf 1 2 3\n", true,
         "a run of more than 5 vertices with one material", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written here rather than through build(), because the expected message begins with the
        // path.
        const std::string path = dir.write("bad.obj", c.obj);
        try {
            buildFile(path, c.triangulate, c.maxRun);
            // Reached when the build did not throw. It records the failure without leaving the
            // test, so the other cases are still tried.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), StartsWith(path + ": "));
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

// A strip of `faces` triangles over positions (i, i % 7, 0), face k with
// corners k + 1, k + 2, k + 3; the faces named in `badFaces` (1-based) point
// past the last position instead. Long enough runs are built on two threads.
std::string triangleStrip(std::size_t faces, const std::vector<std::size_t>& badFaces = {}) {
    std::string obj;
    // Face k ends at corner k + 2, so the strip needs two positions more than it has faces. The x
    // value equals the position's index counted from 0, which lets a test recognize a position
    // from its vertex alone.
    for (std::size_t i = 0; i < faces + 2; ++i) obj += "v " + std::to_string(i) + " " + std::to_string(i % 7) + " 0\n";
    for (std::size_t k = 1; k <= faces; ++k) {
        const bool bad = std::find(badFaces.begin(), badFaces.end(), k) != badFaces.end();
        // The strip has faces + 2 positions, so faces + 10 is out of range for any length. The
        // first two corners stay valid, which leaves a single fault in the face.
        obj += "f " + std::to_string(k) + " " + std::to_string(k + 1) + " " + std::to_string(bad ? faces + 10 : k + 2) +
               "\n";
    }
    return obj;
}

TEST_F(ObjParseTest, ALongRunKeepsItsFacesInFileOrder) {
    constexpr std::size_t faces = 30001; // odd, so the halves differ in length
    const Built built = build(triangleStrip(faces), true);
    ASSERT_EQ(built.runs.size(), 1u);
    const std::vector<Vertex>& vertices = built.runs[0].vertices;
    ASSERT_EQ(vertices.size(), 3 * faces);
    for (std::size_t k = 0; k < faces; ++k) {
        for (std::size_t i = 0; i < 3; ++i) {
            // With k and i counted from 0, corner i of face k is position k + i, whose x is the
            // same number. A face that was moved, lost or doubled would show at once. Integers of
            // this size are exact in a float, so the comparison can be exact too.
            const auto expected = static_cast<float>(k + i);
            // Fatal, so that a shifted run reports its first wrong corner instead of up to 90003
            // of them.
            ASSERT_EQ(vertices[3 * k + i].position.x, expected) << "face " << k + 1 << ", corner " << i + 1;
        }
        // The sign is dropped because the zigzag of y turns the winding over: the face through (5,
        // 5), (6, 6), (7, 0) is clockwise and the next one counter-clockwise. Faces such as (0,
        // 0), (1, 1), (2, 2) have no area, and the test expects their substitute normal to lie
        // along z as well.
        ASSERT_NEAR(std::abs(vertices[3 * k].normal.z), 1.0f, 1e-6f) << "face " << k + 1 << " has its flat normal";
    }
    EXPECT_EQ(built.bounds.min, glm::vec3(0.0f));
    // The last of the faces + 2 positions has x = faces + 1 = 30002, and i % 7 reaches 6. Both
    // halves contribute: the smallest x is in the first and the largest in the second.
    EXPECT_EQ(built.bounds.max, glm::vec3(static_cast<float>(faces + 1), 6.0f, 0.0f));
}

// Faces (counted from 1 over the file) that point past the last position,
// and the error that must name the first of them.
struct BadFaces {
    const char* name;
    // The order does not matter, since the strip builders look each face number up in this list.
    std::vector<std::size_t> faces;
    // The part of the error text that must appear. The colon after the number keeps "face 3" from
    // matching a longer number such as 30.
    const char* message;
};

TEST_F(ObjParseTest, ALongRunReportsItsFirstBadFace) {
    // The halves of the 30000 faces meet after face 15000. In the last case both halves hold a
    // fault, and face 7 must be named whichever half comes upon its own first; the list gives the
    // later face first so that its order cannot help.
    const BadFaces cases[] = {
        {"in the first half", {3}, "face 3: position index"},
        {"in the second half", {25000}, "face 25000: position index"},
        {"in both halves, the earlier", {24000, 7}, "face 7: position index"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            build(triangleStrip(30000, c.faces), true);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

// 260 - 256 = 4, so by its recorded count the face looks like a proper quad and a check of that
// count alone would accept it. The expected error comes from the corners as a whole, which are
// more than one face of 4 can account for.
TEST_F(ObjParseTest, APolygonWhoseCornerCountWrapsTheParsersByteIsRejected) {
    // 260 corners are recorded as 4 in the parser's one-byte corner count.
    std::string obj;
    std::string face = "f";
    for (int i = 0; i < 260; ++i) {
        // The step is a 260th of a full turn, 260 * 0.0241661 being about 6.28319, so the corners
        // go round the unit circle once without any two coinciding.
        const double angle = i * 0.0241661;
        obj += "v " + std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0\n";
        face += " " + std::to_string(i + 1);
    }
    const std::string path = dir.write("wide.obj", obj + face + "\n");
    try {
        // Without triangulation, so that the face reaches the builder undivided with the wrapped
        // count.
        buildFile(path, false);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), StartsWith(path + ": "));
        EXPECT_THAT(error.what(), HasSubstr("do not make whole faces of 4 corners"));
    }
}

// The limit is inclusive: two triangles make 6 vertices and pass with a limit of 6, while the same
// two faces are refused with a limit of 5 in the test of malformed faces.
TEST_F(ObjParseTest, ARunOfExactlyTheLimitFits) {
    const Built built = build(std::string(triangleCorners) + "f 1 2 3\nf 1 2 3\n", true, 6);
    ASSERT_EQ(built.runs.size(), 1u);
    EXPECT_EQ(built.runs[0].vertices.size(), 6u);
}

// A strip of triangles (as triangleStrip) cut into runs: each entry is a
// material and a number of faces, or a group name and 0 to start a group.
// `badFaces` (counted over the whole strip) point past the last position.
std::string stripInRuns(const std::vector<std::pair<std::string, std::size_t>>& runs,
                        const std::vector<std::size_t>& badFaces = {}) {
    std::size_t faces = 0;
    // The total is needed before anything is written, because the positions come first and a bad
    // index is placed relative to their number. Group entries have a count of 0 and add nothing.
    for (const auto& run : runs) faces += run.second;
    std::string obj;
    for (std::size_t i = 0; i < faces + 2; ++i) obj += "v " + std::to_string(i) + " " + std::to_string(i % 7) + " 0\n";
    // Carries on from run to run and is not reset at a group, so the strip is continuous and the
    // numbers in badFaces refer to the whole file.
    std::size_t k = 1;
    for (const auto& [name, count] : runs) {
        obj += (count == 0 ? "g " : "usemtl ") + name + "\n";
        // The end is fixed from k as the run starts, and the loop then advances k itself. For a
        // group entry end equals k and no face is written.
        for (std::size_t end = k + count; k < end; ++k) {
            const bool bad = std::find(badFaces.begin(), badFaces.end(), k) != badFaces.end();
            obj += "f " + std::to_string(k) + " " + std::to_string(k + 1) + " " +
                   std::to_string(bad ? faces + 10 : k + 2) + "\n";
        }
    }
    return obj;
}

// The runs as the import's writer receives them, in pieces of at most
// `largestPiece` vertices; `cornerPositions`, when given, receives the
// corners' position indices the writer gathers.
std::vector<Run> buildPieces(const std::string& path, bool triangulate, std::size_t largestPiece,
                             std::size_t maxRun = maxMeshVertices, std::vector<uint32_t>* cornerPositions = nullptr,
                             std::string* out = nullptr) {
    OutputCapture capture;
    // Used on success and on failure alike, so a caller that passes out gets the progress text
    // printed before a build error too.
    const auto keepOutput = [&] {
        capture.finish();
        if (out) *out = capture.out();
    };
    const ParsedObj reader = parseObjFile(path, triangulate, test::console());
    std::vector<Run> pieces;
    std::size_t ended = 0;
    MeshRunWriter writer;
    writer.listener = test::console();
    writer.largestPiece = largestPiece;
    // Several pieces may be open together, so an earlier piece's memory must stay in place while
    // later ones are begun.
    writer.openRunsAtOnce = true; // each piece has room of its own
    writer.cornerPositions = cornerPositions;
    writer.begin = [&](std::size_t count, int32_t material) {
        // The builder writes through the pointer returned below, so the vector is created with its
        // final size and must not be resized. When pieces grows, the runs are moved because moving
        // a Run cannot throw; a member whose move might throw would make std::vector copy them
        // instead and leave the earlier pointers dangling.
        pieces.push_back({std::vector<Vertex>(count), material}); // moving a vector keeps its storage
        return pieces.back().vertices.data();
    };
    // Counts the ends for comparison with the pieces begun. At no time may more pieces have ended
    // than have started.
    writer.end = [&] {
        ++ended;
        EXPECT_LE(ended, pieces.size()) << "a piece ended before it began";
    };
    try {
        buildMeshes(reader.GetAttrib(), reader.GetShapes(), triangulate ? 3 : 4, path, writer, {}, maxRun);
    } catch (...) {
        // The output is saved before the exception goes on unchanged to the caller, which compares
        // both. The check below that all pieces ended applies to a build that succeeds.
        keepOutput();
        throw;
    }
    keepOutput();
    EXPECT_EQ(ended, pieces.size()) << "every piece ends";
    return pieces;
}

TEST_F(ObjParseTest, ALongRunIsHandedToAWriterInPiecesOfWholeFaces) {
    dir.write("two.mtl", "newmtl A\nKd 1 0 0\nnewmtl B\nKd 0 1 0\n");
    // Four faces with A make 12 vertices and two with B make 6. Cut at 6, they become two pieces
    // of material 0 and one of material 1.
    std::string twoRuns = std::string("mtllib two.mtl\n") + triangleCorners + "usemtl A\n";
    for (int k = 0; k < 4; ++k) twoRuns += "f 1 2 3\n";
    twoRuns += "usemtl B\nf 1 2 3\nf 1 2 3\n";
    std::string quads = unitSquare;
    for (int k = 0; k < 5; ++k) quads += "f 1 2 3 4\n";
    // The group without faces between the two others must yield no piece, so its four faces give
    // exactly four pieces of 3.
    const std::string twoShapes = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                  "g first\nf 1 2 3\nf 2 4 3\ng empty\ng second\nf 3 2 1\nf 4 3 2\n";
    // The runs have 9000, 9000 and 9003 vertices. Half of the 9001 faces is 4500, and B covers
    // faces 3001 to 6000. The first two runs belong to one shape and the last to another.
    const std::string threeRuns = "mtllib two.mtl\n" + stripInRuns({{"A", 3000}, {"B", 3000}, {"second", 0}, {"A", 3001}});

    const struct {
        const char* name;
        std::string obj;
        bool triangulate;
        // An upper limit in vertices that is rounded down to whole faces, so 10 acts as 9 for
        // triangles; it never goes below one face, so 2 acts as 3.
        std::size_t largestPiece;
        // The expected pieces in file order. A run's last piece holds the remainder: 40001
        // triangles are 120003 vertices, which make five pieces of 21000 and one of 15003.
        std::vector<std::pair<int32_t, std::size_t>> pieces; // material, vertices
    } cases[] = {
        {"the last piece takes the rest", triangleStrip(10), true, 9, {{-1, 9}, {-1, 9}, {-1, 9}, {-1, 3}}},
        {"a limit between faces rounds down", triangleStrip(10), true, 10, {{-1, 9}, {-1, 9}, {-1, 9}, {-1, 3}}},
        {"a run of exactly the limit stays whole", triangleStrip(10), true, 30, {{-1, 30}}},
        {"a limit below one face gives a face each", triangleStrip(3), true, 2, {{-1, 3}, {-1, 3}, {-1, 3}}},
        {"pieces keep their run's material", twoRuns, true, 6, {{0, 6}, {0, 6}, {1, 6}}},
        {"quads", quads, false, 8, {{-1, 8}, {-1, 8}, {-1, 4}}},
        {"shapes one after another", twoShapes, true, 3, {{-1, 3}, {-1, 3}, {-1, 3}, {-1, 3}}},
        // Runs of two shapes, long enough together for two threads, which
        // then share the whole file: its halves meet inside the second run.
        {"runs shared across the file", threeRuns, true, 3 * 2000,
         {{0, 6000}, {0, 3000}, {1, 6000}, {1, 3000}, {0, 6000}, {0, 3003}}},
        // A run long enough for two threads, whose halves end and start
        // inside pieces.
        {"a long run across pieces", triangleStrip(40001), true, 3 * 7000,
         {{-1, 21000}, {-1, 21000}, {-1, 21000}, {-1, 21000}, {-1, 21000}, {-1, 15003}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("pieces.obj", c.obj);
        std::vector<uint32_t> cornerPositions;
        const auto pieces = buildPieces(path, c.triangulate, c.largestPiece, maxMeshVertices, &cornerPositions);
        ASSERT_EQ(pieces.size(), c.pieces.size());
        std::vector<Vertex> joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].materialIndex, c.pieces[i].first) << "piece " << i;
            EXPECT_EQ(pieces[i].vertices.size(), c.pieces[i].second) << "piece " << i;
            joined.insert(joined.end(), pieces[i].vertices.begin(), pieces[i].vertices.end());
        }
        // The same vertices, in the same order, as the whole runs.
        std::vector<Vertex> whole;
        // The loop binds to a member of the returned temporary, which keeps the whole Built alive
        // until the loop ends.
        for (const auto& run : buildFile(path, c.triangulate).runs)
            whole.insert(whole.end(), run.vertices.begin(), run.vertices.end());
        ASSERT_EQ(joined.size(), whole.size());
        // Comparing bytes is stricter than comparing floats, as it tells -0 from 0. The sizes are
        // asserted equal first because memcmp reads whole.size() vertices from both.
        EXPECT_EQ(std::memcmp(joined.data(), whole.data(), whole.size() * sizeof(Vertex)), 0);
        // The position indices gathered on the way are those the base mesh's
        // edges would otherwise be copied from, over all shapes in order.
        OutputCapture capture;
        const ParsedObj reader = parseObjFile(path, c.triangulate);
        EXPECT_EQ(cornerPositions,
                  baseMeshSourceOf(reader.GetAttrib(), reader.GetShapes(), c.triangulate ? 3 : 4, path).cornerPositions);
    }
}

// The limit applies to the run before it is cut. Three triangles make 9 vertices, above the limit
// of 6, although each piece would hold only 3.
TEST_F(ObjParseTest, ARunTooLongForOneBufferFailsAlthoughItWouldComeInPieces) {
    const std::string path = dir.write("long.obj", triangleStrip(3));
    try {
        buildPieces(path, true, 3, 6);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("has a run of more than 6 vertices with one material"));
    }
}

TEST_F(ObjParseTest, AFileSharedByTwoThreadsFailsAsWhenBuiltRunByRun) {
    // The halves of the file's 9001 faces meet at face 4500, inside the
    // second run; the first group's progress line comes before a fault in
    // the second group, and the first fault in the file is the one reported.
    dir.write("two.mtl", "newmtl A\nKd 1 0 0\nnewmtl B\nKd 0 1 0\n");
    // A shape's face numbers start at 1 again but run on through its material changes. The first
    // group holds faces 1 to 6000, so face 8000 of the file is face 2000 of "second", while face
    // 4000 keeps its number although it lies in the run of B.
    const BadFaces cases[] = {
        {"in the first half", {10}, "face 10: position index"},
        {"in the second half, in another group", {8000}, "shape \"second\", face 2000: position index"},
        {"in both halves, the earlier", {8000, 4000}, "shape \"first\", face 4000: position index"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(
            "faulty.obj", "mtllib two.mtl\n" + stripInRuns({{"first", 0}, {"A", 3000}, {"B", 3000}, {"second", 0},
                                                            {"A", 3001}},
                                                           c.faces));
        // Built as the import builds it, every run open at once.
        std::string sharedError, sharedOut;
        try {
            buildPieces(path, true, 3 * 2000, maxMeshVertices, nullptr, &sharedOut);
        } catch (const std::runtime_error& error) {
            sharedError = error.what();
        }
        // Built run by run, with the sink.
        std::string inTurnError, inTurnOut;
        {
            OutputCapture capture;
            try {
                const ParsedObj reader = parseObjFile(path, true, test::console());
                // The sink discards the vertices, since this build serves only to give the error
                // and the progress text that the shared build must reproduce.
                buildMeshes(reader.GetAttrib(), reader.GetShapes(), 3, path, [](const std::vector<Vertex>&, int32_t) {},
                            {}, maxMeshVertices, test::console());
            } catch (const std::runtime_error& error) {
                inTurnError = error.what();
            }
            capture.finish();
            inTurnOut = capture.out();
        }
        EXPECT_THAT(sharedError, HasSubstr(c.message));
        // The complete texts are compared, path included, so sharing the work must not show in the
        // message.
        EXPECT_EQ(sharedError, inTurnError);
        EXPECT_EQ(sharedOut, inTurnOut);
    }
}

TEST(ObjParse, TheMeshBufferLimitIsTheLargestVertexCountWithA32BitByteSize) {
    // This is 2^26 - 1. At 64 bytes a vertex it makes 4294967232 bytes, which still fits in 32
    // bits; one vertex more would make 2^32, which does not.
    EXPECT_EQ(maxMeshVertices, 67108863u);
}

TEST_F(ObjParseTest, AnUnreadableFileFailsWithTheParsersError) {
    const std::string path = (dir.path() / "absent.obj").generic_string();
    // An optional tells a parse that did not throw from one that threw an empty message.
    std::optional<std::string> message;
    {
        OutputCapture capture;
        try {
            parseObjFile(path, true, test::console());
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        capture.finish();
        // The loading line is printed before the file is opened or found missing, so it appears
        // even here, and nothing goes to standard output.
        EXPECT_EQ(capture.err(), "loading obj from file...\n");
        EXPECT_EQ(capture.out(), "");
    }
    ASSERT_TRUE(message);
    // A plain reader given the same path supplies the expected text. The error must equal it in
    // full, so unlike the builder's errors it gets no path put in front.
    tinyobj::ObjReader reference;
    EXPECT_FALSE(reference.ParseFromFile(path));
    EXPECT_EQ(*message, reference.Error());
    EXPECT_THAT(*message, HasSubstr(path));
}

TEST_F(ObjParseTest, TheParsersWarningsArePrintedUnchangedAfterWarning) {
    dir.write("known.mtl", "newmtl known\nKd 1 1 1\n");
    struct Case {
        const char* name;
        std::string obj;
        const char* warningPart;
    };
    const std::vector<Case> cases{
        {"missing library", std::string("mtllib nosuch.mtl\n") + triangleCorners + "f 1 2 3\n", "nosuch.mtl"},
        {"unknown material", std::string("mtllib known.mtl\n") + triangleCorners + "usemtl other\nf 1 2 3\n",
         "material [ 'other' ] not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("warned.obj", c.obj);
        tinyobj::ObjReader reference;
        tinyobj::ObjReaderConfig config;
        config.vertex_color = false;
        // Neither a missing library nor an unknown material makes the parse fail; the faces are
        // still built, without a material.
        ASSERT_TRUE(reference.ParseFromFile(path, config));
        // Makes sure there is a warning to compare. If both sides had none, the comparison below
        // would say nothing about how the text is passed on.
        ASSERT_THAT(reference.Warning(), HasSubstr(c.warningPart));

        const Built built = buildFile(path, true);
        // Nothing is added after the parser's text, so any line end comes from the warning itself.
        EXPECT_EQ(built.err, "loading obj from file...\nWarning: " + reference.Warning());
        ASSERT_EQ(built.runs.size(), 1u);
        EXPECT_EQ(built.runs[0].materialIndex, -1);
    }
}

TEST_F(ObjParseTest, TextHeldInMemoryParsesAsTheSameFileDoes) {
    const std::string mtl = "newmtl red\nKd 1 0 0\n";
    // The second usemtl names a material the library does not define, which draws a warning in
    // both ways of parsing and leaves its face without a material.
    const std::string obj =
        std::string("mtllib m.mtl\n") + unitSquare + "usemtl red\nf 1 2 3 4\nusemtl other\nf 4 3 2 1\n";
    dir.write("m.mtl", mtl);
    const std::string path = dir.write("square.obj", obj);
    for (const bool triangulate : {true, false}) {
        SCOPED_TRACE(triangulate ? "triangulated" : "as quads");
        OutputCapture fileCapture;
        const ParsedObj fromFile = parseObjFile(path, triangulate, test::console());
        fileCapture.finish();
        OutputCapture textCapture;
        // The library is handed over as text, so the name in the mtllib line is not needed to find
        // it.
        const ParsedObj fromText = parseObjText(obj, mtl, triangulate, test::console());
        textCapture.finish();
        EXPECT_EQ(fromText.GetAttrib().vertices, fromFile.GetAttrib().vertices);
        ASSERT_EQ(fromText.GetShapes().size(), 1u);
        // Two quads are recorded as two faces of 4 or, triangulated, as four faces of 3, and the
        // material list has one entry per face to match.
        EXPECT_EQ(fromText.GetShapes()[0].mesh.num_face_vertices, fromFile.GetShapes()[0].mesh.num_face_vertices);
        EXPECT_EQ(fromText.GetShapes()[0].mesh.material_ids, fromFile.GetShapes()[0].mesh.material_ids);
        ASSERT_EQ(fromText.GetMaterials().size(), 1u);
        EXPECT_EQ(fromText.GetMaterials()[0].name, "red");
        // The same warning (the unknown material), without the file line.
        EXPECT_THAT(fileCapture.err(), HasSubstr("Warning: material [ 'other' ] not found"));
        EXPECT_EQ("loading obj from file...\n" + textCapture.err(), fileCapture.err());
        EXPECT_EQ(textCapture.out(), "");
    }
    std::optional<std::string> message;
    try {
        // OBJ indices count from 1 and relative ones from -1, so 0 refers to nothing. This is an
        // error of the parse itself, thrown before any mesh is built.
        parseObjText("v 0 0 0\nf 0 0 0\n", "", true);
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    ASSERT_TRUE(message) << "a zero index fails the parse";
    EXPECT_THAT(*message, HasSubstr("Failed parse `f' line"));
}

TEST_F(ObjParseTest, MaterialValuesFollowTheMtlFileWithTheWhiteRuleForMappedBlack) {
    struct Case {
        const char* name;
        const char* mtl;
        // The diffuse colour, with the shininess from Ns in w; w is 1 when the library has no Ns.
        glm::vec4 diffuse;
        // The specular colour, with the opacity from d in w; w is 1 when there is no d.
        glm::vec4 specular;
        bool dissolved;
    };
    // A black colour turns white when it has a map of its own kind: Kd 0 0 0 with map_Kd and Ns 8
    // gives (1, 1, 1, 8), and a map without any Kd gives white too. Any other colour is kept,
    // wherever its line stands relative to the map, and black without a map stays black. Ks and
    // map_Ks follow the same rule.
    const std::vector<Case> cases{
        {"parser defaults", "newmtl m\n", {0, 0, 0, 1}, {0, 0, 0, 1}, false},
        {"plain values", "newmtl m\nKd 0.5 0.25 0\nNs 20\nKs 0.1 0.2 0.3\nd 1\n", {0.5f, 0.25f, 0, 20},
         {0.1f, 0.2f, 0.3f, 1}, false},
        {"black with diffuse map", "newmtl m\nKd 0 0 0\nNs 8\nmap_Kd wood.png\n", {1, 1, 1, 8}, {0, 0, 0, 1}, false},
        {"diffuse map without Kd", "newmtl m\nmap_Kd wood.png\n", {1, 1, 1, 1}, {0, 0, 0, 1}, false},
        {"black without map stays black", "newmtl m\nKd 0 0 0\n", {0, 0, 0, 1}, {0, 0, 0, 1}, false},
        {"grey after the map keeps its colour", "newmtl m\nmap_Kd wood.png\nKd 0.5 0.5 0.5\n", {0.5f, 0.5f, 0.5f, 1},
         {0, 0, 0, 1}, false},
        {"grey without map", "newmtl m\nKd 0.6 0.6 0.6\n", {0.6f, 0.6f, 0.6f, 1}, {0, 0, 0, 1}, false},
        {"coloured with map keeps its colour", "newmtl m\nKd 0.5 0 0\nmap_Kd wood.png\n", {0.5f, 0, 0, 1},
         {0, 0, 0, 1}, false},
        {"black with specular map", "newmtl m\nKs 0 0 0\nmap_Ks shine.png\n", {0, 0, 0, 1}, {1, 1, 1, 1}, false},
        {"half dissolved", "newmtl m\nd 0.5\n", {0, 0, 0, 1}, {0, 0, 0, 0.5f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The library has to be written before the build, which reads it by way of the model's
        // mtllib line; every case replaces the previous one.
        dir.write("m.mtl", c.mtl);
        const Built built = build(std::string("mtllib m.mtl\n") + triangleCorners + "usemtl m\nf 1 2 3\n", true);
        ASSERT_EQ(built.materials.size(), 1u);
        const MaterialValues values = materialValues(built.materials[0]);
        EXPECT_EQ(values.diffuse, c.diffuse);
        EXPECT_EQ(values.specular, c.specular);
        EXPECT_EQ(values.dissolved, c.dissolved);
    }
}

TEST_F(ObjParseTest, MaterialTextureNamesComeFromTheirMapKeywords) {
    // The three spellings map_bump, bump and map_Bump all lead to the normal texture, with one
    // material for each.
    dir.write("m.mtl", "newmtl a\nmap_Kd d.png\nmap_Ks s.png\nmap_bump n.png\n"
                       "newmtl b\nbump n2.png\n"
                       "newmtl c\nmap_Bump n3.png\n");
    const Built built = build(std::string("mtllib m.mtl\n") + triangleCorners + "f 1 2 3\n", true);
    // No face uses a material here; the reader still lists all that the library defines, in its
    // order.
    ASSERT_EQ(built.materials.size(), 3u);
    const MaterialValues a = materialValues(built.materials[0]);
    EXPECT_EQ(a.diffuseTexture, "d.png");
    EXPECT_EQ(a.specularTexture, "s.png");
    EXPECT_EQ(a.normalTexture, "n.png");
    EXPECT_EQ(materialValues(built.materials[1]).normalTexture, "n2.png");
    EXPECT_EQ(materialValues(built.materials[2]).normalTexture, "n3.png");
}

TEST(ObjParse, TexturePathsResolveAgainstTheModelFolderUnlessDriveQualified) {
    struct Case {
        std::string objPath;
        std::string textureName;
        std::string baseFolder;
        std::string fullPath;
    };
    // The base folder runs up to and including the last slash or backslash and is empty for a bare
    // file name, so joining it to a texture name needs no separator. Separators are kept as
    // written, even mixed. A name that starts with a drive, such as C:/, is used alone.
    const std::vector<Case> cases{
        {"models/quads/cube/cube.obj", "wood.png", "models/quads/cube/", "models/quads/cube/wood.png"},
        {"models/quads/cube/cube.obj", "C:/textures/wood.png", "models/quads/cube/", "C:/textures/wood.png"},
        {"models\\cube\\cube.obj", "maps/wood.png", "models\\cube\\", "models\\cube\\maps/wood.png"},
        {"cube.obj", "wood.png", "", "wood.png"},
        {"/abs/cube.obj", "w", "/abs/", "/abs/w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objPath + " + " + c.textureName);
        EXPECT_EQ(baseFolderOf(c.objPath), c.baseFolder);
        EXPECT_EQ(texturePath(c.textureName, c.baseFolder), c.fullPath);
    }
}

} // namespace
} // namespace quorvel
