// Simplified stand-ins: a UV sphere of about 100k triangles, with a texture
// seam along one meridian and optionally bands of different materials,
// brought down to a few thousand; small sheets for the edge cases.
#include "model_loading/MeshSimplification.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel {
namespace {

constexpr float kRadius = 2.0f;

struct SphereOptions {
    std::vector<int> bandStarts{0};
    std::vector<int32_t> bandMaterials{0};
    bool flat = false;
    bool negativeZeroSeam = false; // x = -0 on the seam's u = 1 side, as another exporter might write it
};

// 2 * slices * (stacks - 1) triangles, counter-clockwise seen from outside.
// Rows run from the north pole (stack 0) to the south pole; u = slice /
// slices, so the meridian at slice 0 (x = 0, z > 0) is a seam whose
// positions repeat with u = 0 and u = 1. Each pole is one position with a
// vertex per slice (u in the middle of its slice). Band k of the result
// holds the triangles of the stacks from bandStarts[k] (the first band from
// 0) to the next band's start, with material bandMaterials[k]. Smooth
// normals unless `flat`, which gives every corner its face's normal.
std::vector<TriangleRun> uvSphere(int slices, int stacks, const SphereOptions& options = {}) {
    const std::vector<int>& bandStarts = options.bandStarts;
    const double pi = std::acos(-1.0);
    const auto at = [&](int stack, int slice, float u) {
        Vertex v;
        if (stack == 0 || stack == stacks) {
            v.position = {0.0f, stack == 0 ? kRadius : -kRadius, 0.0f};
        } else {
            const double theta = pi * stack / stacks, phi = 2.0 * pi * (slice % slices) / slices;
            v.position = glm::vec3(glm::dvec3(std::sin(theta) * std::sin(phi), std::cos(theta),
                                              std::sin(theta) * std::cos(phi)) * double(kRadius));
        }
        if (options.negativeZeroSeam && slice == slices) v.position.x = -0.0f;
        v.normal = v.position / kRadius;
        v.texCoord = {u, float(stack) / float(stacks)};
        return v;
    };
    const auto corner = [&](int stack, int slice) {
        if (stack == 0 || stack == stacks) return at(stack, slice, (float(slice) + 0.5f) / float(slices));
        return at(stack, slice, float(slice) / float(slices));
    };
    std::vector<TriangleRun> runs(bandStarts.size());
    for (std::size_t k = 0; k < runs.size(); ++k) runs[k].materialIndex = options.bandMaterials[k];
    const auto add = [&](int stack, Vertex a, Vertex b, Vertex c) {
        std::size_t band = 0;
        while (band + 1 < bandStarts.size() && stack >= bandStarts[band + 1]) ++band;
        if (options.flat)
            a.normal = b.normal = c.normal =
                glm::normalize(glm::cross(b.position - a.position, c.position - a.position));
        runs[band].vertices.insert(runs[band].vertices.end(), {a, b, c});
    };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const Vertex a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
            if (i != stacks - 1) add(i, a, b, c);
            if (i != 0) add(i, a, i == stacks - 1 ? b : c, d);
        }
    return runs;
}

// 256 x 196: 99,840 triangles.
constexpr int kSlices = 256, kStacks = 196;

std::size_t triangleCount(const std::vector<TriangleRun>& runs) {
    std::size_t count = 0;
    for (const TriangleRun& run : runs) count += run.vertices.size() / 3;
    return count;
}

// Enclosed volume: the signed tetrahedra from the origin over every triangle.
double volume(const std::vector<TriangleRun>& runs) {
    double sum = 0.0;
    for (const TriangleRun& run : runs)
        for (std::size_t i = 0; i < run.vertices.size(); i += 3) {
            const glm::dvec3 a(run.vertices[i].position), b(run.vertices[i + 1].position),
                c(run.vertices[i + 2].position);
            sum += glm::dot(a, glm::cross(b, c)) / 6.0;
        }
    return sum;
}

// The bits of a vertex with -0 read as +0, as the simplifier matches them.
using VertexBits = std::array<uint32_t, 8>;
VertexBits bitsOf(const Vertex& v) {
    float f[8];
    std::memcpy(f, &v, sizeof f);
    for (float& value : f) value += 0.0f;
    VertexBits bits;
    std::memcpy(bits.data(), f, sizeof f);
    return bits;
}

