// Normals on import without an OpenGL context: file normals made unit length,
// unusable ones treated as missing, and generated smooth normals by crease
// angle or by smoothing groups, on small models the tests write.
#include "model_loading/NormalGeneration.hpp"
#include "model_loading/ObjPrescan.hpp"
#include "model_loading/ObjParse.hpp"

#include "ModelTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>
#include <functional>
#include <array>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace quorvel {
namespace {

using test::OutputCapture;
using test::TempDir;
using ::testing::HasSubstr;

// Every vertex of every run, in order, with the normal counts.
struct Built {
    std::vector<Vertex> vertices;
    NormalCounts counts;
    NormalSource source() const { return normalSourceOf(counts); }
};

Built buildFile(const std::string& path, bool triangulate, const ImportOptions& options,
                const std::function<void(tinyobj::attrib_t&)>& alter = {}) {
    OutputCapture quiet;
    const ParsedObj reader = parseObjFile(path, triangulate);
    tinyobj::attrib_t attrib = reader.GetAttrib();
    if (alter) alter(attrib);
    Built built;
    built.counts = buildMeshes(attrib, reader.GetShapes(), triangulate ? 3 : 4, path,
                               [&built](const std::vector<Vertex>& vertices, int32_t) {
                                   built.vertices.insert(built.vertices.end(), vertices.begin(), vertices.end());
                               },
                               options)
                       .normals;
    return built;
}

ImportOptions smooth(float crease = 60.0f) {
    ImportOptions options;
    options.smoothNormals = true;
    options.creaseAngleDegrees = crease;
    return options;
}

double degreesBetween(glm::vec3 a, glm::vec3 b) {
    const glm::dvec3 x = glm::normalize(glm::dvec3(a));
    const glm::dvec3 y = glm::normalize(glm::dvec3(b));
    return glm::degrees(std::atan2(glm::length(glm::cross(x, y)), glm::dot(x, y)));
}

// The flat normal of the face that vertex `i` belongs to.
glm::vec3 flatOf(const std::vector<Vertex>& vertices, std::size_t i, int faceSize) {
    const std::size_t first = i - i % static_cast<std::size_t>(faceSize);
    return flatFaceNormal(&vertices[first], faceSize);
}

std::string str(double value) {
    std::ostringstream out;
    out.precision(9);
    out << value;
    return out.str();
}

// A unit sphere made from a cube whose sides are divided into n x n quads,
// every point pushed out onto the sphere; neighbouring sides share their edge
// positions. Only quads, no normals. `objects` > 1 spreads the faces over that
// many `o` objects with a faceless line object after the first; `groupLine`,
// when set, is written before the faces, and `secondGroupLine` before the
// second half of them. `repeatPerSide` gives every side its own copies of
// the positions it shares with its neighbours, the same text repeated, as
// files with texture seams or per-part vertex lists do.
struct SphereText {
    int n = 6;
    int objects = 1;
    std::string groupLine;
    std::string secondGroupLine;
    bool repeatPerSide = false;
};
std::string cubeSphereObj(const SphereText& how) {
    std::map<std::tuple<long, long, long>, int> index;
    std::vector<std::string> lines; // the `v` line of each point
    std::map<std::pair<int, int>, int> copies; // (side, point) -> its own copy, when repeating
    std::string positions;
    std::vector<std::array<int, 4>> faces;
    int side = 0;
    const auto point = [&](glm::dvec3 p) {
        const auto key = std::make_tuple(std::lround(p.x * 1e6), std::lround(p.y * 1e6), std::lround(p.z * 1e6));
        auto found = index.find(key);
        if (found == index.end()) {
            const glm::dvec3 s = glm::normalize(p);
            lines.push_back("v " + str(s.x) + " " + str(s.y) + " " + str(s.z) + "\n");
            found = index.emplace(key, static_cast<int>(lines.size())).first;
            if (!how.repeatPerSide) positions += lines.back();
        }
        if (!how.repeatPerSide) return found->second;
        const auto [copy, added] =
            copies.try_emplace({side, found->second}, static_cast<int>(copies.size()) + 1);
        if (added) positions += lines[static_cast<std::size_t>(found->second) - 1];
        return copy->second;
    };
    const int n = how.n;
    for (int axis = 0; axis < 3; ++axis) {
        for (const double sign : {-1.0, 1.0}) {
            // Side at coordinate `axis` = sign, spanned by the other two axes
            // in the order that makes the quads counter-clockwise from outside.
            glm::dvec3 u(0.0), v(0.0), c(0.0);
            c[axis] = sign;
            u[(axis + 1) % 3] = 1.0;
            v[(axis + 2) % 3] = sign;
            const auto at = [&](int i, int j) { return point(c + (2.0 * i / n - 1.0) * u + (2.0 * j / n - 1.0) * v); };
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            ++side;
        }
    }
    std::string obj = positions + how.groupLine;
    const std::size_t perObject = (faces.size() + static_cast<std::size_t>(how.objects) - 1) /
                                  static_cast<std::size_t>(how.objects);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        if (how.objects > 1 && f % perObject == 0) {
            obj += "o part" + std::to_string(f / perObject) + "\n";
            if (f == perObject) obj += "o lines\nl 1 2\no after\n";
        }
        if (f == faces.size() / 2) obj += how.secondGroupLine;
        const auto& q = faces[f];
        obj += "f " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]) + " " +
               std::to_string(q[3]) + "\n";
    }
    return obj;
}

