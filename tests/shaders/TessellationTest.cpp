// The tessellation stages run on the GPU with their evaluation output captured
// by transform feedback, and are compared with a CPU reference of Phong
// tessellation and with the tessellation levels they should choose.

#include "StageCapture.hpp"
#include "TessellationSupport.hpp"

#include "support/GlTest.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using namespace test;

class TessellationTest : public TessellationFixture {};

TEST_F(TessellationTest, EvaluatedVerticesMatchTheCpuReference) {
    const Transformations camera = someCamera();
    for (Domain domain : {Domain::Triangles, Domain::Quads}) {
        const std::vector<Corner> corners = curvedPatch(domain);
        for (float alpha : {0.0f, 0.45f, 0.8f, 1.0f}) {
            SCOPED_TRACE(std::string(domainName(domain)) + ", alpha " + std::to_string(alpha));
            upload(camera, fixedLevels(4, 5, alpha));
            const std::vector<Generated> generated = tessellate(domain, corners);
            ASSERT_GT(generated.size(), 30u);

            std::vector<bool> cornerSeen(corners.size(), false);
            double largestBulge = 0.0;
            for (const Generated& g : generated) {
                const Evaluated expected = phongReference(domain, corners, g.at, alpha);
                const glm::dvec3 flat = flatReference(domain, corners, g.at);
                const std::string where = "at " + str(g.at);
                expectNear(glm::dvec3(g.vertex.position), expected.position, 2e-5, "position " + where);
                expectNear(glm::dvec3(g.vertex.normal), expected.normal, 2e-5, "normal " + where);
                expectNear(glm::dvec3(g.vertex.texcoord, 0.0), glm::dvec3(expected.texcoord, 0.0), 2e-5,
                           "texcoord " + where);
                const glm::dvec4 clip =
                    glm::dmat4(camera.projection) * glm::dmat4(camera.view) * glm::dvec4(expected.position, 1.0);
                EXPECT_LE(glm::length(glm::dvec4(g.vertex.clip) - clip), 1e-4) << "clip position " << where;

                // Corners stay where they are whatever the blend.
                if (const auto corner = cornerAt(domain, g.at)) {
                    cornerSeen[static_cast<std::size_t>(*corner)] = true;
                    expectNear(glm::dvec3(g.vertex.position), corners[static_cast<std::size_t>(*corner)].position, 1e-5,
                               "corner " + std::to_string(*corner));
                }
                // alpha 1 is exactly the flat interpolation of the corners.
                if (alpha == 1.0f) expectNear(glm::dvec3(g.vertex.position), flat, 1e-5, "flat surface " + where);
                largestBulge = std::max(largestBulge, glm::length(glm::dvec3(g.vertex.position) - flat));
            }
            for (std::size_t i = 0; i < cornerSeen.size(); ++i) EXPECT_TRUE(cornerSeen[i]) << "corner " << i;
            if (alpha < 1.0f) {
                EXPECT_GT(largestBulge, 1e-2) << "the curved patch should leave the flat surface";
            }
        }
    }
}

TEST_F(TessellationTest, AFlatPatchWithPerpendicularNormalsNeverMoves) {
    // In the plane z = 0.25; normals perpendicular to it but of several lengths
    // and both orientations.
    const std::vector<Corner> triangle = {
        {{0.0, 0.0, 0.25}, {0.0, 0.0, 0.5}, {0.0, 0.0}},
        {{2.0, 0.5, 0.25}, {0.0, 0.0, 2.0}, {1.0, 0.0}},
        {{0.3, 1.7, 0.25}, {0.0, 0.0, -1.5}, {0.0, 1.0}},
    };
    const std::vector<Corner> quad = {
        {{0.0, 0.0, 0.25}, {0.0, 0.0, 0.5}, {0.0, 0.0}},
        {{2.0, 0.2, 0.25}, {0.0, 0.0, 2.0}, {1.0, 0.0}},
        {{1.8, 1.5, 0.25}, {0.0, 0.0, -1.5}, {1.0, 1.0}},
        {{-0.3, 1.2, 0.25}, {0.0, 0.0, 1.0}, {0.0, 1.0}},
    };
    for (Domain domain : {Domain::Triangles, Domain::Quads}) {
        const std::vector<Corner>& corners = domain == Domain::Triangles ? triangle : quad;
        for (float alpha : {0.0f, 0.45f, 1.0f}) {
            SCOPED_TRACE(std::string(domainName(domain)) + ", alpha " + std::to_string(alpha));
            upload(someCamera(), fixedLevels(5, 5, alpha));
            for (const Generated& g : tessellate(domain, corners))
                expectNear(glm::dvec3(g.vertex.position), flatReference(domain, corners, g.at), 1e-5,
                           "at " + str(g.at));
        }
    }
}

