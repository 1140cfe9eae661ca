// The base mesh on a real context: the edge buffer the import uploads, and
// the overlay's pixels over a surface, depth-tested against it.
#include "model_loading/BaseMeshDraw.hpp"
#include "model_loading/ObjImport.hpp"

#include "gpu/GlName.hpp"
#include "gpu/PipelineState.hpp"
#include "shaders/ShaderSources.hpp"
#include "shaders/Transformations.hpp"

#include "ModelGlSupport.hpp"
#include "support/Pictures.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using test::loadCaptured;
using test::ModelGlTest;
using test::readBufferBytes;

std::vector<glm::vec3> edgeBufferOf(const Model& model) {
    const auto count = static_cast<std::size_t>(model.baseMeshVertexCount());
    std::vector<glm::vec3> lines(count);
    if (count == 0) return lines;
    const std::vector<unsigned char> bytes =
        readBufferBytes(model.baseMeshEdges().getId(), count * sizeof(glm::vec3));
    std::memcpy(lines.data(), bytes.data(), bytes.size());
    return lines;
}

class BaseMeshTest : public ModelGlTest {};

TEST_F(BaseMeshTest, EachQuadGivesItsFourEdgesWithoutDiagonals) {
    // A 3 x 2 grid of quads sharing their corners: 3 x 3 horizontal and
    // 4 x 2 vertical edges.
    std::string obj;
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 3; ++i) obj += "v " + std::to_string(i) + " " + std::to_string(j) + " 0\n";
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) {
            const int a = 1 + j * 4 + i;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 5) + " " +
                   std::to_string(a + 4) + "\n";
        }
    const Model model = loadCaptured(dir.write("grid.obj", obj), false).model;
    EXPECT_FALSE(model.baseMeshEdgesMade()) << "the import leaves the edges until they are first shown";
    ASSERT_NE(model.baseMeshEdges().getId(), 0u);
    EXPECT_TRUE(model.baseMeshEdgesMade());
    EXPECT_EQ(model.baseMeshEdges().getFlags(), static_cast<GLbitfield>(GL_MAP_WRITE_BIT))
        << "immutable, written once through a mapping";
    const std::vector<glm::vec3> lines = edgeBufferOf(model);
    ASSERT_EQ(lines.size(), 2u * 17u);
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        const glm::vec3 d = glm::abs(lines[i + 1] - lines[i]);
        EXPECT_EQ(d.x + d.y, 1.0f) << "edge " << i / 2 << " is not one side of a unit quad";
        EXPECT_TRUE(d.x == 0.0f || d.y == 0.0f) << "edge " << i / 2 << " is a diagonal";
    }
}

