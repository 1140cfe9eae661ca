// The two views on a real context: which program and list they use, what they
// upload, and that a selection beyond a list's end never reads past it.
#include "app/Views.hpp"
#include "shaders/ShaderSources.hpp"
#include "gpu/GlName.hpp"
#include "support/GlTest.hpp"

#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::GlTest;
using test::readBufferBytes;

// The fixture builds two triangle models, one quad model, three linked programs and two differing
// cameras, and draw() runs drawViews over them inside a primitive query. The tests then inspect
// what the call leaves behind: camera records, buffer contents, the current program, bindings and
// the primitive count. Each check after draw() therefore depends on GL state staying as the right
// view, drawn second, left it.
class ViewsTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // Shaders, buffers and the query need a live context, so this follows the base setup that
        // provides the window.
        gl.emplace(window());
        // The process id keeps test processes running at the same time out of each other's files.
        folder = fs::temp_directory_path() / ("views-test-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // One triangle and a model of two triangles; one quad.
        std::ofstream(folder / "one.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
        std::ofstream(folder / "two.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n";
        std::ofstream(folder / "quad.obj") << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
        // Order matters: index 0 generates one triangle and index 1 two, so a primitive count
        // reveals which entry was drawn.
        triangles.emplace_back((folder / "one.obj").string(), true);
        triangles.emplace_back((folder / "two.obj").string(), true);
        quads.emplace_back((folder / "quad.obj").string(), false);

        ShaderProgram& programTriangles = gl->programTriangles;
        ShaderProgram& programQuads = gl->programQuads;
        ShaderProgram& programPlain = gl->programPlain;
        // The two tessellated programs share their vertex and fragment stages and differ only in
        // the tessellation pair. Tests tell them apart by program id.
        programTriangles.addVertexShader(vertexShaderTess)
            .addTessellationShaders(tessControlTriangles, tessEvalTriangles)
            .addFragmentShader(fragmentShaderPhong)
            .link();
        programQuads.addVertexShader(vertexShaderTess)
            .addTessellationShaders(tessControlQuads, tessEvalQuads)
            .addFragmentShader(fragmentShaderPhong)
            .link();
        programPlain.addVertexShader(vertexShaderPlain).addFragmentShader(fragmentShaderPhong).link();

        // The cameras differ in position, aspect and rotation, so a record filled from the wrong
        // camera fails the byte comparison. The updates come after these changes so that both
        // cameras take them in.
        leftCamera.position = glm::vec3(1, 2, 3);
        rightCamera.position = glm::vec3(-4, 5, 6);
        rightCamera.setAspect(2.0f);
        rightCamera.rotate(0.3f, 0.1f);
        leftCamera.update();
        rightCamera.update();
    }
    // Models and GL objects are released here, before the fixture's own members are destroyed. If
    // setup never reached the creation of gl, there is nothing to undo.
    void TearDown() override {
        if (!gl) return;
        triangles.clear();
        quads.clear();
        gl.reset();
        std::error_code ignored;
        // The error code overload reports a failed removal without throwing, so leftover files do
        // not fail a test.
        fs::remove_all(folder, ignored);
    }

    // Draws both views and returns how many primitives they generated.
    GLuint64 draw() {
        glBeginQuery(GL_PRIMITIVES_GENERATED, gl->query.id());
        drawViews(leftCamera, rightCamera, gl->leftViewport, gl->rightViewport, gl->programs, settings, state, triangles,
                  quads, gl->transformationsBuffer, gl->settingsBuffer, PipelineState{}, gl->sampler);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint64 count = 0;
        // Asking for GL_QUERY_RESULT waits until the GPU has finished, so the count is final and
        // covers both views.
        glGetQueryObjectui64v(gl->query.id(), GL_QUERY_RESULT, &count);
        return count;
    }

    // The objects that need the context, made once it exists.
    struct GlObjects {
        explicit GlObjects(const Window& w)
            : leftViewport(w, 0.0f, 0.5f, 0.5f, 1.0f), rightViewport(w, 0.5f, 0.5f, 1.0f, 1.0f) {}
        ShaderProgram programTriangles, programQuads, programPlain;
        // Members are initialised in declaration order, so this must stay below the three programs
        // it is built from.
        ViewPrograms programs{programTriangles, programQuads, programPlain};
        Viewport leftViewport;
        Viewport rightViewport;
        // 268 bytes is four 4x4 float matrices (4 * 64 = 256) plus a three-float position (12).
        Buffer transformationsBuffer{GL_UNIFORM_BUFFER, 268, nullptr, GL_DYNAMIC_STORAGE_BIT};
        Buffer settingsBuffer{GL_UNIFORM_BUFFER, sizeof(TessUniforms), nullptr, GL_DYNAMIC_STORAGE_BIT};
        Sampler sampler{GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true};
        GlName<GlKind::Query> query = GlName<GlKind::Query>::create(GL_PRIMITIVES_GENERATED);
    };

    fs::path folder;
    std::optional<GlObjects> gl;
    ModelList triangles, quads;
    TessSettings settings;
    ViewerState state;
    // Both cameras are constructed with this timer, so it has to be declared before them.
    FrameTimer timer;
    Camera leftCamera{1.0f, glm::vec3(-1), glm::vec3(1), timer, true};
    Camera rightCamera{1.0f, glm::vec3(-1), glm::vec3(1), timer, false};
};

// This comparison is exact, with no tolerance for rounding. It works because the expected records
// are copied from the same camera values, not recomputed.
bool sameBytes(const Transformations& a, const Transformations& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(ViewsTest, EachViewUploadsItsOwnCameraWithTheLeftCameraDrivingLevels) {
    draw();
    Transformations expectedLeft;
    // For the left view, its own camera and the other camera are the same one. The right view
    // below keeps its own matrices but takes the left camera's as the other pair.
    expectedLeft.view = expectedLeft.viewOtherCamera = leftCamera.view;
    expectedLeft.projection = expectedLeft.projectionOtherCamera = leftCamera.projection;
    expectedLeft.position = leftCamera.position;
    Transformations expectedRight;
    expectedRight.view = rightCamera.view;
    expectedRight.viewOtherCamera = leftCamera.view;
    expectedRight.projection = rightCamera.projection;
    expectedRight.projectionOtherCamera = leftCamera.projection;
    expectedRight.position = rightCamera.position;
    EXPECT_TRUE(sameBytes(leftCamera.transformations, expectedLeft));
    EXPECT_TRUE(sameBytes(rightCamera.transformations, expectedRight));

    // The right view wrote last: its record is in the buffer at binding 1.
    const auto uploaded = readBufferBytes(gl->transformationsBuffer.getId(), 268);
    EXPECT_EQ(std::memcmp(uploaded.data(), &expectedRight, 268), 0);
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 1, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), gl->transformationsBuffer.getId());
    EXPECT_EQ(settings.uniforms().levelViewportSize,
              glm::vec2(static_cast<float>(gl->leftViewport.width), static_cast<float>(gl->leftViewport.height)))
        << "screen-space levels measure in pixels of the left view";
    const auto block = readBufferBytes(gl->settingsBuffer.getId(), sizeof(TessUniforms));
    EXPECT_EQ(std::memcmp(block.data(), &settings.uniforms(), sizeof(TessUniforms)), 0);
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), gl->settingsBuffer.getId());
    // The right view's viewport and the sampler stay in effect.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The viewports start at 0 and 0.5 of the window horizontally, so x shows which view was set
    // last.
    EXPECT_EQ(viewport[0], gl->rightViewport.x);
    EXPECT_EQ(viewport[2], gl->rightViewport.width);
    // GL_SAMPLER_BINDING is read for the active texture unit, so unit 0 has to be selected first.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_SAMPLER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), gl->sampler.getId());
}