const char* const cubeObj = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                            "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                            "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

class NormalGenerationTest : public ::testing::Test {
protected:
    std::string write(const std::string& obj) { return dir.write("model.obj", obj); }
    TempDir dir;
};

TEST_F(NormalGenerationTest, ASphereWithoutNormalsGetsNormalsWithinTwoDegreesOfTheTrueOnes) {
    struct Case {
        const char* name;
        SphereText sphere;
        bool triangulate;
    };
    const std::vector<Case> cases{
        {"quads", {}, false},
        {"triangulated", {}, true},
        // Faces of different objects share positions at the seams.
        {"spread over objects", {6, 3, "", ""}, true},
        {"one smoothing group", {6, 1, "s 1\n", ""}, true},
        // Repeated positions smooth as one, by either rule.
        {"every side repeating its positions", {6, 1, "", "", true}, false},
        {"every side repeating its positions, one smoothing group", {6, 1, "s 1\n", "", true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Built built = buildFile(write(cubeSphereObj(c.sphere)), c.triangulate, smooth());
        ASSERT_EQ(built.vertices.size(), 6u * 36u * (c.triangulate ? 6u : 4u));
        double worst = 0.0;
        for (const Vertex& v : built.vertices) {
            EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-5f);
            worst = std::max(worst, degreesBetween(v.normal, v.position));
        }
        EXPECT_LT(worst, 2.0) << "largest angle to the true normal, degrees";
        EXPECT_EQ(built.counts.generated, built.vertices.size());
        EXPECT_EQ(built.source(), NormalSource::Generated);
    }
}

TEST_F(NormalGenerationTest, WithoutTheOptionTheSphereKeepsItsFlatFaceNormals) {
    const Built built = buildFile(write(cubeSphereObj({})), true, {});
    for (std::size_t i = 0; i < built.vertices.size(); ++i)
        ASSERT_EQ(built.vertices[i].normal, flatOf(built.vertices, i, 3)) << i;
    EXPECT_EQ(built.counts.flat, built.vertices.size());
    EXPECT_EQ(built.source(), NormalSource::Flat);
}

TEST_F(NormalGenerationTest, ACubeKeepsSixFlatSidesUpToTheCreaseAngle) {
    struct Case {
        float crease;
        bool triangulate;
        bool flatSides;
    };
    const std::vector<Case> cases{
        {60, false, true}, {60, true, true}, {89, true, true}, {0, true, true},
        // Beyond 90 degrees the sides around a corner smooth together.
        {91, false, false}, {180, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("crease " + std::to_string(c.crease) + (c.triangulate ? ", triangulated" : ", quads"));
        const Built built = buildFile(write(cubeObj), c.triangulate, smooth(c.crease));
        ASSERT_EQ(built.vertices.size(), c.triangulate ? 36u : 24u);
        for (std::size_t i = 0; i < built.vertices.size(); ++i) {
            const Vertex& v = built.vertices[i];
            const glm::vec3 expected =
                c.flatSides ? flatOf(built.vertices, i, c.triangulate ? 3 : 4) : glm::normalize(v.position);
            EXPECT_LT(degreesBetween(v.normal, expected), 1e-3) << "vertex " << i;
        }
        EXPECT_EQ(built.source(), NormalSource::Generated);
    }
}

// Two rectangles hinged along the x axis, both rising at `slope` degrees
// towards the hinge, so their normals are 2 * slope apart; `first` and
// `second` are written before each face. The first face's normal is
// (0, sin slope, cos slope), the second's its mirror image in y. With
// `repeatHinge` the second face has its own copies of the hinge positions.
std::string ridgeObj(double slope, const std::string& first, const std::string& second, bool repeatHinge = false) {
    const double y = std::cos(glm::radians(slope)), z = -std::sin(glm::radians(slope));
    return "v 0 0 0\nv 1 0 0\nv 1 " + str(y) + " " + str(z) + "\nv 0 " + str(y) + " " + str(z) + "\n" +
           "v 0 " + str(-y) + " " + str(z) + "\nv 1 " + str(-y) + " " + str(z) + "\n" +
           (repeatHinge ? "v 0 0 0\nv 1 0 0\n" : "") + first + "f 1 2 3 4\n" + second +
           (repeatHinge ? "f 7 5 6 8\n" : "f 1 5 6 2\n");
}

TEST_F(NormalGenerationTest, SmoothingGroupsDecideWhichEdgesStaySharpInsteadOfTheCreaseAngle) {
    struct Case {
        const char* name;
        double slope;
        std::string first, second;
        bool smoothHinge;
    };
    const std::vector<Case> cases{
        {"shallow ridge, no s lines: within the crease angle", 10, "", "", true},
        {"steep ridge, no s lines: beyond the crease angle", 50, "", "", false},
        {"shallow ridge, two groups", 10, "s 1\n", "s 2\n", false},
        {"steep ridge, one group", 50, "s 3\n", "", true},
        {"steep ridge, the same group named twice", 50, "s 3\n", "s 3\n", true},
    };
    for (const bool triangulate : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (triangulate ? ", triangulated" : ", quads"));
            const Built built = buildFile(write(ridgeObj(c.slope, c.first, c.second)), triangulate, smooth());
            const int faceSize = triangulate ? 3 : 4;
            const glm::vec3 firstNormal = flatOf(built.vertices, 0, faceSize);
            const glm::vec3 secondNormal = flatOf(built.vertices, built.vertices.size() - 1, faceSize);
            ASSERT_GT(degreesBetween(firstNormal, secondNormal), 19.0);
            for (std::size_t i = 0; i < built.vertices.size(); ++i) {
                const Vertex& v = built.vertices[i];
                const glm::vec3 own = flatOf(built.vertices, i, faceSize);
                const bool onHinge = v.position.y == 0.0f;
                const glm::vec3 expected = onHinge && c.smoothHinge ? glm::normalize(firstNormal + secondNormal) : own;
                EXPECT_LT(degreesBetween(v.normal, expected), 1e-3) << "vertex " << i << (onHinge ? " (hinge)" : "");
            }
        }
    }
}

