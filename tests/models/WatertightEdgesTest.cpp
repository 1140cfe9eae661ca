// Patches that share an edge meet along it: small files imported as the
// viewer imports them, drawn by the model through the tessellation programs
// with the evaluated points captured, and the points each patch puts on a
// shared edge compared with its neighbour's.
#include "model_loading/ObjImport.hpp"

#include "../shaders/StageCapture.hpp"
#include "ModelGlSupport.hpp"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using test::Capture;
using test::CapturedVertex;
using test::CaptureProgram;
using test::Domain;
using test::ModelGlTest;

// A corner: a position number and a normal number (-1: none), both from 0.
struct FixtureCorner {
    int position;
    int normal = -1;
};

struct Fixture {
    const char* name;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<std::vector<FixtureCorner>> faces;
};

std::string objText(const Fixture& fixture) {
    std::string text;
    for (const glm::vec3& p : fixture.positions)
        text += "v " + std::to_string(p.x) + ' ' + std::to_string(p.y) + ' ' + std::to_string(p.z) + '\n';
    for (const glm::vec3& n : fixture.normals)
        text += "vn " + std::to_string(n.x) + ' ' + std::to_string(n.y) + ' ' + std::to_string(n.z) + '\n';
    for (const auto& face : fixture.faces) {
        text += 'f';
        for (const FixtureCorner& c : face) {
            text += ' ' + std::to_string(c.position + 1);
            if (c.normal >= 0) text += "//" + std::to_string(c.normal + 1);
        }
        text += '\n';
    }
    return text;
}

glm::vec3 unit(float x, float y, float z) { return glm::normalize(glm::vec3(x, y, z)); }

// Two faces folded along the edge from a = (0, 0, 0) to b = (1, 0.2, 0): the
// first rises towards +z, the second falls towards -z and -y. Triangles have
// a third corner each, quads two more.
std::vector<glm::vec3> foldedPositions(Domain domain) {
    if (domain == Domain::Triangles) return {{0, 0, 0}, {1, 0.2f, 0}, {0.5f, 0.3f, 1}, {0.4f, -0.7f, -0.8f}};
    return {{0, 0, 0}, {1, 0.2f, 0}, {1.1f, 0.5f, 1}, {-0.1f, 0.2f, 0.9f}, {1, -0.6f, -0.8f}, {0, -0.7f, -0.9f}};
}

std::vector<std::vector<FixtureCorner>> foldedFaces(Domain domain, int aFirst, int bFirst, int aSecond, int bSecond,
                                                     bool normals) {
    const auto n = [&](int index) { return normals ? index : -1; };
    if (domain == Domain::Triangles)
        return {{{0, n(aFirst)}, {1, n(bFirst)}, {2, n(2)}}, {{1, n(bSecond)}, {0, n(aSecond)}, {3, n(3)}}};
    return {{{0, n(aFirst)}, {1, n(bFirst)}, {2, n(2)}, {3, n(3)}},
            {{1, n(bSecond)}, {0, n(aSecond)}, {5, n(5)}, {4, n(4)}}};
}

// Normals 0 and 1 at a and b, shared by both faces; the outer corners' own after them.
std::vector<glm::vec3> foldedNormals(Domain domain) {
    std::vector<glm::vec3> n{unit(-0.3f, 1, 0.2f), unit(0.3f, 1, -0.2f)};
    if (domain == Domain::Triangles) {
        n.push_back(unit(0, 1, 0.3f));
        n.push_back(unit(0.1f, 0.4f, -1));
    } else {
        n.push_back(unit(0.2f, 1, 0.3f));
        n.push_back(unit(-0.2f, 1, 0.3f));
        n.push_back(unit(0.2f, 0.4f, -1));
        n.push_back(unit(-0.2f, 0.4f, -1));
    }
    return n;
}