TEST_F(BaseMeshTest, ShippedClosedModelsShareEveryEdgeBetweenTwoFaces) {
    // On a closed surface every edge belongs to two faces: a quad model has
    // 4 / 2 = 2 edges per quad, a triangle model 3 / 2 per triangle.
    struct Case {
        const char* file;
        bool triangulate;
        int faces;
    };
    const Case cases[] = {
        {"models/quads/05_pawn/pawn.obj", false, 144},
        {"models/quads/01_torus/torus.obj", false, 96},
        {"models/triangulated/05_pawn/pawn.obj", true, 288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Model model = loadCaptured(std::string(MARROWLIGHT_SOURCE_DIR) + "/" + c.file, c.triangulate).model;
        int vertices = 0;
        for (const Mesh& mesh : model.meshes) vertices += mesh.vertexCount();
        ASSERT_EQ(vertices, c.faces * (c.triangulate ? 3 : 4));
        EXPECT_EQ(model.baseMeshVertexCount(), 2 * (c.triangulate ? c.faces * 3 / 2 : c.faces * 2));
    }
}

TEST_F(BaseMeshTest, AModelWithoutFacesHasNoEdgeBufferAndDrawsNothing) {
    // The import refuses a file without faces; a model given nothing to find
    // edges in stands for one.
    EXPECT_THROW(loadCaptured(dir.write("points.obj", "v 0 0 0\nv 1 0 0\n"), true), std::runtime_error);
    const Model model;
    EXPECT_EQ(model.baseMeshEdges().getId(), 0u);
    EXPECT_EQ(model.baseMeshVertexCount(), 0);
    const BaseMeshDraw overlay;
    EXPECT_NO_THROW(overlay.draw(model));
}

// A 2 x 2 front square at z = 0 and a smaller back square at z = -0.2, seen
// from z = 3 with the viewer's near and far planes: in the middle rows the
// front square's vertical edges land near columns 54 and 202, the back
// square's, hidden behind the front one by 6 % of their distance, near
// columns 93 and 163.
const char* const twoSquares = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                               "v -0.5 -0.5 -0.2\nv 0.5 -0.5 -0.2\nv 0.5 0.5 -0.2\nv -0.5 0.5 -0.2\n"
                               "f 1 2 3 4\nf 5 6 7 8\n";

constexpr int size = 256;
using Image = test::Picture;

Image readImage() { return test::readPixels(0, 0, size, size); }

bool isEdgeColour(const Image& image, int x, int y) {
    const unsigned char* p = image.at(x, y);
    return p[0] > 200 && p[1] < 60 && p[2] > 150;
}

// Edge-coloured pixels in the columns [x - 3, x + 3] of the middle rows.
int edgePixelsNear(const Image& image, int x) {
    int count = 0;
    for (int y = 96; y < 160; ++y)
        for (int column = std::max(x - 3, 0); column <= std::min(x + 3, size - 1); ++column)
            count += isEdgeColour(image, column, y) ? 1 : 0;
    return count;
}

class BaseMeshPixelsTest : public ModelGlTest {
protected:
    void SetUp() override {
        ModelGlTest::SetUp();
        if (HasFatalFailure()) return;
        cameraBuffer = Buffer(GL_UNIFORM_BUFFER, sizeof(Transformations), nullptr, GL_DYNAMIC_STORAGE_BIT);
        lookFrom(glm::vec3(0.0f, 0.0f, 3.0f));
        surfaceProgram.emplace();
        surfaceProgram->addVertexShader(vertexShaderPlain).addFragmentShader(fragmentShaderPhong).link();
        glViewport(0, 0, size, size);
        PipelineState{}.apply();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The viewer's perspective and near and far planes, looking at the origin.
    void lookFrom(glm::vec3 eye) {
        Transformations camera;
        camera.view = glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        camera.projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.01f, 1000.0f);
        camera.position = eye;
        cameraBuffer.subDataUpdate(camera, transformationsBinding);
    }
    void drawSurface(Model& model) {
        surfaceProgram->use();
        TessSettings plain;
        plain.tessellationShader() = false;
        model.draw(plain, Model::allPasses);
    }

    Buffer cameraBuffer;
    std::optional<ShaderProgram> surfaceProgram; // made once the context exists
};

TEST_F(BaseMeshPixelsTest, EdgesOnTheSurfaceShowAndEdgesBehindItStayHidden) {
    // The surface is drawn from the triangle import, the edges come from
    // the quad import of the same file (no diagonals).
    const std::string path = dir.write("squares.obj", twoSquares);
    Model surfaceModel = loadCaptured(path, true).model;
    const Model model = loadCaptured(path, false).model;
    ASSERT_EQ(model.baseMeshVertexCount(), 16);
    const BaseMeshDraw overlay;
    const std::array<int, 2> frontColumns{54, 202};
    const std::array<int, 2> backColumns{93, 163};

    drawSurface(surfaceModel);
    const Image surface = readImage();
    overlay.draw(model);
    const Image withEdges = readImage();
    test::FailurePictures pictures;
    pictures.add("with-edges", withEdges, surface);

    EXPECT_NE(surface.pixels, withEdges.pixels) << "the overlay changes the view's pixels";
    for (int x = 0; x < size; x += 8) EXPECT_EQ(edgePixelsNear(surface, x), 0) << "the surface has the edge colour";
    for (int x : frontColumns)
        EXPECT_GE(edgePixelsNear(withEdges, x), 60) << "front edge at column " << x << " lost in the surface";
    for (int x : backColumns) EXPECT_EQ(edgePixelsNear(withEdges, x), 0) << "back edge at column " << x << " shows";

    // The back square's edges are on screen: only the depth test hid them.
    glClear(GL_DEPTH_BUFFER_BIT);
    overlay.draw(model);
    const Image noDepth = readImage();
    pictures.add("without-depth-test", noDepth, withEdges);
    for (int x : backColumns) EXPECT_GE(edgePixelsNear(noDepth, x), 60) << "column " << x;
}

int edgePixels(const Image& image) {
    int count = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) count += isEdgeColour(image, x, y) ? 1 : 0;
    return count;
}

