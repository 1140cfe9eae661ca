// Screen-space tessellation levels: the control stages give each edge its
// length on the left camera's screen over the pixels per segment. The captured
// vertices are compared with what the tessellator makes of the expected levels
// when they are handed to it directly.

#include "StageCapture.hpp"
#include "TessellationSupport.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using namespace test;

class ScreenLevelsTest : public TessellationFixture {};

// The left view of these tests is 256 x 128 pixels, and its camera maps model
// x and y straight to normalised device coordinates: a point at pixel (px, py)
// from the view's centre sits at x = px / 128, y = py / 64. The drawn view's
// camera is somewhere else entirely, so using it instead would show.
constexpr glm::vec2 viewSize{256.0f, 128.0f};

Transformations flatScreenCameras() {
    Transformations t;
    t.viewOtherCamera = glm::mat4(1.0f);
    t.projectionOtherCamera = glm::mat4(1.0f);
    t.view = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -1000.0f));
    t.projection = glm::scale(glm::mat4(1.0f), glm::vec3(0.01f, 0.01f, 0.001f));
    return t;
}

TessSettings screenLevels(float pixelsPerSegment) {
    TessSettings settings;
    settings.setLevelMode(LevelMode::Screen);
    settings.levelViewportSize() = viewSize;
    settings.pixelsPerSegment() = pixelsPerSegment;
    // Neither the fixed nor the distance settings may matter in this mode.
    settings.tessLevelOuter() = 7;
    settings.tessLevelInner() = 9;
    settings.minTessLvl() = 2;
    settings.maxTessLvl() = 3;
    return settings;
}

// Corners at the given pixels, with texture coordinates revealing the domain point.
std::vector<PatchVertex> patchAtPixels(Domain domain, const std::vector<glm::dvec2>& pixels) {
    std::vector<Corner> corners;
    for (const glm::dvec2& p : pixels)
        corners.push_back({{p.x / (viewSize.x / 2.0), p.y / (viewSize.y / 2.0), 0.0}, {0.0, 0.0, 1.0}, {}});
    return toPatch(revealing(domain, corners));
}

// A control stage that hands the tessellator the levels it is given as
// uniforms, and runs the application's evaluation stage after it: what the
// tessellator makes of known levels, to compare the screen-space mode with.
std::string givenLevelsControlStage(Domain domain) {
    const int corners = cornerCount(domain);
    std::string source = "#version 440 core\n"
                         "layout(vertices = " + std::to_string(corners) + ") out;\n"
                         "layout(location = 0) in vec3 in_position[];\n"
                         "layout(location = 1) in vec3 in_normal[];\n"
                         "layout(location = 2) in vec2 in_texcoord[];\n"
                         "layout(location = 3) in vec4 in_bend[];\n"
                         "layout(location = 0) out vec3 out_position[];\n"
                         "layout(location = 1) out vec3 out_normal[];\n"
                         "layout(location = 2) out vec2 out_texcoord[];\n"
                         "layout(location = 3) out vec4 out_bend[];\n"
                         "uniform float outerLevels[4];\n"
                         "uniform float innerLevel;\n"
                         "void main() {\n"
                         "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
                         "    out_position[gl_InvocationID] = in_position[gl_InvocationID];\n"
                         "    out_normal[gl_InvocationID] = in_normal[gl_InvocationID];\n"
                         "    out_texcoord[gl_InvocationID] = in_texcoord[gl_InvocationID];\n"
                         "    out_bend[gl_InvocationID] = in_bend[gl_InvocationID];\n";
    for (int i = 0; i < corners; ++i)
        source += "    gl_TessLevelOuter[" + std::to_string(i) + "] = outerLevels[" + std::to_string(i) + "];\n";
    source += "    gl_TessLevelInner[0] = innerLevel;\n    gl_TessLevelInner[1] = innerLevel;\n}\n";
    return source;
}

constexpr std::size_t manyVertices = 100000;