std::vector<Fixture> fixtures(Domain domain) {
    std::vector<Fixture> out;
    const std::vector<glm::vec3> positions = foldedPositions(domain);
    const std::vector<glm::vec3> normals = foldedNormals(domain);
    const int extra = static_cast<int>(normals.size());

    out.push_back({"shared normals", positions, normals, foldedFaces(domain, 0, 1, 0, 1, true)});

    // The second face's own normals at a and b, 30 degrees round the edge
    // from the first's: within the crease angle, so the edge stays curved.
    {
        std::vector<glm::vec3> n = normals;
        const glm::mat3 turn = glm::mat3(glm::vec3(1, 0, 0), glm::vec3(0, 0.866f, -0.5f), glm::vec3(0, 0.5f, 0.866f));
        n.push_back(glm::normalize(turn * normals[0]));
        n.push_back(glm::normalize(turn * normals[1]));
        out.push_back({"split normals", positions, n, foldedFaces(domain, 0, 1, extra, extra + 1, true)});
        // ... and turned a quarter round: a hard edge.
        std::vector<glm::vec3> hard = normals;
        hard.push_back(unit(0, 0.3f, -1));
        hard.push_back(unit(0.1f, 0.3f, -1));
        out.push_back({"split normals at a crease", positions, hard, foldedFaces(domain, 0, 1, extra, extra + 1, true)});
    }

    // No normals in the file: each face gets its own flat normal.
    out.push_back({"flat faces", positions, {}, foldedFaces(domain, 0, 0, 0, 0, false)});

    // A twisted quad (its corners off one plane) beside a flat one, with
    // normals shared at the shared edge's ends and the twisted quad's own
    // elsewhere; read as triangles, the twisted quad becomes two.
    {
        std::vector<glm::vec3> p{{0, 0, 0}, {1, 0, 0}, {1, 0.4f, 1}, {0, -0.3f, 1}, {1, 0, -1}, {0, 0, -1}};
        std::vector<glm::vec3> n{unit(0.1f, 1, 0.1f), unit(-0.2f, 1, 0), unit(-0.3f, 1, -0.2f),
                                 unit(0.3f, 1, 0.1f), unit(0, 1, 0)};
        Fixture twisted{"a non-planar quad", p, n, {}};
        if (domain == Domain::Triangles)
            twisted.faces = {{{0, 0}, {3, 3}, {2, 2}}, {{0, 0}, {2, 2}, {1, 1}}, {{1, 1}, {4, 4}, {0, 0}},
                             {{0, 0}, {4, 4}, {5, 4}}};
        else
            twisted.faces = {{{0, 0}, {3, 3}, {2, 2}, {1, 1}}, {{1, 1}, {4, 4}, {5, 4}, {0, 0}}};
        out.push_back(twisted);
    }

    // The second face names a and b again by `v` lines of their own, with
    // slightly different normals, as a texture seam's two sides do.
    {
        std::vector<glm::vec3> p = positions;
        p.push_back(positions[0]);
        p.push_back(positions[1]);
        std::vector<glm::vec3> n = normals;
        n.push_back(glm::normalize(normals[0] + glm::vec3(0.05f, 0, 0.05f)));
        n.push_back(glm::normalize(normals[1] + glm::vec3(0, 0.05f, 0.05f)));
        auto faces = foldedFaces(domain, 0, 1, extra, extra + 1, true);
        for (FixtureCorner& c : faces[1]) {
            if (c.position == 0) c.position = static_cast<int>(positions.size());
            if (c.position == 1) c.position = static_cast<int>(positions.size()) + 1;
        }
        out.push_back({"a repeated position", p, n, faces});
    }
    return out;
}

// An edge two faces share: their numbers and the two end points.
struct SharedEdge {
    int first, second;
    glm::vec3 a, b;
};

std::vector<SharedEdge> sharedEdges(const Fixture& fixture) {
    std::vector<SharedEdge> out;
    const auto& faces = fixture.faces;
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (std::size_t g = f + 1; g < faces.size(); ++g)
            for (std::size_t i = 0; i < faces[f].size(); ++i) {
                const glm::vec3 a = fixture.positions[faces[f][i].position];
                const glm::vec3 b = fixture.positions[faces[f][(i + 1) % faces[f].size()].position];
                for (std::size_t j = 0; j < faces[g].size(); ++j) {
                    const glm::vec3 c = fixture.positions[faces[g][j].position];
                    const glm::vec3 d = fixture.positions[faces[g][(j + 1) % faces[g].size()].position];
                    if ((a == d && b == c) || (a == c && b == d))
                        out.push_back({static_cast<int>(f), static_cast<int>(g), a, b});
                }
            }
    return out;
}

float distanceToSegment(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = b - a;
    const float t = glm::clamp(glm::dot(p - a, d) / glm::dot(d, d), 0.0f, 1.0f);
    return glm::length(p - (a + t * d));
}

// The largest distance from a point one face puts on a shared edge to the
// nearest point the other face puts there (both ways round), over every
// shared edge. `flat` is the same drawing at alpha 1, whose points on the
// edge lie on the straight segment: the tessellator makes the same points in
// the same order whatever alpha is, so it tells which vertices are on the edge.
float widestGap(const Fixture& fixture, const Capture& flat, const Capture& curved) {
    const std::size_t perFace = flat.vertices.size() / fixture.faces.size();
    float widest = 0.0f;
    for (const SharedEdge& edge : sharedEdges(fixture)) {
        std::vector<glm::vec3> on[2];
        const int faces[2] = {edge.first, edge.second};
        for (int k = 0; k < 2; ++k)
            for (std::size_t v = perFace * faces[k]; v < perFace * (faces[k] + 1); ++v)
                if (distanceToSegment(flat.vertices[v].position, edge.a, edge.b) < 1e-5f)
                    on[k].push_back(curved.vertices[v].position);
        EXPECT_GT(on[0].size(), 4u);
        EXPECT_GT(on[1].size(), 4u);
        for (int k = 0; k < 2; ++k)
            for (const glm::vec3& p : on[k]) {
                float nearest = 1e30f;
                for (const glm::vec3& q : on[1 - k]) nearest = std::min(nearest, glm::distance(p, q));
                widest = std::max(widest, nearest);
            }
    }
    return widest;
}