TEST_F(TessellationTest, WithAllLevelsOneTrianglePatchesGiveThePlainProgramsTriangles) {
    const Transformations camera = someCamera();
    upload(camera, fixedLevels(1, 1, 0.45f));
    const std::vector<Corner> corners = curvedPatch(Domain::Triangles);
    const std::vector<PatchVertex> vertices = toPatch(corners);

    const Capture tessellated = runCapture(captureTessellation(Domain::Triangles), vertices, 3);
    const Capture plain = runCapture(capturePlain(), vertices, 0);
    ASSERT_EQ(tessellated.vertices.size(), 3u);
    ASSERT_EQ(plain.vertices.size(), 3u);
    // The tessellator may start the triangle at another corner; match by texture coordinate.
    for (const CapturedVertex& p : plain.vertices) {
        const auto match =
            std::find_if(tessellated.vertices.begin(), tessellated.vertices.end(),
                         [&](const CapturedVertex& t) { return glm::distance(t.texcoord, p.texcoord) < 1e-6f; });
        ASSERT_NE(match, tessellated.vertices.end());
        EXPECT_LE(glm::distance(match->position, p.position), 1e-5f);
        EXPECT_LE(glm::distance(match->normal, p.normal), 1e-6f);
        EXPECT_LE(glm::distance(match->clip, p.clip), 1e-4f);
    }
}