// A cone of `sides` triangles about the y axis, radius 1 and height 2, closed
// by a fan of triangles at y = 0. With `apexPerSide` every side has its own
// copy of the apex, as exporters that give the sides texture coordinates write.
std::string coneObj(int sides, bool apexPerSide) {
    std::string obj = "v 0 0 0\n";
    for (int i = 0; i < sides; ++i) {
        const double a = glm::radians(360.0 * i / sides);
        obj += "v " + str(std::cos(a)) + " 0 " + str(std::sin(a)) + "\n";
    }
    for (int i = 0; i < (apexPerSide ? sides : 1); ++i) obj += "v 0 2 0\n";
    for (int i = 0; i < sides; ++i) {
        const std::string rim = std::to_string(2 + i), next = std::to_string(2 + (i + 1) % sides);
        const std::string apex = std::to_string(sides + 2 + (apexPerSide ? i : 0));
        obj += "f " + rim + " " + apex + " " + next + "\nf 1 " + rim + " " + next + "\n";
    }
    return obj;
}

// A quarter of a cylinder of radius 1 about the z axis, six quads round and
// one high, facing out. The middle column's positions are written twice:
// the quads on one side use the first copy, those on the other the second.
std::string seamArcObj() {
    std::string obj;
    for (int j = 0; j <= 6; ++j) {
        const double a = glm::radians(15.0 * j);
        const std::string xy = "v " + str(std::cos(a)) + " " + str(std::sin(a));
        obj += xy + " 0\n" + xy + " 1\n";
    }
    // The copy writes 0 as -0, which is the same coordinate.
    obj += "v " + str(std::cos(glm::radians(45.0))) + " " + str(std::sin(glm::radians(45.0))) + " -0\n";
    obj += "v " + str(std::cos(glm::radians(45.0))) + " " + str(std::sin(glm::radians(45.0))) + " 1\n";
    for (int j = 0; j < 6; ++j) {
        const int left = j == 3 ? 15 : 2 * j + 1, right = 2 * j + 3;
        obj += "f " + std::to_string(left) + " " + std::to_string(right) + " " + std::to_string(right + 1) + " " +
               std::to_string(left + 1) + "\n";
    }
    return obj;
}