bool sameVertices(const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0);
}

// What every simplified model owes its input: the count adds up, no run is
// empty, no triangle has two corners on one vertex, and every vertex is an
// input vertex with its own normal and texture coordinate.
void expectMadeOfInputVertices(const SimplifiedModel& model, const std::vector<TriangleRun>& input) {
    std::set<VertexBits> inputVertices;
    for (const TriangleRun& run : input)
        for (const Vertex& v : run.vertices) inputVertices.insert(bitsOf(v));
    EXPECT_EQ(model.triangles, triangleCount(model.runs));
    std::size_t foreign = 0, degenerate = 0;
    for (const TriangleRun& run : model.runs) {
        EXPECT_FALSE(run.vertices.empty()) << "material " << run.materialIndex;
        for (std::size_t i = 0; i < run.vertices.size(); i += 3) {
            const VertexBits a = bitsOf(run.vertices[i]), b = bitsOf(run.vertices[i + 1]),
                             c = bitsOf(run.vertices[i + 2]);
            if (a == b || b == c || a == c) ++degenerate;
            for (const VertexBits& v : {a, b, c}) foreign += inputVertices.count(v) == 0;
        }
    }
    EXPECT_EQ(foreign, 0u) << "vertices that are no input vertex";
    EXPECT_EQ(degenerate, 0u) << "triangles with two corners on one vertex";
}

TEST(MeshSimplification, SmoothSphereReachesTheTargetAndStillEnclosesItsVolume) {
    const std::vector<TriangleRun> sphere = uvSphere(kSlices, kStacks);
    ASSERT_EQ(triangleCount(sphere), 99840u);
    const SimplifiedModel model = simplifyTriangles(sphere, 5000);

    EXPECT_FALSE(model.sloppy);
    EXPECT_GE(model.triangles, 4500u);
    EXPECT_LE(model.triangles, 5500u);
    ASSERT_EQ(model.runs.size(), 1u);
    EXPECT_EQ(model.runs[0].materialIndex, 0);
    expectMadeOfInputVertices(model, sphere);
    float worst = 0.0f;
    for (const Vertex& v : model.runs[0].vertices) worst = std::max(worst, std::abs(glm::length(v.position) - kRadius));
    EXPECT_LE(worst, 0.01f * kRadius);
    // A hole, a fold or a flipped patch would change it by far more.
    EXPECT_NEAR(volume(model.runs), volume(sphere), 0.02 * volume(sphere));
}

TEST(MeshSimplification, TextureSeamStaysOnItsMeridian) {
    // -0 and +0 are one point: written both ways the seam must still meet.
    for (const bool negativeZero : {false, true}) {
        SCOPED_TRACE(negativeZero ? "seam with -0 on one side" : "seam");
        const std::vector<TriangleRun> sphere = uvSphere(kSlices, kStacks, {.negativeZeroSeam = negativeZero});
        const SimplifiedModel model = simplifyTriangles(sphere, 5000);
        ASSERT_EQ(model.runs.size(), 1u);
        const std::vector<Vertex>& vertices = model.runs[0].vertices;

        std::set<std::array<float, 3>> atU0, atU1;
        std::size_t offSeam = 0, spanning = 0;
        for (std::size_t i = 0; i < vertices.size(); i += 3) {
            float lowU = 1.0f, highU = 0.0f;
            for (std::size_t k = i; k < i + 3; ++k) {
                const Vertex& v = vertices[k];
                lowU = std::min(lowU, v.texCoord.x);
                highU = std::max(highU, v.texCoord.x);
                const bool pole = v.position.x == 0.0f && v.position.z == 0.0f;
                if (pole || v.position.x != 0.0f || v.position.z < 0.0f) continue;
                const std::array<float, 3> p{v.position.x + 0.0f, v.position.y, v.position.z};
                if (v.texCoord.x == 0.0f) atU0.insert(p);
                else if (v.texCoord.x == 1.0f) atU1.insert(p);
                else ++offSeam;
            }
            // A triangle across the seam would stretch over the whole texture.
            if (highU - lowU > 0.5f) ++spanning;
        }
        EXPECT_EQ(offSeam, 0u) << "vertices on the seam meridian with a u between 0 and 1";
        EXPECT_EQ(spanning, 0u) << "triangles whose u runs across the seam";
        EXPECT_GE(atU0.size(), 3u);
        EXPECT_EQ(atU0, atU1) << "the seam's two sides no longer meet at the same points";
        EXPECT_NEAR(volume(model.runs), volume(sphere), 0.02 * volume(sphere));
    }
}

