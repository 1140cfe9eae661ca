// Query objects and the per-view query ring on a real context: counts and
// times as the GPU reports them, read a frame or more late and never waited
// for outside finish().
#include "gpu/Query.hpp"

#include "gpu/GlName.hpp"
#include "gpu/ShaderProgram.hpp"

#include "support/GlTest.hpp"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

using test::GlTest;

// Whole-window triangles from gl_VertexID alone; the fragment stage loops
// `work` times so a test can make the GPU slow on purpose.
const char* const vertexSource = R"(#version 440 core
void main() {
    const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexID % 3], 0.0, 1.0);
}
)";
const char* const fragmentSource = R"(#version 440 core
layout(location = 0) uniform int work;
out vec4 colour;
void main() {
    float x = gl_FragCoord.x;
    for (int i = 0; i < work; ++i) x = fract(sin(x) * 43758.5453);
    colour = vec4(x, 0.0, 0.0, 1.0);
}
)";

class QueryTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure()) return;
        program.emplace();
        program->addVertexShader(vertexSource).addFragmentShader(fragmentSource).link();
        vertexArray = GlName<GlKind::VertexArray>::create();
    }
    void TearDown() override {
        glBindVertexArray(0);
        glUseProgram(0);
    }
    void drawTriangles(int count, int work = 0) {
        program->use();
        glUniform1i(0, work);
        glBindVertexArray(vertexArray.id());
        glDrawArrays(GL_TRIANGLES, 0, 3 * count);
    }

    std::optional<ShaderProgram> program;
    GlName<GlKind::VertexArray> vertexArray;
};

TEST_F(QueryTest, OwnsOneQueryObjectAndMovesIt) {
    Query query(GL_PRIMITIVES_GENERATED);
    const GLuint id = query.getId();
    ASSERT_NE(id, 0u);
    EXPECT_THROW((void)query.available(), std::runtime_error) << "a never begun query has no result to ask for";
    EXPECT_THROW((void)query.result(), std::runtime_error);

    query.begin();
    drawTriangles(5);
    query.end();
    EXPECT_TRUE(glIsQuery(id));
    EXPECT_EQ(query.result(), 5u);
    EXPECT_TRUE(query.available());

    Query moved(std::move(query));
    EXPECT_EQ(moved.getId(), id);
    EXPECT_EQ(moved.getTarget(), static_cast<GLenum>(GL_PRIMITIVES_GENERATED));
    EXPECT_TRUE(moved.wasBegun());
    EXPECT_EQ(query.getId(), 0u);
    {
        Query other(GL_TIME_ELAPSED);
        other = std::move(moved);
        EXPECT_EQ(other.getId(), id);
    }
    EXPECT_FALSE(glIsQuery(id)) << "the destructor deletes the query object";
}

TEST_F(QueryTest, RingGivesEachViewItsFiguresAFrameOrMoreLate) {
    // Frames a few milliseconds apart, as a frame loop would draw them; each
    // frame draws its own number of triangles per view, so a figure tells
    // which frame it came from.
    QueryRing ring(2, 3);
    const auto leftTriangles = [](int64_t frame) { return static_cast<int>(frame) + 1; };
    const auto rightTriangles = [](int64_t frame) { return 2 * static_cast<int>(frame) + 7; };
    int arrivals = 0;
    int64_t lastMeasured = -1;
    for (int64_t frame = 0; frame < 40 && arrivals < 5; ++frame) {
        const int64_t skippedBefore = ring.framesSkipped();
        ring.beginFrame();
        if (ring.framesSkipped() == skippedBefore) lastMeasured = frame;
        for (std::size_t view = 0; view < 2; ++view) {
            const ViewQueryResult& seen = ring.latest(view);
            EXPECT_LT(seen.frame, frame) << "frame " << frame << ": a result can only be read a frame later";
            if (seen.frame < 0) continue;
            const int expected = view == 0 ? leftTriangles(seen.frame) : rightTriangles(seen.frame);
            EXPECT_EQ(seen.primitivesGenerated, static_cast<uint64_t>(expected))
                << "view " << view << " figures of frame " << seen.frame;
        }
        if (ring.latest(0).frame >= 0) ++arrivals;
        ring.beginView(0);
        drawTriangles(leftTriangles(frame));
        ring.endView(0);
        ring.beginView(1);
        drawTriangles(rightTriangles(frame));
        ring.endView(1);
        ring.endFrame();
        glFlush();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(arrivals, 5) << "results must arrive while frames go on, without finish()";

    ring.finish();
    ASSERT_GE(lastMeasured, 0);
    EXPECT_EQ(ring.latest(0).frame, lastMeasured);
    EXPECT_EQ(ring.latest(1).frame, lastMeasured);
    EXPECT_EQ(ring.latest(0).primitivesGenerated, static_cast<uint64_t>(leftTriangles(lastMeasured)));
    EXPECT_EQ(ring.latest(1).primitivesGenerated, static_cast<uint64_t>(rightTriangles(lastMeasured)));
    EXPECT_GT(ring.latest(1).gpuMilliseconds, 0.0);
}

TEST_F(QueryTest, ABusyGpuSkipsTheFrameInsteadOfWaiting) {
    // One set only: while the first frame's slow draw runs, the second frame
    // finds the set pending, must not wait for it and goes unmeasured.
    QueryRing ring(1, 1);
    ring.beginFrame();
    ring.beginView(0);
    drawTriangles(4, 300);
    ring.endView(0);
    ring.endFrame();

    ring.beginFrame();
    EXPECT_EQ(ring.latest(0).frame, -1) << "the slow frame's result cannot be there yet";
    EXPECT_EQ(ring.framesSkipped(), 1);
    ring.beginView(0); // not measured: nothing is issued
    drawTriangles(1);
    ring.endView(0);
    ring.endFrame();

    ring.finish();
    EXPECT_EQ(ring.latest(0).frame, 0);
    EXPECT_EQ(ring.latest(0).primitivesGenerated, 4u);
    EXPECT_GT(ring.latest(0).gpuMilliseconds, 0.0) << "GL_TIME_ELAPSED of a slow draw";
}

TEST_F(QueryTest, AViewLeftOutOfAFrameKeepsItsLastFigures) {
    QueryRing ring(2, 2);
    for (int frame = 0; frame < 3; ++frame) {
        ring.beginFrame();
        ring.beginView(0);
        drawTriangles(3);
        ring.endView(0);
        if (frame == 0) {
            ring.beginView(1);
            drawTriangles(9);
            ring.endView(1);
        }
        ring.endFrame();
        ring.finish();
    }
    EXPECT_EQ(ring.latest(0).frame, 2);
    EXPECT_EQ(ring.latest(1).frame, 0);
    EXPECT_EQ(ring.latest(1).primitivesGenerated, 9u);
    EXPECT_THROW(QueryRing(0, 2), std::invalid_argument);
}

} // namespace
} // namespace quorvel