// Signed area of a captured triangle in the tessellation coordinate plane,
// (u0, u1) for triangles and (s, t) for quads.
double domainArea(Domain domain, const CapturedVertex* v) {
    const DomainPoint a = domainPointFromTexcoord(domain, v[0].texcoord);
    const DomainPoint b = domainPointFromTexcoord(domain, v[1].texcoord);
    const DomainPoint c = domainPointFromTexcoord(domain, v[2].texcoord);
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

// The corners go counter-clockwise round the tessellation coordinate plane
// (triangles: corner i where weight i is 1, at (1, 0), (0, 1), (0, 0); quads:
// (0, 0), (1, 0), (1, 1), (0, 1)), so every generated triangle must too, to be
// wound as its patch and the plain drawing's triangles are.
TEST_F(TessellationTest, EveryStageEmitsTrianglesWoundAsThePatchCorners) {
    for (Surface surface : {Surface::Phong, Surface::PN}) {
        for (Domain domain : {Domain::Triangles, Domain::Quads}) {
            SCOPED_TRACE(std::string(domainName(domain)) + (surface == Surface::PN ? ", PN" : ", Phong"));
            upload(someCamera(), fixedLevels(3, 3, 0.45f));
            const Capture capture = runCapture(captureTessellation(domain, surface),
                                               toPatch(revealing(domain, curvedPatch(domain))), cornerCount(domain));
            ASSERT_FALSE(capture.vertices.empty());
            for (std::size_t i = 0; i < capture.vertices.size(); i += 3)
                EXPECT_GT(domainArea(domain, &capture.vertices[i]), 0.0) << "triangle " << i / 3;
        }
    }
}

// ---- Distance-based levels ----

// Texture coordinates reveal the domain point; the position only matters
// through its depth as the other camera sees it.
std::vector<Corner> patchAtDepths(Domain domain, const std::vector<double>& depths, double viewShift) {
    std::vector<Corner> corners;
    for (int i = 0; i < cornerCount(domain); ++i) {
        const glm::vec2 st = revealingTexcoord(domain, i);
        // Model z is chosen so that the other camera's view (a shift along z)
        // puts the corner at the wanted clip-space z.
        corners.push_back(
            {{st.x, st.y, depths[static_cast<std::size_t>(i)] + viewShift}, {0.0, 0.0, 1.0}, glm::dvec2(st)});
    }
    return corners;
}


// An odd integer level n splits an edge into n equal segments.
void expectEdgeLevel(const std::vector<double>& parameters, int level, const std::string& what) {
    ASSERT_EQ(parameters.size(), static_cast<std::size_t>(level + 1)) << what << ": segment count";
    for (std::size_t i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR(parameters[i], static_cast<double>(i) / level, 1e-5) << what << ": vertex " << i;
}

// Vertices strictly inside the domain: for an odd inner level n the triangle
// has rings of 3(n - 2), 3(n - 4), ... 3 vertices, the quad an (n - 1)^2 grid.
std::size_t interiorVertexCount(Domain domain, const std::vector<CapturedVertex>& vertices) {
    std::vector<glm::vec2> interior;
    for (const CapturedVertex& v : vertices) {
        const DomainPoint p = domainPointFromTexcoord(domain, v.texcoord);
        const bool inside = domain == Domain::Triangles ? std::min({p.x, p.y, p.z}) > 1e-6
                                                        : std::min({p.x, p.y, 1.0 - p.x, 1.0 - p.y}) > 1e-6;
        if (!inside) continue;
        if (std::none_of(interior.begin(), interior.end(),
                         [&](glm::vec2 seen) { return glm::distance(seen, v.texcoord) < 1e-6f; }))
            interior.push_back(v.texcoord);
    }
    return interior.size();
}

std::size_t expectedInterior(Domain domain, int innerLevel) {
    if (domain == Domain::Quads) return static_cast<std::size_t>((innerLevel - 1) * (innerLevel - 1));
    std::size_t count = 0;
    for (int ring = innerLevel - 2; ring >= 1; ring -= 2) count += static_cast<std::size_t>(3 * ring);
    return count;
}

// Segments of every outer edge: odd levels split it evenly, even levels
// round up to the next odd count with two shorter segments.
void expectOuterEdges(Domain domain, const std::vector<CapturedVertex>& vertices, const std::vector<int>& outer) {
    for (int edge = 0; edge < cornerCount(domain); ++edge) {
        const int level = outer[static_cast<std::size_t>(edge)];
        const std::string what = "outer level " + std::to_string(edge);
        const std::vector<double> parameters = edgeParameters(domain, vertices, edge);
        if (level % 2 == 1) {
            expectEdgeLevel(parameters, level, what);
        } else {
            ASSERT_EQ(parameters.size(), static_cast<std::size_t>(level + 2)) << what << ": segment count";
            // Where the two shorter segments go is up to the tessellator.
            std::vector<double> lengths;
            for (std::size_t i = 1; i < parameters.size(); ++i) lengths.push_back(parameters[i] - parameters[i - 1]);
            const auto [shortest, longest] = std::minmax_element(lengths.begin(), lengths.end());
            EXPECT_LT(*shortest, *longest - 1e-3) << what << ": segments should differ in length";
        }
    }
}

TEST_F(TessellationTest, FixedLevelsSubdivideEveryPatchAlike) {
    struct Case {
        Domain domain;
        int outer;
        int inner;
        int innerSegments; // after the odd-spacing rounding
        GLuint perPatch;   // triangles generated per patch
    };
    // A ring between an outer and an inner outline has one triangle per
    // segment of either; the innermost triangle of odd levels is one
    // triangle, the innermost quad region an n x n grid of 2n^2 triangles.
    const Case cases[] = {
        // The defaults: inner level 0 is raised to 1 by odd spacing.
        {Domain::Triangles, 1, 0, 1, 1},
        {Domain::Quads, 1, 0, 1, 2},
        {Domain::Triangles, 3, 3, 3, 13},
        {Domain::Triangles, 5, 5, 5, 37},
        {Domain::Quads, 3, 3, 3, 18},
        {Domain::Quads, 5, 5, 5, 50},
        // Outer and inner levels apart.
        {Domain::Triangles, 1, 3, 3, 7},
        {Domain::Quads, 1, 3, 3, 10},
        {Domain::Triangles, 4, 2, 3, 19},
        {Domain::Quads, 2, 4, 5, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(domainName(c.domain)) + " outer " + std::to_string(c.outer) + " inner " +
                     std::to_string(c.inner));
        upload(someCamera(), fixedLevels(c.outer, c.inner, 0.45f));
        // Three patches in one draw, with texture coordinates that reveal the domain points.
        std::vector<PatchVertex> vertices;
        for (int patch = 0; patch < 3; ++patch) {
            std::vector<PatchVertex> one = toPatch(revealing(c.domain, curvedPatch(c.domain)));
            for (PatchVertex& v : one) v.position.x += static_cast<float>(2 * patch);
            vertices.insert(vertices.end(), one.begin(), one.end());
        }
        const Capture capture = runCapture(captureTessellation(c.domain), vertices, cornerCount(c.domain));
        EXPECT_EQ(capture.primitivesGenerated, 3 * c.perPatch);
        expectOuterEdges(c.domain, capture.vertices,
                         std::vector<int>(static_cast<std::size_t>(cornerCount(c.domain)), c.outer));
        EXPECT_EQ(interiorVertexCount(c.domain, capture.vertices), expectedInterior(c.domain, c.innerSegments));
    }
}

// The camera that drives the levels: a shift along z and a projection that
// keeps z but doubles w, so dividing by w before taking |z| would show. The
// drawn view's own camera sits far away so that using it instead would show.
constexpr double otherCameraShift = -3.0;
Transformations levelCameras() {
    Transformations t;
    t.viewOtherCamera = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, static_cast<float>(otherCameraShift)));
    t.projectionOtherCamera = glm::mat4(1.0f);
    t.projectionOtherCamera[3][3] = 2.0f;
    t.view = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -1000.0f));
    t.projection = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, 100.0f));
    return t;
}