Capture withGivenLevels(Domain domain, const std::vector<PatchVertex>& patch, const std::vector<double>& outer) {
    const std::string control = givenLevelsControlStage(domain);
    const TessellationStages stages = tessellationStages(Surface::Phong, domain == Domain::Triangles ? PatchType::Triangles : PatchType::Quads);
    const CaptureProgram program({{GL_VERTEX_SHADER, stages.vertex},
                                  {GL_TESS_CONTROL_SHADER, control.c_str()},
                                  {GL_TESS_EVALUATION_SHADER, stages.evaluation},
                                  {GL_FRAGMENT_SHADER, stages.fragment}},
                                 "out_texcoord");
    float levels[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < outer.size(); ++i) levels[i] = static_cast<float>(outer[i]);
    glProgramUniform1fv(program.getId(), glGetUniformLocation(program.getId(), "outerLevels"), 4, levels);
    glProgramUniform1f(program.getId(), glGetUniformLocation(program.getId(), "innerLevel"),
                       static_cast<float>(*std::max_element(outer.begin(), outer.end())));
    return runCapture(program, patch, cornerCount(domain), manyVertices);
}

// The distinct tessellation coordinates of the captured vertices, sorted.
std::vector<glm::dvec2> domainPoints(const Capture& capture) {
    std::vector<glm::dvec2> points;
    for (const CapturedVertex& v : capture.vertices) points.emplace_back(v.texcoord);
    std::sort(points.begin(), points.end(),
              [](glm::dvec2 a, glm::dvec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    points.erase(std::unique(points.begin(), points.end(),
                             [](glm::dvec2 a, glm::dvec2 b) { return glm::distance(a, b) < 1e-7; }),
                 points.end());
    return points;
}

// The screen-space capture cut the patch exactly as the tessellator cuts it
// for the expected outer levels and their largest as the inner level(s).
void expectLevels(Domain domain, const std::vector<PatchVertex>& patch, const Capture& capture,
                  const std::vector<double>& outer) {
    const std::vector<glm::dvec2> actual = domainPoints(capture);
    const std::vector<glm::dvec2> expected = domainPoints(withGivenLevels(domain, patch, outer));
    ASSERT_EQ(actual.size(), expected.size()) << "vertex count";
    std::size_t misplaced = 0;
    for (const glm::dvec2& p : expected) {
        const bool found = std::any_of(actual.begin(), actual.end(),
                                       [&](glm::dvec2 q) { return glm::distance(p, q) < 2e-5; });
        if (!found) ++misplaced;
    }
    EXPECT_EQ(misplaced, 0u) << "vertices where the expected levels put none";
}


TEST_F(ScreenLevelsTest, EachEdgeGetsItsLengthOnScreenOverThePixelsPerSegment) {
    struct Case {
        const char* name;
        Domain domain;
        std::vector<glm::dvec2> pixels; // corners, in pixels from the view's centre
        std::vector<double> outer;      // expected levels at 8 pixels per segment
    };
    const Case cases[] = {
        // Edges of 50, 30 and 40 pixels.
        {"right triangle", Domain::Triangles, {{0, 0}, {40, 0}, {0, 30}}, {6.25, 3.75, 5.0}},
        {"moved and mirrored", Domain::Triangles, {{-60, -10}, {-60, 20}, {-100, -10}}, {6.25, 5.0, 3.75}},
        // 5, 3 and 4 pixels: below one segment, so level 1.
        {"tiny", Domain::Triangles, {{0, 0}, {4, 0}, {0, 3}}, {1.0, 1.0, 1.0}},
        // 806 and 800 pixels are beyond 64 segments; 100 pixels give 12.5.
        {"huge", Domain::Triangles, {{0, 0}, {800, 0}, {0, -100}}, {64.0, 12.5, 64.0}},
        // s = 0: 30 pixels, t = 0: 24, s = 1: |(16, 32)|, t = 1: |(40, 2)|.
        {"quad", Domain::Quads, {{0, 0}, {24, 0}, {40, 32}, {0, 30}},
         {3.75, 3.0, std::sqrt(16.0 * 16 + 32 * 32) / 8, std::sqrt(40.0 * 40 + 2 * 2) / 8}},
        {"quad, one long edge", Domain::Quads, {{0, 0}, {300, 0}, {300, 20}, {0, 20}}, {2.5, 37.5, 2.5, 37.5}},
    };
    upload(flatScreenCameras(), screenLevels(8.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(domainName(c.domain)) + ": " + c.name);
        const std::vector<PatchVertex> patch = patchAtPixels(c.domain, c.pixels);
        const Capture capture = runCapture(captureTessellation(c.domain), patch, cornerCount(c.domain), manyVertices);
        expectLevels(c.domain, patch, capture, c.outer);
    }
}

// The guard against slow frames lowers levelCap in the record it uploads: no
// edge then gets a higher level, also where a corner is before the near plane.
TEST_F(ScreenLevelsTest, NoEdgeGoesAboveTheLevelCap) {
    struct Case {
        const char* name;
        float cap;
        std::vector<double> outer; // expected for the "huge" triangle: edges of 806, 100 and 800 pixels
    };
    const Case cases[] = {
        {"no cap", 64.0f, {64.0, 12.5, 64.0}},
        {"capped at 9", 9.0f, {9.0, 9.0, 9.0}},
        {"capped at 20", 20.0f, {20.0, 12.5, 20.0}},
        {"a cap below 1 counts as 1", 0.0f, {1.0, 1.0, 1.0}},
    };
    const std::vector<PatchVertex> patch = patchAtPixels(Domain::Triangles, {{0, 0}, {800, 0}, {0, -100}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TessSettings settings = screenLevels(8.0f);
        settings.levelCap() = c.cap;
        upload(flatScreenCameras(), settings);
        const Capture capture =
            runCapture(captureTessellation(Domain::Triangles), patch, 3, manyVertices);
        expectLevels(Domain::Triangles, patch, capture, c.outer);
    }

    // A corner before the near plane takes the cap instead of 64.
    Transformations behind = flatScreenCameras();
    behind.projectionOtherCamera = glm::perspective(glm::radians(60.0f), 2.0f, 0.1f, 100.0f);
    std::vector<PatchVertex> straddling = patchAtPixels(Domain::Triangles, {{0, 0}, {40, 0}, {0, 30}});
    for (PatchVertex& v : straddling) v.position.z = v.position.x > 0.0f ? 1.0f : -5.0f;
    TessSettings settings = screenLevels(8.0f);
    settings.levelCap() = 5.0f;
    upload(behind, settings);
    const Capture capped = runCapture(captureTessellation(Domain::Triangles), straddling, 3, manyVertices);
    settings.levelCap() = 64.0f;
    upload(behind, settings);
    const Capture uncapped = runCapture(captureTessellation(Domain::Triangles), straddling, 3, manyVertices);
    EXPECT_LT(capped.primitivesGenerated, uncapped.primitivesGenerated);
    EXPECT_LE(capped.primitivesGenerated, 37u) << "no more than every edge at level 5";
}

TEST_F(ScreenLevelsTest, HalvingThePixelsPerSegmentDoublesTheLevels) {
    struct Case {
        Domain domain;
        std::vector<glm::dvec2> pixels;
        std::vector<double> lengths; // of the outer edges, in pixels
    };
    const Case cases[] = {
        {Domain::Triangles, {{0, 0}, {40, 0}, {0, 30}}, {50, 30, 40}},
        {Domain::Quads, {{0, 0}, {40, 0}, {40, 30}, {0, 30}}, {30, 40, 30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(domainName(c.domain));
        const std::vector<PatchVertex> patch = patchAtPixels(c.domain, c.pixels);
        GLuint previousPrimitives = 0;
        for (float pixelsPerSegment : {16.0f, 8.0f, 4.0f, 2.0f}) {
            SCOPED_TRACE(std::to_string(pixelsPerSegment) + " pixels per segment");
            upload(flatScreenCameras(), screenLevels(pixelsPerSegment));
            const Capture capture = runCapture(captureTessellation(c.domain), patch, cornerCount(c.domain), manyVertices);
            std::vector<double> levels;
            for (double length : c.lengths) levels.push_back(std::clamp(length / pixelsPerSegment, 1.0, 64.0));
            expectLevels(c.domain, patch, capture, levels);
            // Twice the level on every edge: about four times the triangles.
            if (previousPrimitives > 0) {
                EXPECT_GT(capture.primitivesGenerated, 2 * previousPrimitives);
            }
            previousPrimitives = capture.primitivesGenerated;
        }
    }
}

// The levels the control stage wrote, as the evaluation stages hand them on
// for "colour by level": a vertex on an outer edge carries that edge's level
// (the first edge in level order at a corner), a vertex inside the inner level.
TEST_F(ScreenLevelsTest, TheEvaluationStagesHandOnTheLevelInEffectAtEachVertex) {
    struct Case {
        Domain domain;
        std::vector<glm::dvec2> pixels;
        std::vector<double> outer;
    };
    const Case cases[] = {
        {Domain::Triangles, {{0, 0}, {40, 0}, {0, 30}}, {6.25, 3.75, 5.0}},
        {Domain::Quads, {{0, 0}, {24, 0}, {40, 32}, {0, 30}},
         {3.75, 3.0, std::sqrt(16.0 * 16 + 32 * 32) / 8, std::sqrt(40.0 * 40 + 2 * 2) / 8}},
    };
    upload(flatScreenCameras(), screenLevels(8.0f));
    for (const Surface surface : {Surface::Phong, Surface::PN}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(domainName(c.domain)) + (surface == Surface::PN ? ", PN" : ", Phong"));
            const double inner = *std::max_element(c.outer.begin(), c.outer.end());
            const Capture capture = runCapture(captureTessellationLevels(c.domain, surface),
                                               patchAtPixels(c.domain, c.pixels), cornerCount(c.domain), manyVertices);
            ASSERT_FALSE(capture.vertices.empty());
            std::vector<bool> edgeSeen(c.outer.size(), false);
            for (const CapturedVertex& v : capture.vertices) {
                const DomainPoint at = domainPointFromTexcoord(c.domain, v.texcoord);
                double expected = inner;
                for (int edge = 0; edge < cornerCount(c.domain); ++edge) {
                    if (alongEdge(c.domain, at, edge)) {
                        expected = c.outer[static_cast<std::size_t>(edge)];
                        edgeSeen[static_cast<std::size_t>(edge)] = true;
                        break;
                    }
                }
                EXPECT_NEAR(v.clip.x, expected, 1e-4 * expected) << "at " << str(at);
            }
            for (std::size_t edge = 0; edge < edgeSeen.size(); ++edge) EXPECT_TRUE(edgeSeen[edge]) << edge;
        }
    }
}

// A perspective left camera at z = 5 looking down -z, near plane at distance 1.
Transformations perspectiveCameras() {
    Transformations t = flatScreenCameras();
    t.viewOtherCamera = glm::lookAt(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    t.projectionOtherCamera = glm::perspective(glm::radians(60.0f), 2.0f, 1.0f, 100.0f);
    return t;
}

TEST_F(ScreenLevelsTest, AnEdgeWithACornerBeforeTheNearPlaneGetsTheMaximumLevel) {
    struct Case {
        const char* name;
        Domain domain;
        std::vector<glm::dvec3> positions;
        std::vector<bool> maximal; // per outer level
    };
    // Corners at z = 0 are 5 in front of the camera; z = 4.5 is between the eye
    // and the near plane, z = 7 behind the eye.
    const Case cases[] = {
        {"corner 0 behind the eye", Domain::Triangles, {{0, 0, 7}, {0.2, 0, 0}, {0, 0.1, 0}}, {false, true, true}},
        {"corner 2 inside the near distance", Domain::Triangles, {{0, 0, 0}, {0.2, 0, 0}, {0, 0.1, 4.5}},
         {true, true, false}},
        {"all in front", Domain::Triangles, {{0, 0, 0}, {0.2, 0, 0}, {0, 0.1, 0}}, {false, false, false}},
        {"quad, corner 1 behind the eye", Domain::Quads, {{0, 0, 0}, {0.2, 0, 9}, {0.2, 0.1, 0}, {0, 0.1, 0}},
         {false, true, true, false}},
    };
    upload(perspectiveCameras(), screenLevels(8.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(domainName(c.domain)) + ": " + c.name);
        std::vector<Corner> corners;
        for (const glm::dvec3& p : c.positions) corners.push_back({p, {0.0, 0.0, 1.0}, {}});
        const Capture capture = runCapture(captureTessellation(c.domain), toPatch(revealing(c.domain, corners)),
                                           cornerCount(c.domain), manyVertices);
        // Odd spacing clamps the level to 63 and cuts the edge into that many segments.
        for (int edge = 0; edge < cornerCount(c.domain); ++edge) {
            const std::size_t segments = edgeParameters(c.domain, capture.vertices, edge).size() - 1;
            if (c.maximal[static_cast<std::size_t>(edge)]) {
                EXPECT_EQ(segments, 63u) << "outer level " << edge;
            } else {
                EXPECT_LT(segments, 10u) << "outer level " << edge;
            }
        }
        for (const CapturedVertex& v : capture.vertices)
            ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
    }
}

// Two patches sharing the edge between corners a and b, listed in opposite
// directions as neighbouring faces of a model are, with their other corners
// far apart so that their levels differ everywhere else.
TEST_F(ScreenLevelsTest, NeighbouringPatchesProduceTheSameVerticesOnTheirSharedEdge) {
    const Corner a{{0.0, 0.0, 0.5}, {0.2, -0.1, 0.9}, {}};
    const Corner b{{1.0, 0.2, -1.3}, {-0.3, 0.4, 1.2}, {}};
    const Corner c1{{0.4, -1.0, 0.6}, {0.1, 0.1, 1.0}, {}};
    const Corner c2{{0.6, 1.1, -6.0}, {0.0, 0.5, 0.8}, {}};
    const Corner c3{{-0.5, 1.0, -4.0}, {0.3, 0.0, 1.0}, {}};
    const Corner c4{{-0.4, -0.9, 1.1}, {-0.2, 0.0, 1.1}, {}};
    TessSettings settings = screenLevels(2.3f);
    settings.alpha() = 0.45f;
    upload(perspectiveCameras(), settings);
    struct Case {
        Domain domain;
        std::vector<Corner> first, second;
        int firstEdge, secondEdge;
    };
    const Case cases[] = {
        {Domain::Triangles, {a, b, c1}, {b, a, c2}, 2, 2},
        {Domain::Triangles, {c1, a, b}, {a, c2, b}, 0, 1},
        {Domain::Quads, {a, b, c1, c4}, {b, a, c3, c2}, 1, 1},
        {Domain::Quads, {c4, c1, b, a}, {a, c2, c3, b}, 3, 0},
    };
    for (const Surface surface : {Surface::Phong, Surface::PN}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(domainName(c.domain)) + (surface == Surface::PN ? ", PN" : ", Phong") +
                         ", edges " + std::to_string(c.firstEdge) + " and " + std::to_string(c.secondEdge));
            expectSameVerticesOnSharedEdge(c.domain, c.first, c.firstEdge, c.second, c.secondEdge, surface);
        }
    }
}

} // namespace
} // namespace quorvel
