// Distances between triangle surfaces: the nearest point of one triangle, the
// distance index against a brute-force search, area-weighted sampling, and
// the two-sided measurement on flat patches and on a tessellated sphere
// octant whose chordal error is known.
#include "model_loading/SurfaceDistance.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace quorvel {
namespace {

using Soup = std::vector<glm::vec3>;

// A square [0, size]^2 at height z, cut into columns x rows cells of two triangles.
Soup flatPatch(int columns, int rows, float z, float size = 1.0f) {
    Soup soup;
    const auto at = [&](int i, int j) {
        return glm::vec3(size * float(i) / float(columns), size * float(j) / float(rows), z);
    };
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j)
            soup.insert(soup.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    return soup;
}

// The octant of the unit sphere over the octahedron face (x, y, z axes), each
// edge cut into n: n^2 flat triangles whose corners lie on the sphere.
Soup sphereOctant(int n) {
    const auto at = [n](int i, int j) {
        const glm::dvec3 p(double(n - i - j), double(i), double(j));
        return glm::vec3(p / glm::length(p));
    };
    Soup soup;
    for (int i = 0; i < n; ++i)
        for (int j = 0; i + j < n; ++j) {
            soup.insert(soup.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
            if (i + j + 2 <= n) soup.insert(soup.end(), {at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return soup;
}

double bruteForceDistance(const Soup& soup, const glm::vec3& point) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < soup.size(); i += 3) {
        const glm::dvec3 q = closestPointOnTriangle(point, soup[i], soup[i + 1], soup[i + 2]);
        best = std::min(best, glm::length(q - glm::dvec3(point)));
    }
    return best;
}

TEST(ClosestPointOnTriangle, EveryRegionOfTheTriangle) {
    const glm::dvec3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case {
        const char* region;
        glm::dvec3 point;
        glm::dvec3 expected;
    };
    const Case cases[] = {
        {"corner a", {-1, -0.5, 1}, a},
        {"corner b", {3, -0.5, -2}, b},
        {"corner c", {-0.2, 3, 0.5}, c},
        {"edge ab", {0.5, -1, 2}, {0.5, 0, 0}},
        {"edge ca", {-1, 1.5, -1}, {0, 1.5, 0}},
        {"edge bc", {2, 2, 0.5}, {1, 1, 0}},
        {"face above", {0.3, 0.7, 4}, {0.3, 0.7, 0}},
        {"face below", {1.2, 0.4, -0.5}, {1.2, 0.4, 0}},
        {"in the plane, inside", {0.5, 0.5, 0}, {0.5, 0.5, 0}},
        {"on edge bc", {1.5, 0.5, 0}, {1.5, 0.5, 0}},
    };
    for (const Case& c_ : cases) {
        SCOPED_TRACE(c_.region);
        const glm::dvec3 q = closestPointOnTriangle(c_.point, a, b, c);
        EXPECT_NEAR(glm::length(q - c_.expected), 0.0, 1e-12);
        // The corners' order does not matter.
        EXPECT_NEAR(glm::length(closestPointOnTriangle(c_.point, c, a, b) - c_.expected), 0.0, 1e-12);
        EXPECT_NEAR(glm::length(closestPointOnTriangle(c_.point, b, a, c) - c_.expected), 0.0, 1e-12);
    }
}

TEST(ClosestPointOnTriangle, CollapsedTriangles) {
    struct Case {
        const char* shape;
        glm::dvec3 a, b, c, point, expected;
    };
    const Case cases[] = {
        {"segment, middle corner last", {0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {1, 3, 1}, {1, 0, 0}},
        {"segment, beyond its end", {0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {5, 1, 0}, {4, 0, 0}},
        {"two corners together", {1, 1, 1}, {1, 1, 1}, {1, 3, 1}, {0, 2, 0}, {1, 2, 1}},
        {"a point", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {0, 0, 0}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const glm::dvec3 q = closestPointOnTriangle(c.point, c.a, c.b, c.c);
        ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
        EXPECT_NEAR(glm::length(q - c.expected), 0.0, 1e-12);
    }
}

// Random triangles of all shapes, some thin, and points inside and far
// outside their bounds: the hierarchy must never miss the nearest triangle.
TEST(DistanceIndex, AgreesWithEveryTriangleTried) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> inCube(-1.0f, 1.0f), around(-4.0f, 4.0f), small(-0.05f, 0.05f);
    Soup soup;
    for (int t = 0; t < 400; ++t) {
        const glm::vec3 a(inCube(random), inCube(random), inCube(random));
        const bool thin = t % 5 == 0;
        const glm::vec3 b = a + (thin ? glm::vec3(inCube(random), small(random), small(random))
                                      : glm::vec3(small(random), small(random), small(random)) * 6.0f);
        const glm::vec3 c = a + glm::vec3(small(random), small(random), small(random)) * 6.0f;
        soup.insert(soup.end(), {a, b, c});
    }
    const DistanceIndex index(soup);
    EXPECT_EQ(index.triangleCount(), 400u);
    for (int i = 0; i < 3000; ++i) {
        const glm::vec3 p = i % 2 ? glm::vec3(inCube(random), inCube(random), inCube(random))
                                  : glm::vec3(around(random), around(random), around(random));
        ASSERT_NEAR(index.distance(p), bruteForceDistance(soup, p), 1e-9) << "point " << i;
    }
}

TEST(DistanceIndex, RejectsWhatIsNotASurface) {
    EXPECT_THROW(DistanceIndex(Soup{}), std::runtime_error);
    EXPECT_THROW(DistanceIndex(Soup{{0, 0, 0}, {1, 0, 0}}), std::runtime_error);
    EXPECT_THROW(DistanceIndex(Soup{{0, 0, 0}, {1, 0, 0}, {0, std::nanf(""), 0}}), std::runtime_error);
}

// Triangles in separate planes z = 0, 1, 2, 3 with areas 1, 3, 0 and 4.
Soup fourTriangles() {
    const auto triangle = [](float z, float legs) {
        return Soup{{0, 0, z}, {legs, 0, z}, {0, 2, z}};
    };
    Soup soup;
    for (const Soup& t : {triangle(0, 1), triangle(1, 3), Soup{{0, 0, 2}, {1, 1, 2}, {2, 2, 2}}, triangle(3, 4)})
        soup.insert(soup.end(), t.begin(), t.end());
    return soup;
}

TEST(SampleByArea, EachTriangleGetsItsShareOfTheArea) {
    const Soup soup = fourTriangles();
    const std::vector<glm::vec3> points = sampleByArea(soup, 800, 3);
    ASSERT_EQ(points.size(), 800u);
    int perPlane[4] = {};
    const DistanceIndex index(soup);
    for (const glm::vec3& p : points) {
        ASSERT_LT(index.distance(p), 1e-6);
        ++perPlane[int(p.z)];
    }
    const int expected[4] = {100, 300, 0, 400};
    for (int plane = 0; plane < 4; ++plane) EXPECT_NEAR(perPlane[plane], expected[plane], 1) << "plane " << plane;
}

TEST(SampleByArea, UniformInsideATriangle) {
    // Points crowding towards one corner would move their mean off the centroid.
    const Soup soup{{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
    const std::vector<glm::vec3> points = sampleByArea(soup, 20000, 11);
    glm::dvec3 mean(0.0);
    for (const glm::vec3& p : points) mean += glm::dvec3(p);
    mean /= double(points.size());
    EXPECT_NEAR(mean.x, 1.0, 0.02);
    EXPECT_NEAR(mean.y, 1.0, 0.02);
    // The band along the long edge where x + y > sqrt(6) is a third of the area.
    const double cut = std::sqrt(6.0);
    const auto beyond = std::count_if(points.begin(), points.end(), [&](const glm::vec3& p) { return p.x + p.y > cut; });
    EXPECT_NEAR(double(beyond) / double(points.size()), 1.0 / 3.0, 0.01);
}

TEST(SampleByArea, TheSameForTheSameSeed) {
    const Soup soup = sphereOctant(6);
    const std::vector<glm::vec3> first = sampleByArea(soup, 500, 42);
    EXPECT_EQ(sampleByArea(soup, 500, 42), first);
    EXPECT_NE(sampleByArea(soup, 500, 43), first);
    EXPECT_TRUE(sampleByArea(soup, 0, 42).empty());
}

TEST(MeasureDistance, SurfaceAgainstItsOwnPlaneIsZeroBothWays) {
    // Cut differently, so that no vertex of one lies on most triangles of the other.
    // Zero up to the rounding of a nearest point on an edge (1e-17 here).
    const TwoSidedDistance d = measureDistance(flatPatch(3, 5, 0.0f), flatPatch(4, 4, 0.0f), 5000);
    EXPECT_LT(d.toReference.rms, 1e-15);
    EXPECT_LT(d.toReference.max, 1e-15);
    EXPECT_LT(d.fromReference.rms, 1e-15);
    EXPECT_LT(d.fromReference.max, 1e-15);
}

TEST(MeasureDistance, OffsetPlaneIsItsOffsetOverTheDiagonal) {
    for (const float offset : {0.25f, 1e-3f, 3.0f}) {
        SCOPED_TRACE(offset);
        // Squares of side 2: the reference's diagonal is sqrt(8).
        const TwoSidedDistance d =
            measureDistance(flatPatch(5, 3, offset, 2.0f), flatPatch(4, 4, 0.0f, 2.0f), 5000);
        const double expected = double(offset) / std::sqrt(8.0);
        // Every point is the offset away, to the last bits of the nearest-point
        // arithmetic; the RMS adds the rounding of summing thousands of squares.
        EXPECT_DOUBLE_EQ(d.toReference.max, expected);
        EXPECT_DOUBLE_EQ(d.fromReference.max, expected);
        EXPECT_NEAR(d.toReference.rms, expected, 1e-12 * expected);
        EXPECT_NEAR(d.fromReference.rms, expected, 1e-12 * expected);
        EXPECT_NEAR(d.rms(), expected, 1e-12 * expected);
        EXPECT_DOUBLE_EQ(d.max(), expected);
    }
}

// A flat triangle with its corners on the unit sphere is farthest from the
// sphere at the foot of the perpendicular from the centre (its circumcentre,
// inside when the triangle is acute): 1 minus the plane's distance from the
// centre. A dense octant stands for the sphere (its own error is about 2e-5,
// a thousandth of the coarse one).
TEST(MeasureDistance, TessellatedSphereOctantHasItsChordalError) {
    const Soup coarse = sphereOctant(4), dense = sphereOctant(128);
    double chordal = 0.0;
    for (std::size_t i = 0; i < coarse.size(); i += 3) {
        const glm::dvec3 a = coarse[i], b = coarse[i + 1], c = coarse[i + 2];
        for (const auto& [p, q, r] : {std::tuple{a, b, c}, std::tuple{b, c, a}, std::tuple{c, a, b}})
            ASSERT_GT(glm::dot(q - p, r - p), 0.0) << "triangle " << i / 3 << " is not acute";
        const glm::dvec3 n = glm::normalize(glm::cross(b - a, c - a));
        chordal = std::max(chordal, 1.0 - std::abs(glm::dot(n, a)));
    }
    const double diagonal = std::sqrt(3.0); // the octant's box is the unit cube
    const TwoSidedDistance d = measureDistance(coarse, dense, 100000);
    EXPECT_NEAR(d.toReference.max, chordal / diagonal, 0.01 * chordal / diagonal);
    // The dense surface's points miss the coarse one by as much.
    EXPECT_NEAR(d.fromReference.max, chordal / diagonal, 0.01 * chordal / diagonal);
    EXPECT_LT(d.toReference.rms, d.toReference.max);
}

// A square pyramid over [0, 1]^2 with its apex at height h.
Soup pyramid(float h) {
    const glm::vec3 apex(0.5f, 0.5f, h), corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    Soup soup;
    for (int k = 0; k < 4; ++k) soup.insert(soup.end(), {corners[k], corners[(k + 1) % 4], apex});
    return soup;
}

// Maxima on a point or a kink, which points spread by area only come near:
// the apex of a pyramid standing on the reference plane (a corner of the
// measured surface), and the point of the plane over the apex of a pyramid
// hanging below it (a kink where the nearest face changes). The plane is cut
// in thirds, so that neither peak is one of its corners.
TEST(MeasureDistance, FindsPeaksBetweenTheSamples) {
    const double diagonal = std::sqrt(2.0);
    // Over the hanging apex, the nearest points are on the faces, not the apex:
    // 0.5 h / sqrt(h^2 + 0.25) away.
    const double hanging = 0.25 / std::sqrt(0.5);
    const TwoSidedDistance standing = measureDistance(pyramid(0.5f), flatPatch(3, 3, 0.0f), 2000);
    EXPECT_NEAR(standing.toReference.max, 0.5 / diagonal, 1e-6);
    const TwoSidedDistance below = measureDistance(pyramid(-0.5f), flatPatch(3, 3, 0.0f), 2000);
    EXPECT_NEAR(below.fromReference.max, hanging / diagonal, 1e-6);
}

TEST(MeasureDistance, PartOfTheReferenceMissingShowsFromTheReferenceOnly) {
    // The reference has an island 5 above the patch that the refined surface lacks.
    const Soup refined = flatPatch(3, 3, 0.0f);
    Soup reference = flatPatch(2, 2, 0.0f);
    const Soup island{{0.2f, 0.2f, 5.0f}, {0.8f, 0.2f, 5.0f}, {0.2f, 0.8f, 5.0f}};
    reference.insert(reference.end(), island.begin(), island.end());
    const double diagonal = std::sqrt(1.0 + 1.0 + 25.0);

    const TwoSidedDistance d = measureDistance(refined, reference, 20000);
    EXPECT_EQ(d.toReference.max, 0.0);
    EXPECT_EQ(d.toReference.rms, 0.0);
    EXPECT_DOUBLE_EQ(d.fromReference.max, 5.0 / diagonal);
    // The island is 0.18 of the area: the RMS is 5 * sqrt(0.18 / 1.18).
    EXPECT_NEAR(d.fromReference.rms, 5.0 * std::sqrt(0.18 / 1.18) / diagonal, 0.002);
    EXPECT_EQ(d.max(), d.fromReference.max);
    EXPECT_EQ(d.rms(), d.fromReference.rms);
}

TEST(MeasureDistance, TheSameFiguresEveryTime) {
    const Soup coarse = sphereOctant(3), dense = sphereOctant(20);
    const TwoSidedDistance first = measureDistance(coarse, dense, 3000);
    const TwoSidedDistance second = measureDistance(coarse, dense, 3000);
    EXPECT_EQ(first.toReference.rms, second.toReference.rms);
    EXPECT_EQ(first.toReference.max, second.toReference.max);
    EXPECT_EQ(first.fromReference.rms, second.fromReference.rms);
    EXPECT_EQ(first.fromReference.max, second.fromReference.max);
}

TEST(MeasureDistance, NamesWhatIsWrongWithTheInput) {
    const Soup patch = flatPatch(1, 1, 0.0f);
    const Soup degenerate{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 0, 0}, {3, 0, 0}, {3, 1, 0}};
    Soup withNaN = patch;
    withNaN[4].y = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Soup refined, reference;
        std::size_t samples;
        std::string message;
    };
    const Case cases[] = {
        {{}, patch, 100, "the refined surface has no triangles"},
        {patch, {}, 100, "the reference surface has no triangles"},
        {patch, Soup(patch.begin(), patch.begin() + 4), 100,
         "the reference surface has 4 corners, which is not a whole number of triangles"},
        {withNaN, patch, 100, "the refined surface has a position that is not a finite number (triangle 2)"},
        {patch, degenerate, 100, "the reference surface has no area: every triangle is degenerate"},
        {degenerate, patch, 100, "the refined surface has no area: every triangle is degenerate"},
        {patch, patch, 0, "measuring the distance needs at least one point each way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            measureDistance(c.refined, c.reference, c.samples);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

} // namespace
} // namespace quorvel