// Compares exactly, for every edge (matched by position value) whose two faces
// are within `crease` degrees of each other, the two faces' normals at each of
// its ends.
void expectSmoothEdgesAgree(const std::vector<Vertex>& vertices, int faceSize, float crease) {
    using Point = std::tuple<float, float, float>;
    const auto pointOf = [&](std::size_t i) {
        const glm::vec3& p = vertices[i].position;
        return Point(p.x, p.y, p.z);
    };
    // Per edge, each face's vertices at its lower and its higher end.
    std::map<std::pair<Point, Point>, std::vector<std::pair<std::size_t, std::size_t>>> edges;
    const auto size = static_cast<std::size_t>(faceSize);
    for (std::size_t first = 0; first < vertices.size(); first += size) {
        for (std::size_t i = 0; i < size; ++i) {
            std::size_t a = first + i, b = first + (i + 1) % size;
            if (pointOf(b) < pointOf(a)) std::swap(a, b);
            edges[{pointOf(a), pointOf(b)}].emplace_back(a, b);
        }
    }
    for (const auto& [ends, sides] : edges) {
        for (std::size_t s = 0; s < sides.size(); ++s) {
            for (std::size_t t = s + 1; t < sides.size(); ++t) {
                const auto [a, b] = sides[s];
                const auto [c, d] = sides[t];
                if (degreesBetween(flatOf(vertices, a, faceSize), flatOf(vertices, c, faceSize)) > crease) continue;
                EXPECT_EQ(vertices[a].normal, vertices[c].normal) << "vertices " << a << " and " << c;
                EXPECT_EQ(vertices[b].normal, vertices[d].normal) << "vertices " << b << " and " << d;
            }
        }
    }
}