// Fixed levels for the domain's patches, drawn flat (alpha 1) first.
TessSettings fixedLevels(Domain domain, int32_t level) {
    TessSettings settings;
    settings.patchType() = domain == Domain::Triangles ? PatchType::Triangles : PatchType::Quads;
    settings.tessLevelOuter() = level;
    settings.tessLevelInner() = level;
    settings.alpha() = 1.0f;
    return settings;
}

class WatertightEdgesTest : public ModelGlTest {
protected:
    void SetUp() override {
        ModelGlTest::SetUp();
        uniforms.emplace();
    }

    Capture capture(Model& model, const CaptureProgram& program, TessSettings settings) {
        uniforms->upload(Transformations{}, settings);
        return test::runCapture(program, [&] { model.draw(settings, Model::allPasses); }, 20000);
    }

    std::optional<test::UniformInput> uniforms;
};

TEST_F(WatertightEdgesTest, PatchesThatShareAnEdgePutTheSamePointsOnIt) {
    for (Domain domain : {Domain::Triangles, Domain::Quads}) {
        for (Surface surface : {Surface::Phong, Surface::PN}) {
            const CaptureProgram program = test::captureTessellation(domain, surface);
            for (const Fixture& fixture : fixtures(domain)) {
                const std::string file = dir.write("edge.obj", objText(fixture));
                Model model = test::loadCaptured(file, domain == Domain::Triangles).model;
                for (float alpha : {0.0f, 0.45f}) {
                    SCOPED_TRACE(std::string(fixture.name) + ", " + (domain == Domain::Triangles ? "triangles" : "quads") +
                                 (surface == Surface::PN ? ", PN" : ", Phong") + ", alpha " + std::to_string(alpha));
                    TessSettings settings = fixedLevels(domain, 5);
                    const Capture flat = capture(model, program, settings);
                    ASSERT_EQ(flat.vertices.size() % fixture.faces.size(), 0u);
                    settings.alpha() = alpha;
                    EXPECT_LT(widestGap(fixture, flat, capture(model, program, settings)), 1e-5f);
                }
            }
        }
    }
}

// Without "watertight" each patch bends by its own corner normals: where
// those differ across an edge, the patches pull apart there, as the method
// itself does. The same comparison sees the gap.
TEST_F(WatertightEdgesTest, WithoutWatertightSplitNormalsOpenTheEdge) {
    for (Domain domain : {Domain::Triangles, Domain::Quads}) {
        const CaptureProgram program = test::captureTessellation(domain, Surface::Phong);
        const Fixture fixture = fixtures(domain)[1];
        const std::string file = dir.write("split.obj", objText(fixture));
        Model model = test::loadCaptured(file, domain == Domain::Triangles).model;
        TessSettings settings = fixedLevels(domain, 5);
        settings.setWatertight(false);
        const Capture flat = capture(model, program, settings);
        settings.alpha() = 0.0f;
        EXPECT_GT(widestGap(fixture, flat, capture(model, program, settings)), 0.01f);
    }
}

// A face whose corners share one normal stays flat, and a box of such faces
// has only hard edges: at the full curve it is the flat box.
TEST_F(WatertightEdgesTest, FacesWithOneNormalStayFlat) {
    const std::string file = dir.write("box.obj", "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                           "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 1 0 0\nvn 0 1 0\nvn -1 0 0\n"
                           "f 1//1 4//1 3//1 2//1\nf 5//2 6//2 7//2 8//2\nf 1//3 2//3 6//3 5//3\n"
                           "f 2//4 3//4 7//4 6//4\nf 3//5 4//5 8//5 7//5\nf 4//6 1//6 5//6 8//6\n");
    for (Domain domain : {Domain::Triangles, Domain::Quads}) {
        Model model = test::loadCaptured(file, domain == Domain::Triangles).model;
        for (Surface surface : {Surface::Phong, Surface::PN}) {
            SCOPED_TRACE(std::string(domain == Domain::Triangles ? "triangles" : "quads") +
                         (surface == Surface::PN ? ", PN" : ", Phong"));
            const CaptureProgram program = test::captureTessellation(domain, surface);
            TessSettings settings = fixedLevels(domain, 4);
            const Capture flat = capture(model, program, settings);
            settings.alpha() = 0.0f;
            const Capture curved = capture(model, program, settings);
            ASSERT_EQ(flat.vertices.size(), curved.vertices.size());
            for (std::size_t v = 0; v < flat.vertices.size(); ++v)
                ASSERT_EQ(flat.vertices[v].position, curved.vertices[v].position) << "vertex " << v;
        }
    }
}

} // namespace
} // namespace quorvel
