// The base mesh's edge list built from parsed OBJ text, without a GL context.
#include "model_loading/BaseMeshEdges.hpp"

#include "model_loading/ObjParse.hpp"

#include "ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

using test::OutputCapture;
using test::TempDir;

using Point = std::tuple<float, float, float>;
using Edge = std::pair<Point, Point>; // ends in ascending order

Point point(const glm::vec3& v) { return {v.x, v.y, v.z}; }

// The line list as a set of undirected edges, checking that none is listed twice.
std::set<Edge> edgeSet(const std::vector<glm::vec3>& lines) {
    EXPECT_EQ(lines.size() % 2, 0u) << "a line list has two positions per edge";
    std::set<Edge> edges;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const Point a = point(lines[i]);
        const Point b = point(lines[i + 1]);
        EXPECT_TRUE(edges.insert(std::minmax(a, b)).second) << "edge " << i / 2 << " is listed twice";
    }
    return edges;
}

Edge edge(Point a, Point b) { return std::minmax(a, b); }

class BaseMeshEdgesTest : public ::testing::Test {
protected:
    std::vector<glm::vec3> edgesOf(const std::string& objText, bool triangulate) {
        const std::string path = dir.write("model.obj", objText);
        OutputCapture quiet;
        const ParsedObj reader = parseObjFile(path, triangulate);
        return buildBaseMeshEdges(reader.GetAttrib(), reader.GetShapes(), triangulate ? 3 : 4, path);
    }
    TempDir dir;
};

// A w x h grid of unit quads in the z = 0 plane sharing their corners,
// corner (i, j) at position index 1 + j * (w + 1) + i.
std::string quadGrid(int w, int h) {
    std::string obj;
    for (int j = 0; j <= h; ++j)
        for (int i = 0; i <= w; ++i) obj += "v " + std::to_string(i) + " " + std::to_string(j) + " 0\n";
    const auto at = [w](int i, int j) { return std::to_string(1 + j * (w + 1) + i); };
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            obj += "f " + at(i, j) + " " + at(i + 1, j) + " " + at(i + 1, j + 1) + " " + at(i, j + 1) + "\n";
    return obj;
}

TEST_F(BaseMeshEdgesTest, QuadsGiveFourEdgesEachAndSharedEdgesOnce) {
    struct Case {
        int w, h;
        std::size_t edges; // w * (h + 1) horizontal + (w + 1) * h vertical
    };
    const Case cases[] = {{1, 1, 4}, {2, 1, 7}, {2, 2, 12}, {3, 2, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " quads");
        const std::set<Edge> edges = edgeSet(edgesOf(quadGrid(c.w, c.h), false));
        EXPECT_EQ(edges.size(), c.edges);
        for (const Edge& e : edges) {
            const bool sameX = std::get<0>(e.first) == std::get<0>(e.second);
            const bool sameY = std::get<1>(e.first) == std::get<1>(e.second);
            EXPECT_TRUE(sameX != sameY) << "a diagonal or a point: (" << std::get<0>(e.first) << ", "
                                        << std::get<1>(e.first) << ") to (" << std::get<0>(e.second) << ", "
                                        << std::get<1>(e.second) << ")";
        }
    }
}

TEST_F(BaseMeshEdgesTest, TrianglesGiveTheirThreeEdges) {
    // Two triangles sharing the edge 2-3, written in opposite directions, in
    // two shapes with different materials: still one edge.
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                            "o first\nf 1 2 3\no second\nf 3 2 4\n";
    const std::set<Edge> edges = edgeSet(edgesOf(obj, true));
    const Point p1{0, 0, 0}, p2{1, 0, 0}, p3{0, 1, 0}, p4{1, 1, 0};
    EXPECT_EQ(edges, (std::set<Edge>{edge(p1, p2), edge(p2, p3), edge(p3, p1), edge(p2, p4), edge(p4, p3)}));
}

TEST_F(BaseMeshEdgesTest, ATriangulatedPolygonShowsTheParsersDiagonals) {
    // Read as triangles, the parser splits the quad and the split is not
    // recoverable from its output: the diagonal is an edge too.
    EXPECT_EQ(edgeSet(edgesOf(quadGrid(1, 1), true)).size(), 5u);
    EXPECT_EQ(edgeSet(edgesOf(quadGrid(1, 1), false)).size(), 4u);
}

TEST_F(BaseMeshEdgesTest, EdgesFollowPositionIndicesNotNormalsOrTextureCoordinates) {
    // Both faces share corners 2 and 3 by position but not by normal or
    // texture coordinate (a seam): one edge. A repeated corner (1 1) gives no
    // zero-length edge.
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvn 0 0 1\nvn 0 0 -1\nvt 0 0\nvt 1 1\n"
                            "f 1/1/1 2/1/1 3/1/1\nf 2/2/2 4/2/2 3/2/2\nf 1 1 2\n";
    EXPECT_EQ(edgeSet(edgesOf(obj, true)).size(), 5u);
}

// The source is copied beside the mesh building, before any index is
// checked: a face reaching past the positions must give an empty plan, not a
// write out of bounds (the import reports the fault from the mesh building).
TEST_F(BaseMeshEdgesTest, APlanOverAnIndexPastThePositionsIsEmpty) {
    const std::string path = dir.write("model.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 3 9\n");
    OutputCapture quiet;
    const ParsedObj reader = parseObjFile(path, true);
    ASSERT_EQ(reader.GetShapes().size(), 1u);
    EXPECT_EQ(planBaseMeshEdges(baseMeshSourceOf(reader.GetAttrib(), reader.GetShapes(), 3, path)).lineVertexCount(),
              0u);
    EXPECT_THROW(buildMeshes(reader.GetAttrib(), reader.GetShapes(), 3, path,
                             [](const std::vector<Vertex>&, int32_t) {}),
                 std::runtime_error);
}

TEST_F(BaseMeshEdgesTest, AFileWithoutFacesHasNoEdges) {
    EXPECT_TRUE(edgesOf("v 0 0 0\nv 1 0 0\n", true).empty());
    EXPECT_THROW(buildBaseMeshEdges({}, {}, 5, "x.obj"), std::invalid_argument);
}

} // namespace
} // namespace quorvel