TEST_F(ViewsTest, SettingsChooseTheProgramAndTheList) {
    struct Case {
        bool tessellation;
        int32_t patchType;
        const ShaderProgram* program;
        GLuint64 primitives; // both views, selectedModel 0, fixed levels 1
    };
    const Case cases[] = {
        {false, 0, &gl->programPlain, 2},    // one triangle per view
        {false, 1, &gl->programPlain, 2},    // the triangle list whatever the patch type
        {true, 0, &gl->programTriangles, 2}, // one patch of 3 gives one triangle
        {true, 1, &gl->programQuads, 4},     // one patch of 4 gives two triangles
    };
    for (const Case& c : cases) {
        settings.tessellationShader() = c.tessellation;
        settings.patchType() = c.patchType;
        // The first three cases all expect 2, one triangle in each of two views, so the count
        // alone cannot separate them; the program id below does.
        EXPECT_EQ(draw(), c.primitives) << c.tessellation << " " << c.patchType;
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(static_cast<GLuint>(current), c.program->getId());
    }
}

TEST_F(ViewsTest, WireframeFlagsApplyPerView) {
    settings.wireframeLeft() = true;
    draw();
    GLint mode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL) << "the right view is drawn last and is filled";
    settings.wireframeRight() = true;
    draw();
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_LINE);
    // Polygon mode belongs to the context and outlasts the draw, so it is put back. The EXPECT
    // checks above do not end the test, so this line runs even when they fail.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

TEST_F(ViewsTest, ASelectionBeyondTheListIsClampedAndAnEmptyListDrawsNothing) {
    settings.tessellationShader() = false;
    state.selectedModel = 1;
    EXPECT_EQ(draw(), 4u) << "the second triangle model has two triangles";
    // With two entries the last index is 1, so 7 becomes 1 and gives 2 triangles * 2 views = 4.
    // Likewise -3 becomes 0 and gives 1 * 2 = 2.
    state.selectedModel = 7; // chosen in a longer list
    EXPECT_EQ(draw(), 4u) << "clamped to the last entry";
    state.selectedModel = -3;
    EXPECT_EQ(draw(), 2u) << "clamped to the first entry";
    // The quad list is used only with tessellation on and patch type 1, so both are set before it
    // is emptied. The selection is still -3 here, and an empty list has no entry to clamp to.
    settings.tessellationShader() = true;
    settings.patchType() = 1;
    quads.clear();
    EXPECT_EQ(draw(), 0u);
}

} // namespace
} // namespace quorvel