TEST_F(NormalGenerationTest, TheFacesOfASmoothEdgeGetTheSameNormalsAtBothItsEnds) {
    struct Case {
        const char* name;
        std::string obj;
        bool quads; // also built as quads
        // The normal expected at a corner at `position` of a face whose flat
        // normal is `flat`; zero where only the edges' agreement is checked.
        std::function<glm::vec3(const glm::vec3& position, const glm::vec3& flat)> expected;
    };
    // The side faces of the cone are about 27 degrees apart from their
    // neighbours and up to 127 from the far side, so the fan of smooth edges
    // around the apex is closed: the apex gets one normal, the mean of all
    // sides, which is the axis. The base meets the sides at 117 degrees and
    // stays flat.
    const auto cone = [](const glm::vec3& p, const glm::vec3& flat) {
        if (p.y == 2.0f) return glm::vec3(0, 1, 0);
        return flat.y < -0.99f ? flat : glm::vec3(0.0f);
    };
    const auto arc = [](const glm::vec3& p, const glm::vec3& flat) {
        const bool end = p.x > 0.9999f || p.y > 0.9999f;
        return end ? flat : glm::normalize(glm::vec3(p.x, p.y, 0.0f));
    };
    // Hinges at 30 degrees smooth to the faces' mean, (0, 0, 1); at 90 they
    // stay sharp.
    const auto hinge = [](bool smooth) {
        return [smooth](const glm::vec3& p, const glm::vec3& flat) {
            return smooth && p.y == 0.0f && p.z == 0.0f ? glm::vec3(0, 0, 1) : flat;
        };
    };
    const std::vector<Case> cases{
        {"cone apex", coneObj(12, false), false, cone},
        {"cone apex written once per side", coneObj(12, true), false, cone},
        {"seam of repeated positions", seamArcObj(), true, arc},
        {"30 degree bend", ridgeObj(15, "", ""), true, hinge(true)},
        {"30 degree bend, hinge positions repeated", ridgeObj(15, "", "", true), true, hinge(true)},
        {"90 degree crease", ridgeObj(45, "", ""), true, hinge(false)},
        {"90 degree crease, hinge positions repeated", ridgeObj(45, "", "", true), true, hinge(false)},
    };
    for (const Case& c : cases) {
        for (const bool triangulate : {true, false}) {
            if (!triangulate && !c.quads) continue;
            SCOPED_TRACE(std::string(c.name) + (triangulate ? ", triangulated" : ", quads"));
            const int faceSize = triangulate ? 3 : 4;
            const Built built = buildFile(write(c.obj), triangulate, smooth());
            EXPECT_EQ(built.counts.generated, built.vertices.size());
            expectSmoothEdgesAgree(built.vertices, faceSize, 60.0f);
            for (std::size_t i = 0; i < built.vertices.size(); ++i) {
                const Vertex& v = built.vertices[i];
                const glm::vec3 expected = c.expected(v.position, flatOf(built.vertices, i, faceSize));
                if (expected != glm::vec3(0.0f)) {
                    EXPECT_LT(degreesBetween(v.normal, expected), 1e-3) << "vertex " << i;
                }
            }
        }
    }
}

TEST_F(NormalGenerationTest, FacesWithSmoothingSwitchedOffStayFlat) {
    struct Case {
        const char* name;
        SphereText sphere;
        NormalSource source;
    };
    const std::vector<Case> cases{
        {"s off", {6, 1, "s off\n", ""}, NormalSource::Flat},
        {"s 0", {6, 1, "s 0\n", ""}, NormalSource::Flat},
        {"s off after indentation", {6, 1, " \ts off\n", ""}, NormalSource::Flat},
        {"first half s 1, second half s off", {6, 1, "s 1\n", "s off\n"}, NormalSource::Generated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Built built = buildFile(write(cubeSphereObj(c.sphere)), true, smooth());
        const std::size_t half = built.vertices.size() / 2;
        for (std::size_t i = 0; i < built.vertices.size(); ++i) {
            const Vertex& v = built.vertices[i];
            if (i >= half || c.source == NormalSource::Flat) {
                ASSERT_EQ(v.normal, flatOf(built.vertices, i, 3)) << "vertex " << i;
            } else {
                // Smooth, though not true along the border with the flat half.
                ASSERT_GT(degreesBetween(v.normal, flatOf(built.vertices, i, 3)), 0.5) << "vertex " << i;
            }
        }
        EXPECT_EQ(built.source(), c.source);
    }
}

TEST(NormalGeneration, OnlyASmoothingGroupLineCountsAsOne) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"v 0 0 0\ns off\n", true},
        {"s 1\n", true},
        {"v 1 2 3\r\n  s\t2\r\n", true},
        {"v 0 0 0\n# s 1\nusemtl s\nsx 1\n", false},
        {"", false},
        {"v 0 0 0\rs 1\r", true},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(prescanObjText(text).smoothingLines, expected);
    }
}