TEST(MeshSimplification, MaterialBandsKeepTheirBordersAndComeOutOnePerMaterial) {
    struct Case {
        const char* name;
        std::vector<int> bandStarts;
        std::vector<int32_t> bandMaterials;
        std::vector<int32_t> outputMaterials;
    };
    const Case cases[] = {
        {"upper and lower half", {0, kStacks / 2}, {0, 1}, {0, 1}},
        // Order of first appearance, not of material number; the cap and the
        // bottom share one run.
        {"three bands, outer two of one material", {0, 65, 131}, {4, -1, 4}, {4, -1}},
    };
    const double pi = std::acos(-1.0);
    const auto rowY = [&](int stack) { return kRadius * float(std::cos(pi * stack / kStacks)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TriangleRun> sphere = uvSphere(kSlices, kStacks, {c.bandStarts, c.bandMaterials});
        const SimplifiedModel model = simplifyTriangles(sphere, 5000);

        EXPECT_FALSE(model.sloppy);
        EXPECT_GE(model.triangles, 4500u);
        EXPECT_LE(model.triangles, 5500u);
        expectMadeOfInputVertices(model, sphere);
        EXPECT_NEAR(volume(model.runs), volume(sphere), 0.02 * volume(sphere));
        std::vector<int32_t> materials;
        for (const TriangleRun& run : model.runs) materials.push_back(run.materialIndex);
        ASSERT_EQ(materials, c.outputMaterials);

        // Every triangle lies within a band of its own material.
        const float eps = 1e-5f * kRadius;
        for (const TriangleRun& run : model.runs) {
            std::size_t outside = 0;
            for (std::size_t i = 0; i < run.vertices.size(); i += 3) {
                bool inABand = false;
                for (std::size_t k = 0; k < c.bandStarts.size(); ++k) {
                    if (c.bandMaterials[k] != run.materialIndex) continue;
                    const float top = rowY(c.bandStarts[k]);
                    const float bottom = rowY(k + 1 < c.bandStarts.size() ? c.bandStarts[k + 1] : kStacks);
                    bool inside = true;
                    for (std::size_t j = i; j < i + 3; ++j)
                        inside = inside && run.vertices[j].position.y <= top + eps &&
                                 run.vertices[j].position.y >= bottom - eps;
                    inABand = inABand || inside;
                }
                outside += !inABand;
            }
            EXPECT_EQ(outside, 0u) << "triangles of material " << run.materialIndex << " outside its bands";
        }
    }
}

// Flat shading splits every position into one vertex per face around it:
// nothing the topology-keeping simplifier may move, so the sloppy one makes
// the stand-in. It merges vertices across the border of the two halves'
// materials; a triangle still goes with the material most of its corners
// have, so at least two of them lie in its own half.
TEST(MeshSimplification, FlatShadedSphereFallsBackToTheSloppySimplifier) {
    const std::vector<TriangleRun> sphere =
        uvSphere(128, 80, {.bandStarts = {0, 40}, .bandMaterials = {0, 1}, .flat = true});
    const SimplifiedModel model = simplifyTriangles(sphere, 2000);

    EXPECT_TRUE(model.sloppy);
    EXPECT_GT(model.triangles, 500u);
    EXPECT_LE(model.triangles, 2000u);
    expectMadeOfInputVertices(model, sphere);
    EXPECT_NEAR(volume(model.runs), volume(sphere), 0.1 * volume(sphere));
    ASSERT_EQ(model.runs.size(), 2u);
    for (const TriangleRun& run : model.runs) {
        const float side = run.materialIndex == 0 ? 1.0f : -1.0f;
        std::size_t misplaced = 0;
        for (std::size_t i = 0; i < run.vertices.size(); i += 3) {
            int inHalf = 0;
            for (std::size_t k = i; k < i + 3; ++k) inHalf += side * run.vertices[k].position.y >= -1e-5f * kRadius;
            misplaced += inHalf < 2;
        }
        EXPECT_EQ(misplaced, 0u) << "triangles of material " << run.materialIndex << " mostly in the other half";
    }
}

// A flat n x n sheet of quads, two triangles each, in the y = 0 plane.
TriangleRun sheet(int n, int32_t material, float x0 = 0.0f) {
    TriangleRun run;
    run.materialIndex = material;
    const auto at = [&](int i, int j) {
        Vertex v;
        v.position = {x0 + float(i), 0.0f, float(j)};
        v.normal = {0.0f, 1.0f, 0.0f};
        v.texCoord = {float(i) / float(n), float(j) / float(n)};
        return v;
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            run.vertices.insert(run.vertices.end(),
                                {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)});
    return run;
}

TEST(MeshSimplification, EdgeCases) {
    const TriangleRun grid = sheet(10, 1);
    // Every fifth triangle followed by one with a repeated corner.
    TriangleRun withDegenerate = grid;
    withDegenerate.vertices.clear();
    for (std::size_t i = 0; i < grid.vertices.size(); i += 3) {
        withDegenerate.vertices.insert(withDegenerate.vertices.end(), grid.vertices.begin() + long(i),
                                       grid.vertices.begin() + long(i) + 3);
        if (i % 15 == 0) withDegenerate.vertices.insert(withDegenerate.vertices.end(),
                                                       {grid.vertices[i], grid.vertices[i + 1], grid.vertices[i]});
    }
    TriangleRun onlyDegenerate{{grid.vertices[0], grid.vertices[0], grid.vertices[1]}, 1};
    const TriangleRun second = sheet(3, 2, 20.0f), third = sheet(2, 1, 40.0f);
    TriangleRun gridAndThird = grid;
    gridAndThird.vertices.insert(gridAndThird.vertices.end(), third.vertices.begin(), third.vertices.end());
    TriangleRun broken = sheet(1, 0);
    broken.vertices.push_back(broken.vertices[0]);

    struct Case {
        const char* name;
        std::vector<TriangleRun> runs;
        std::size_t target;
        bool cancel;
        const char* error; // part of the message, or nullptr when none is thrown
        std::vector<TriangleRun> expected;
    };
    const Case cases[] = {
        {"no runs", {}, 10, false, nullptr, {}},
        {"only empty runs", {TriangleRun{{}, 3}, TriangleRun{{}, 4}}, 10, false, nullptr, {}},
        {"target above the input", {grid}, 1000, false, nullptr, {grid}},
        {"target equal to the input", {grid}, 200, false, nullptr, {grid}},
        {"target above the input, runs of one material joined", {grid, second, third}, 300, false, nullptr,
         {gridAndThird, second}},
        // 240 triangles for a target of 200: dropping the 40 degenerate ones
        // already gets there, so the rest stays as it was.
        {"degenerate triangles dropped", {withDegenerate}, 200, false, nullptr, {grid}},
        {"only degenerate triangles", {onlyDegenerate}, 0, false, nullptr, {}},
        {"run of 7 vertices", {grid, broken}, 10, false, "run 1: 7 vertices", {}},
        {"cancelled before the call", {grid}, 50, true, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::atomic<bool> cancelled{c.cancel};
        if (c.error != nullptr) {
            try {
                simplifyTriangles(c.runs, c.target, &cancelled);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
            continue;
        }
        const SimplifiedModel model = simplifyTriangles(c.runs, c.target, &cancelled);
        EXPECT_EQ(model.triangles, triangleCount(c.expected));
        ASSERT_EQ(model.runs.size(), c.expected.size());
        for (std::size_t r = 0; r < c.expected.size(); ++r) {
            EXPECT_EQ(model.runs[r].materialIndex, c.expected[r].materialIndex);
            EXPECT_TRUE(sameVertices(model.runs[r].vertices, c.expected[r].vertices)) << "run " << r;
        }
    }
}

} // namespace
} // namespace quorvel
