// The two views drawing the shipped models on a real context: with "cull
// hidden patches" on, every pose gives the same pixels as with it off; with
// the guard, a level-64 setting is drawn capped from its first frame and
// without it at its full count.
#include "app/LevelGuard.hpp"
#include "app/Shell.hpp"
#include "app/Views.hpp"
#include "shaders/ShaderSources.hpp"
#include "support/GlTest.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::GlTest;

constexpr int32_t frameWidth = 480;
constexpr int32_t frameHeight = 360;

// A colour and depth framebuffer of its own, bound while it lives.
class Offscreen {
public:
    Offscreen() {
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(2, renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, frameWidth, frameHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, frameWidth, frameHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    }
    ~Offscreen() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(2, renderbuffers);
        glDeleteFramebuffers(1, &framebuffer);
    }
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
    std::vector<unsigned char> pixels() const {
        std::vector<unsigned char> rgba(static_cast<std::size_t>(frameWidth * frameHeight * 4));
        glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

private:
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {0, 0};
};

class ShippedModelViewsTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        gl.emplace();
        const fs::path models = fs::path(MARROWLIGHT_SOURCE_DIR) / "models";
        for (const char* name : {"01_torus", "02_rounded_cube", "03_icosphere", "04_capsule", "05_pawn"}) {
            for (const auto& file : fs::directory_iterator(models / "triangulated" / name))
                if (file.path().extension() == ".obj") triangles.emplace_back(file.path(), true);
            if (!fs::exists(models / "quads" / name)) continue;
            for (const auto& file : fs::directory_iterator(models / "quads" / name))
                if (file.path().extension() == ".obj") quads.emplace_back(file.path(), false);
        }
        gl->programTriangles.addVertexShader(vertexShaderTess)
            .addTessellationShaders(tessControlTriangles, tessEvalTriangles)
            .addFragmentShader(fragmentShaderPhong)
            .link();
        gl->programQuads.addVertexShader(vertexShaderTess)
            .addTessellationShaders(tessControlQuads, tessEvalQuads)
            .addFragmentShader(fragmentShaderPhong)
            .link();
        gl->programPlain.addVertexShader(vertexShaderPlain).addFragmentShader(fragmentShaderPhong).link();
        glGenQueries(1, &query);
    }
    void TearDown() override {
        if (!gl) return;
        glDeleteQueries(1, &query);
        triangles.clear();
        quads.clear();
        leftCamera.reset();
        rightCamera.reset();
        gl.reset();
    }

    // Cameras framing the selected triangle model from the viewer's start pose,
    // then turned by `yaw` and moved by `offset`.
    void placeCameras(float yaw, glm::vec3 offset) {
        const Model& model = triangles[static_cast<std::size_t>(state.selectedModel)].getModel();
        const float aspect = static_cast<float>(gl->leftViewport.width) / static_cast<float>(gl->leftViewport.height);
        leftCamera.emplace(aspect, model.boundsMin, model.boundsMax, timer, true);
        rightCamera.emplace(aspect, model.boundsMin, model.boundsMax, timer, false);
        for (Camera* camera : {&*leftCamera, &*rightCamera}) {
            applyStartPose(*camera);
            camera->position += offset;
            camera->turn(yaw, 0.0f);
            camera->update();
        }
        rightCamera->position += glm::vec3(0.0f, 1.0f, 1.0f);
        rightCamera->turn(0.3f, -0.1f);
        rightCamera->update();
    }

    // Draws both views into the framebuffer and returns the primitives generated.
    GLuint64 draw(LevelGuard* guard = nullptr) {
        useSkyClearColour();
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        drawViews(*leftCamera, *rightCamera, gl->leftViewport, gl->rightViewport, gl->programs, settings, state,
                  triangles, quads, gl->transformationsBuffer, gl->settingsBuffer, PipelineState{}, gl->sampler,
                  ViewExtras{nullptr, nullptr, guard});
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint64 count = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &count);
        return count;
    }

    struct GlObjects {
        ShaderProgram programTriangles, programQuads, programPlain;
        ViewPrograms programs{programTriangles, programQuads, programPlain};
        Viewport leftViewport{frameWidth, frameHeight, 0.0f, 0.0f, 0.5f, 1.0f};
        Viewport rightViewport{frameWidth, frameHeight, 0.5f, 0.0f, 1.0f, 1.0f};
        Buffer transformationsBuffer{GL_UNIFORM_BUFFER, 268, nullptr, GL_DYNAMIC_STORAGE_BIT};
        Buffer settingsBuffer{GL_UNIFORM_BUFFER, sizeof(TessUniforms), nullptr, GL_DYNAMIC_STORAGE_BIT};
        Sampler sampler{GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true};
        Offscreen target;
    };

    std::optional<GlObjects> gl;
    ModelList triangles, quads;
    TessSettings settings;
    ViewerState state;
    FrameTimer timer;
    std::optional<Camera> leftCamera;
    std::optional<Camera> rightCamera;
    GLuint query = 0;
};