TEST_F(NormalGenerationTest, FileNormalsAreOnlyNormalisedWhateverTheOptions) {
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                            "vn 0 0 2\nvn 3 4 0\nvn 0 0.6 0.8\nvn 1e-30 0 1e-30\nvn 3e30 0 4e30\n"
                            "f 1//1 2//2 3//3\nf 2//4 4//5 3//1\n";
    const std::vector<glm::vec3> expected{{0, 0, 1},        {0.6f, 0.8f, 0}, {0, 0.6f, 0.8f},
                                          {0.70710677f, 0, 0.70710677f}, {0.6f, 0, 0.8f}, {0, 0, 1}};
    for (const ImportOptions& options : {ImportOptions{}, smooth(), smooth(0)}) {
        SCOPED_TRACE(options.smoothNormals ? "smooth normals" : "plain");
        const Built built = buildFile(write(obj), true, options);
        ASSERT_EQ(built.vertices.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(built.vertices[i].normal.x, expected[i].x, 1e-7f) << i;
            EXPECT_NEAR(built.vertices[i].normal.y, expected[i].y, 1e-7f) << i;
            EXPECT_NEAR(built.vertices[i].normal.z, expected[i].z, 1e-7f) << i;
        }
        EXPECT_EQ(built.counts.fromFile, 6u);
        EXPECT_EQ(built.source(), NormalSource::FromFile);
    }
}

TEST_F(NormalGenerationTest, ZeroAndNonFiniteFileNormalsCountAsMissing) {
    // A flat square of two triangles; the first corner's normal is spoilt.
    // Its normals are shared by the corners (normalised once each) or, with
    // unused ones after them, as many as the corners (normalised per corner).
    const std::string vertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 0\nvn 1e40 0 0\n";
    const std::string faces = "f 1//2 2//1 3//1\nf 1//1 3//1 4//1\n";
    struct Case {
        const char* name;
        std::function<void(tinyobj::attrib_t&)> alter;
    };
    const std::vector<Case> cases{
        {"zero length", {}},
        {"infinite after reading", [](tinyobj::attrib_t& a) { a.normals[3] = a.normals[6]; }},
        {"not a number", [](tinyobj::attrib_t& a) { a.normals[4] = std::nanf(""); }},
        {"infinite component", [](tinyobj::attrib_t& a) { a.normals[5] = -INFINITY; }},
    };
    for (const std::string& unused : {std::string(), std::string("vn 0 0 1\nvn 0 0 1\nvn 0 0 1\n")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unused.empty() ? ", shared normals" : ", a normal per corner"));
            const std::string obj = vertices + unused + faces;
            // Without generation the spoilt face is flat on every corner.
            const Built plain = buildFile(write(obj), true, {}, c.alter);
            ASSERT_EQ(plain.vertices.size(), 6u);
            for (const Vertex& v : plain.vertices) EXPECT_EQ(v.normal, glm::vec3(0, 0, 1));
            EXPECT_EQ(plain.counts.flat, 3u);
            EXPECT_EQ(plain.counts.fromFile, 3u);
            EXPECT_EQ(plain.source(), NormalSource::PartlyFromFile);

            // With it only the spoilt corner is generated.
            const Built generated = buildFile(write(obj), true, smooth(), c.alter);
            for (const Vertex& v : generated.vertices) EXPECT_NEAR(glm::length(v.normal - glm::vec3(0, 0, 1)), 0, 1e-6f);
            EXPECT_EQ(generated.counts.generated, 1u);
            EXPECT_EQ(generated.counts.fromFile, 5u);
            EXPECT_EQ(generated.source(), NormalSource::PartlyFromFile);
        }
    }
}