TessSettings distanceLevels(float minDistance, float maxDistance, int minLevel, int maxLevel) {
    TessSettings settings;
    settings.setDistanceBased(true);
    settings.minTessDistance() = minDistance;
    settings.maxTessDistance() = maxDistance;
    settings.minTessLvl() = minLevel;
    settings.maxTessLvl() = maxLevel;
    // The fixed levels must not matter in this mode.
    settings.tessLevelOuter() = 7;
    settings.tessLevelInner() = 9;
    return settings;
}

TEST_F(TessellationTest, DistanceModeGivesEachEdgeTheLevelOfItsNearerCorner) {
    struct Case {
        const char* name;
        Domain domain;
        std::vector<double> depths; // clip-space z of the corners
        float minDistance, maxDistance;
        std::vector<int> outer; // expected, per outer level
        int inner;
    };
    // With distances 1 and 10 and levels 1 and 5: |z| <= 1 gives 5, 5.5 gives
    // 3 and >= 10 gives 1.
    const Case cases[] = {
        {"one corner near, two far", Domain::Triangles, {-0.5, 20, 20}, 1, 10, {1, 5, 5}, 5},
        {"two corners halfway", Domain::Triangles, {5.5, -5.5, 20}, 1, 10, {3, 3, 3}, 3},
        {"nearest corner 2", Domain::Triangles, {20, 5.5, 0.5}, 1, 10, {5, 5, 3}, 5},
        {"nearest corner 0", Domain::Triangles, {0.5, 20, 5.5}, 1, 10, {3, 5, 5}, 5},
        {"all far", Domain::Triangles, {10, 30, -12}, 1, 10, {1, 1, 1}, 1},
        {"minimum beyond maximum reverses", Domain::Triangles, {0.5, 0.5, 20}, 10, 1, {5, 5, 1}, 5},
        {"equal distances: nearer side", Domain::Triangles, {2, 8, 8}, 5, 5, {1, 5, 5}, 5},
        {"equal distances: exactly at it", Domain::Triangles, {5, 8, -8}, 5, 5, {1, 5, 5}, 5},
        {"equal distances: all beyond", Domain::Triangles, {8, 8, 8}, 5, 5, {1, 1, 1}, 1},
        {"quad, corner 1 near", Domain::Quads, {20, 0.5, 5.5, 20}, 1, 10, {1, 5, 5, 3}, 5},
        {"quad, corner 3 near", Domain::Quads, {5.5, 20, 20, 0.5}, 1, 10, {5, 3, 1, 5}, 5},
        {"quad, edge t = 0 halfway", Domain::Quads, {5.5, -5.5, 20, 20}, 1, 10, {3, 3, 3, 1}, 3},
        {"quad, equal distances", Domain::Quads, {5, 8, 8, 8}, 5, 5, {5, 5, 1, 1}, 5},
    };
    const Transformations cameras = levelCameras();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(domainName(c.domain)) + ": " + c.name);
        upload(cameras, distanceLevels(c.minDistance, c.maxDistance, 1, 5));
        const Capture capture =
            runCapture(captureTessellation(c.domain), toPatch(patchAtDepths(c.domain, c.depths, -otherCameraShift)),
                       cornerCount(c.domain));
        expectOuterEdges(c.domain, capture.vertices, c.outer);
        EXPECT_EQ(interiorVertexCount(c.domain, capture.vertices), expectedInterior(c.domain, c.inner))
            << "inner level " << c.inner;
        for (const CapturedVertex& v : capture.vertices)
            ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
    }
}

