/*
 * Checks that applying a PipelineState makes OpenGL hold exactly what the record says, and what
 * happens to state outside it. One helper builds a record with altered fields, one rebuilds a
 * record from driver queries and one compares two records field by field. The tests apply records
 * in sequence on one context, so each result also depends on what the previous apply left behind.
 * A new field has to be added to all three helpers, or the round trip will not cover it.
 */
#include "gpu/PipelineState.hpp"

#include "support/GlTest.hpp"

#include <array>

namespace quorvel {
namespace {

using test::GlTest;

GLint getInt(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Reads every state the record controls back from OpenGL.
PipelineState readBack() {
    // The record starts with its default values, so a field that is not overwritten below would
    // report its default instead of the driver's state.
    PipelineState s;
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    s.frontFace = static_cast<GLenum>(getInt(GL_FRONT_FACE));
    s.cullFaceMode = static_cast<GLenum>(getInt(GL_CULL_FACE_MODE));
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.depthFunc = static_cast<GLenum>(getInt(GL_DEPTH_FUNC));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    s.depthMask = mask;
    s.stencilTest = glIsEnabled(GL_STENCIL_TEST);
    s.stencilFail = static_cast<GLenum>(getInt(GL_STENCIL_FAIL));
    s.stencilDepthFail = static_cast<GLenum>(getInt(GL_STENCIL_PASS_DEPTH_FAIL));
    s.stencilPass = static_cast<GLenum>(getInt(GL_STENCIL_PASS_DEPTH_PASS));
    s.stencilFunc = static_cast<GLenum>(getInt(GL_STENCIL_FUNC));
    s.stencilRef = getInt(GL_STENCIL_REF);
    s.blend = glIsEnabled(GL_BLEND);
    // Blending has separate color and alpha settings in OpenGL. Only the RGB half is read for the
    // factors and the equation, so a difference in the alpha half would go unnoticed.
    s.blendSrc = static_cast<GLenum>(getInt(GL_BLEND_SRC_RGB));
    s.blendDst = static_cast<GLenum>(getInt(GL_BLEND_DST_RGB));
    s.blendEquation = static_cast<GLenum>(getInt(GL_BLEND_EQUATION_RGB));
    s.alphaToCoverage = glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE);
    s.logicOp = glIsEnabled(GL_COLOR_LOGIC_OP);
    s.logicOpMode = static_cast<GLenum>(getInt(GL_LOGIC_OP_MODE));
    s.rasterizerDiscard = glIsEnabled(GL_RASTERIZER_DISCARD);
    GLboolean color[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, color);
    s.colorMask = {bool(color[0]), bool(color[1]), bool(color[2]), bool(color[3])};
    s.framebufferSrgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    // The driver writes x, y, width and height, in that order, straight into the record's array.
    glGetIntegerv(GL_SCISSOR_BOX, s.scissorRect.data());
    return s;
}

// The checks are non-fatal, so one run lists every field that differs. The text in what tells
// which apply the mismatch followed.
void expectSame(const PipelineState& a, const PipelineState& b, const char* what) {
    EXPECT_EQ(a.cullFace, b.cullFace) << what;
    EXPECT_EQ(a.frontFace, b.frontFace) << what;
    EXPECT_EQ(a.cullFaceMode, b.cullFaceMode) << what;
    EXPECT_EQ(a.depthTest, b.depthTest) << what;
    EXPECT_EQ(a.depthFunc, b.depthFunc) << what;
    EXPECT_EQ(a.depthMask, b.depthMask) << what;
    EXPECT_EQ(a.stencilTest, b.stencilTest) << what;
    EXPECT_EQ(a.stencilFail, b.stencilFail) << what;
    EXPECT_EQ(a.stencilDepthFail, b.stencilDepthFail) << what;
    EXPECT_EQ(a.stencilPass, b.stencilPass) << what;
    EXPECT_EQ(a.stencilFunc, b.stencilFunc) << what;
    EXPECT_EQ(a.stencilRef, b.stencilRef) << what;
    EXPECT_EQ(a.blend, b.blend) << what;
    EXPECT_EQ(a.blendSrc, b.blendSrc) << what;
    EXPECT_EQ(a.blendDst, b.blendDst) << what;
    EXPECT_EQ(a.blendEquation, b.blendEquation) << what;
    EXPECT_EQ(a.alphaToCoverage, b.alphaToCoverage) << what;
    EXPECT_EQ(a.logicOp, b.logicOp) << what;
    EXPECT_EQ(a.logicOpMode, b.logicOpMode) << what;
    EXPECT_EQ(a.rasterizerDiscard, b.rasterizerDiscard) << what;
    EXPECT_EQ(a.colorMask, b.colorMask) << what;
    EXPECT_EQ(a.framebufferSrgb, b.framebufferSrgb) << what;
    EXPECT_EQ(a.scissorTest, b.scissorTest) << what;
    EXPECT_EQ(a.scissorRect, b.scissorRect) << what;
}

// A value equal to the default would weaken the round trip, since apply could skip that field and
// still match. Keep each one different when defaults change.
PipelineState everyFieldChanged() {
    PipelineState s;
    s.cullFace = true;
    s.frontFace = GL_CW;
    s.cullFaceMode = GL_FRONT;
    s.depthTest = false;
    s.depthFunc = GL_GEQUAL;
    s.depthMask = false;
    s.stencilTest = true;
    // Three different operations, so that arguments passed in the wrong order would show. The
    // alternating color mask and the four distinct scissor numbers serve the same end.
    s.stencilFail = GL_ZERO;
    s.stencilDepthFail = GL_INCR;
    s.stencilPass = GL_REPLACE;
    s.stencilFunc = GL_EQUAL;
    s.stencilRef = 3;
    s.blend = true;
    s.blendSrc = GL_SRC_ALPHA;
    s.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    s.blendEquation = GL_FUNC_REVERSE_SUBTRACT;
    s.alphaToCoverage = true;
    s.logicOp = true;
    s.logicOpMode = GL_XOR;
    s.rasterizerDiscard = true;
    s.colorMask = {true, false, true, false};
    s.framebufferSrgb = false;
    s.scissorTest = true;
    s.scissorRect = {1, 2, 30, 40};
    return s;
}

class PipelineStateTest : public GlTest {};

TEST_F(PipelineStateTest, TheApplicationRecordAndAFullyChangedOneReadBackExactly) {
    const PipelineState application;
    const PipelineState changed = everyFieldChanged();
    // The changed record goes first, so that the application record then has to undo it. Applied
    // to a fresh context, default values could match without apply having set anything.
    changed.apply();
    expectSame(readBack(), changed, "changed");
    application.apply();
    expectSame(readBack(), application, "application");
    application.apply(); // applying twice gives the same state
    expectSame(readBack(), application, "application again");
}

// Turning logicOp on disables GL_DITHER as a side effect that no field records, and turning it off
// does not reverse that. Code that wants dithering after a logic op has to enable it itself.
TEST_F(PipelineStateTest, LogicOpSwitchesDitheringOffForGood) {
    // Set explicitly so that the first expectation does not depend on the state the context
    // arrived in.
    glEnable(GL_DITHER);
    PipelineState state;
    state.apply();
    EXPECT_TRUE(glIsEnabled(GL_DITHER)) << "without a logic op dithering is not touched";
    state.logicOp = true;
    state.apply();
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    state.logicOp = false;
    state.apply();
    EXPECT_FALSE(glIsEnabled(GL_DITHER)) << "dithering is never switched back on";
}

TEST_F(PipelineStateTest, LeavesStateOutsideTheRecordAlone) {
    // Three values unlike OpenGL's usual ones, so that a reset to the defaults would be noticed as
    // well as an overwrite.
    glStencilMask(0x0F);
    glViewport(3, 4, 50, 60);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // Applying two opposite records sends the fields both ways, which catches a side effect that
    // occurs only when a feature is switched on or only when it is switched off.
    everyFieldChanged().apply();
    PipelineState().apply();
    EXPECT_EQ(getInt(GL_STENCIL_WRITEMASK), 0x0F);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{3, 4, 50, 60}));
    // The query can return two values, front and back, so there is room for both, though only the
    // first is compared.
    GLint polygonMode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_LINE);
    // Line mode belongs to the context and no record resets it, so it would outlast this test
    // body.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

} // namespace
} // namespace quorvel