TEST_F(NormalGenerationTest, CornersWithFileNormalsKeepThemBesideGeneratedOnes) {
    // A bent strip: the first face has file normals that point anywhere, the
    // second none. The shared corners of the second face smooth with the
    // first face's geometry, not with its file normals.
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0.2\nvn 1 0 0\n"
                            "f 1//1 2//1 3//1\nf 2 4 3\n";
    const Built built = buildFile(write(obj), true, smooth());
    ASSERT_EQ(built.vertices.size(), 6u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(built.vertices[static_cast<std::size_t>(i)].normal, glm::vec3(1, 0, 0));
    const glm::vec3 first = flatOf(built.vertices, 0, 3), second = flatOf(built.vertices, 3, 3);
    EXPECT_LT(degreesBetween(built.vertices[4].normal, second), 1e-3) << "corner only the second face has";
    for (const std::size_t shared : {3u, 5u}) {
        const glm::vec3 n = built.vertices[shared].normal;
        EXPECT_GT(degreesBetween(n, second), 0.5) << shared;
        EXPECT_GT(degreesBetween(n, first), 0.5) << shared;
        EXPECT_NEAR(degreesBetween(n, first) + degreesBetween(n, second), degreesBetween(first, second), 1e-3);
    }
    EXPECT_EQ(built.counts.fromFile, 3u);
    EXPECT_EQ(built.counts.generated, 3u);
    EXPECT_EQ(built.source(), NormalSource::PartlyFromFile);
}

TEST_F(NormalGenerationTest, DegenerateFacesGetTheirFlatFallbackAndDoNotSpoilNeighbours) {
    // Face 2 has no area; face 3 repeats a position.
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nf 1 2 3\nf 1 2 4\nf 3 3 1\n";
    for (const float crease : {60.0f, 180.0f}) {
        SCOPED_TRACE(crease);
        const Built built = buildFile(write(obj), true, smooth(crease));
        ASSERT_EQ(built.vertices.size(), 9u);
        for (const Vertex& v : built.vertices) {
            EXPECT_TRUE(std::isfinite(v.normal.x) && std::isfinite(v.normal.y) && std::isfinite(v.normal.z));
            EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-6f);
        }
        for (int i = 0; i < 3; ++i) EXPECT_EQ(built.vertices[static_cast<std::size_t>(i)].normal, glm::vec3(0, 0, 1));
    }
}

TEST_F(NormalGenerationTest, MalformedFilesFailAsWithoutGeneration) {
    const std::string corners = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
    const std::vector<std::pair<std::string, bool>> cases{
        {corners + "f 1 2 3\nf 1 2 9\n", true},
        {corners + "o a\nf 1 2 3 4\no b\nf 1 2 3\n", false},
        {corners + "vn 0 0 1\nf 1 2 3\nf 1//1 2//4 3//1\n", true},
    };
    for (const auto& [obj, triangulate] : cases) {
        SCOPED_TRACE(obj);
        const std::string path = write(obj);
        std::string plain, generated;
        try {
            buildFile(path, triangulate, {});
        } catch (const std::runtime_error& error) {
            plain = error.what();
        }
        try {
            buildFile(path, triangulate, smooth());
        } catch (const std::runtime_error& error) {
            generated = error.what();
        }
        EXPECT_THAT(plain, HasSubstr(path));
        EXPECT_EQ(generated, plain);
    }
}

TEST(NormalSource, TheRuleAndThePanelTexts) {
    struct Case {
        NormalCounts counts;
        NormalSource source;
        const char* text;
    };
    const std::vector<Case> cases{
        {{6, 0, 0}, NormalSource::FromFile, "normals: from file"},
        {{0, 0, 0}, NormalSource::FromFile, "normals: from file"},
        {{0, 6, 0}, NormalSource::Generated, "normals: generated"},
        {{0, 6, 3}, NormalSource::Generated, "normals: generated"},
        {{0, 0, 6}, NormalSource::Flat, "normals: flat (Phong tessellation cannot change this shape)"},
        {{3, 0, 3}, NormalSource::PartlyFromFile, "normals: partly from file"},
        {{3, 3, 0}, NormalSource::PartlyFromFile, "normals: partly from file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalSourceOf(c.counts), c.source);
        EXPECT_STREQ(normalSourceText(c.source), c.text);
    }
}

} // namespace
} // namespace quorvel