TEST_F(TessellationTest, MaximumLevelZeroDiscardsPatchesWithANearCorner) {
    struct Case {
        Domain domain;
        std::vector<double> depths;
        GLuint primitives;
    };
    const Case cases[] = {
        {Domain::Triangles, {0.5, 20, 20}, 0},  // nearer than the minimum distance
        {Domain::Triangles, {20, -1.0, 20}, 0}, // exactly at it
        {Domain::Triangles, {20, 20, 5.5}, 1},  // level 0.5 is still drawn, as level 1
        {Domain::Triangles, {20, 20, 20}, 1},   {Domain::Quads, {20, 20, 0.5, 20}, 0},
        {Domain::Quads, {20, 20, 20, 20}, 2},
    };
    const Transformations cameras = levelCameras();
    upload(cameras, distanceLevels(1, 10, 1, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(domainName(c.domain)) + " with corner depths " + std::to_string(c.depths[0]) + ", " +
                     std::to_string(c.depths[1]) + ", " + std::to_string(c.depths[2]));
        const Capture capture =
            runCapture(captureTessellation(c.domain), toPatch(patchAtDepths(c.domain, c.depths, -otherCameraShift)),
                       cornerCount(c.domain));
        EXPECT_EQ(capture.primitivesGenerated, c.primitives);
    }
}

// Two patches sharing the edge between corners a and b, listed in opposite
// directions as neighbouring faces of a model are, with their other corners at
// very different distances so that their levels differ everywhere else.
TEST_F(TessellationTest, NeighbouringPatchesProduceTheSameVerticesOnTheirSharedEdge) {
    const Corner a{{0.0, 0.0, 3.5}, {0.2, -0.1, 0.9}, {}};
    const Corner b{{1.0, 0.2, 7.3}, {-0.3, 0.4, 1.2}, {}};
    const Corner nearCorner{{0.4, -1.0, 3.6}, {0.1, 0.1, 1.0}, {}};
    const Corner farCorner{{0.6, 1.1, 16.0}, {0.0, 0.5, 0.8}, {}};
    const Corner farCorner2{{-0.5, 1.0, 12.0}, {0.3, 0.0, 1.0}, {}};
    const Corner nearCorner2{{-0.4, -0.9, 4.1}, {-0.2, 0.0, 1.1}, {}};

    struct Case {
        Domain domain;
        std::vector<Corner> first;  // shared edge a -> b
        std::vector<Corner> second; // shared edge b -> a
        int firstEdge, secondEdge;  // which outer edge that is in each patch
    };
    const Case cases[] = {
        // (a, b, near): edge a-b is opposite corner 2. (b, a, far): also opposite corner 2.
        {Domain::Triangles, {a, b, nearCorner}, {b, a, farCorner}, 2, 2},
        // (near, a, b): opposite corner 0. (a, far, b): b-a opposite corner 1.
        {Domain::Triangles, {nearCorner, a, b}, {a, farCorner, b}, 0, 1},
        // Quads: (a, b, ., .) shares edge t = 0; (b, a, ., .) too, reversed.
        {Domain::Quads, {a, b, nearCorner, nearCorner2}, {b, a, farCorner2, farCorner}, 1, 1},
        // (., ., b, a): edge t = 1; (a, ., ., b): edge s = 0.
        {Domain::Quads, {nearCorner2, nearCorner, b, a}, {a, farCorner, farCorner2, b}, 3, 0},
    };

    Transformations cameras = levelCameras();
    cameras.viewOtherCamera = glm::mat4(1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(domainName(c.domain)) + ", edges " + std::to_string(c.firstEdge) + " and " +
                     std::to_string(c.secondEdge));
        upload(cameras, [] {
            TessSettings s = distanceLevels(1, 10, 1, 9);
            s.alpha() = 0.45f;
            return s;
        }());
        expectSameVerticesOnSharedEdge(c.domain, c.first, c.firstEdge, c.second, c.secondEdge);
    }
}

} // namespace
} // namespace quorvel