TEST_F(ShippedModelViewsTest, CullingHiddenPatchesChangesNoPixel) {
    ASSERT_TRUE(gl->target.complete());
    ASSERT_EQ(triangles.size(), 5u);
    struct Pose {
        const char* name;
        float yaw;
        glm::vec3 offset;
    };
    const Pose poses[] = {
        {"start pose", 0.0f, glm::vec3(0.0f)},
        {"turned so the model sits near the edge", 0.02f, glm::vec3(0.0f)},
        {"close up", 0.0f, glm::vec3(-2.0f, 0.3f, 2.2f)},
        {"from the other side, higher", 3.14f, glm::vec3(-7.0f, 0.8f, 0.0f)},
    };
    struct Setting {
        const char* name;
        int32_t patchType;
        int32_t level;
        float alpha;
        bool wireframeRight;
    };
    const Setting variants[] = {
        {"triangles, defaults", 0, 1, 0.45f, true},
        {"triangles, level 5, full Phong", 0, 5, 0.0f, false},
        {"quads, level 4", 1, 4, 0.45f, true},
    };
    GLuint64 allUnculled = 0;
    GLuint64 allCulled = 0;
    for (std::size_t model = 0; model < triangles.size(); ++model) {
        state.selectedModel = static_cast<int32_t>(model);
        for (const Setting& variant : variants) {
            for (const Pose& pose : poses) {
                settings = TessSettings{};
                settings.patchType() = variant.patchType;
                ModelEntry* drawn = selectedEntry(viewedList(settings, triangles, quads), state.selectedModel);
                SCOPED_TRACE(drawn->getName() + ", " + variant.name + ", " + pose.name);
                settings.tessLevelOuter() = settings.tessLevelInner() = variant.level;
                settings.alpha() = variant.alpha;
                settings.wireframeRight() = variant.wireframeRight;
                placeCameras(pose.yaw, pose.offset);

                const GLuint64 unculledCount = draw();
                const std::vector<unsigned char> unculled = gl->target.pixels();
                settings.cullHiddenPatches() = true;
                const GLuint64 culledCount = draw();
                const std::vector<unsigned char> culled = gl->target.pixels();
                EXPECT_LE(culledCount, unculledCount);
                allUnculled += unculledCount;
                allCulled += culledCount;
                std::size_t modelPixels = 0;
                for (std::size_t i = 0; i + 3 < culled.size(); i += 4) modelPixels += culled[i + 2] != 255 ? 1 : 0;
                EXPECT_GT(modelPixels, 0u) << "the model is in the picture";
                std::size_t differing = 0;
                for (std::size_t i = 0; i < culled.size(); ++i) differing += culled[i] != unculled[i] ? 1 : 0;
                EXPECT_EQ(differing, 0u);
            }
        }
    }
    // The comparison means something only where patches were discarded.
    EXPECT_LT(allCulled, allUnculled * 7 / 10) << allCulled << " of " << allUnculled;
}

TEST_F(ShippedModelViewsTest, TheGuardDrawsLevel64CappedFromTheFirstFrameAndLetsGoWhenSwitchedOff) {
    state.selectedModel = 4; // the pawn: 288 triangle patches
    ASSERT_EQ(triangles[4].getName().find("pawn") != std::string::npos, true);
    placeCameras(0.0f, glm::vec3(0.0f));
    LevelGuard guard;

    settings.tessLevelOuter() = settings.tessLevelInner() = 64;
    // 576 patches at the start estimate: capped at 9, 121 triangles each.
    EXPECT_EQ(draw(&guard), 576u * 121u);
    EXPECT_EQ(guard.statusText(), "levels capped at 9 to stay interactive");
    EXPECT_EQ(settings.uniforms().tessLevelOuter, 64) << "the panel's value stays";

    // Level 16 (249,408 primitives, over a second at the start estimate) is
    // capped too; switched off, the guard lets the full count through.
    settings.tessLevelOuter() = settings.tessLevelInner() = 16;
    EXPECT_EQ(draw(&guard), 576u * 121u);
    guard.enabled() = false;
    EXPECT_EQ(draw(&guard), 249408u);
    EXPECT_EQ(guard.statusText(), "");
}

} // namespace
} // namespace quorvel