TEST_F(BaseMeshPixelsTest, EdgesOnASurfaceSeenObliquelyAreNotLost) {
    // Lines and triangles interpolate depth differently; seen obliquely,
    // the square's own edges would lose the depth test along much of their
    // length without the pull towards the camera.
    const std::string path = dir.write("square.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n");
    Model surfaceModel = loadCaptured(path, true).model;
    const Model model = loadCaptured(path, false).model;
    const BaseMeshDraw overlay;
    struct Case {
        glm::vec3 eye;
    };
    // About 18 and 27 degrees above the square's plane.
    const Case cases[] = {{{2.6f, 0.4f, 0.9f}}, {{1.5f, 1.5f, 1.2f}}, {{-0.4f, -2.6f, 0.9f}}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("eye " + std::to_string(c.eye.x) + " " + std::to_string(c.eye.y) + " " + std::to_string(c.eye.z));
        test::FailurePictures pictures("eye" + std::to_string(i + 1));
        lookFrom(c.eye);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        overlay.draw(model);
        const Image edgesAlone = readImage();
        pictures.add("edges-alone", edgesAlone);
        const int alone = edgePixels(edgesAlone);
        ASSERT_GT(alone, 100);

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawSurface(surfaceModel);
        overlay.draw(model);
        const Image overSurface = readImage();
        pictures.add("over-surface", overSurface, edgesAlone);
        EXPECT_GE(edgePixels(overSurface), alone * 98 / 100) << "of " << alone << " edge pixels";
    }
}

TEST_F(BaseMeshPixelsTest, RestoresTheStateItChanges) {
    Model model = loadCaptured(dir.write("squares.obj", twoSquares), false).model;
    const BaseMeshDraw overlay;
    const VertexArray otherArray;
    otherArray.bind();
    surfaceProgram->use();
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glDepthMask(GL_TRUE);
    // The pull reads the edges through a buffer texture on unit 3.
    const auto otherTexture = GlName<GlKind::Texture>::create(GL_TEXTURE_BUFFER);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_BUFFER, otherTexture.id());
    glActiveTexture(GL_TEXTURE1);

    overlay.draw(model, BaseMeshDraw::bulgeFor(true, 0.0f));

    EXPECT_EQ(test::integerState(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    glActiveTexture(GL_TEXTURE3);
    EXPECT_EQ(test::integerState(GL_TEXTURE_BINDING_BUFFER), static_cast<GLint>(otherTexture.id()));
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);

    EXPECT_EQ(test::integerState(GL_CURRENT_PROGRAM), static_cast<GLint>(surfaceProgram->getId()));
    EXPECT_EQ(test::integerState(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(otherArray.getId()));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(test::integerState(GL_DEPTH_FUNC), GL_GREATER);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    glBindVertexArray(0);
    glUseProgram(0);
}

} // namespace
} // namespace quorvel
