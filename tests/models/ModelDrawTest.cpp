// Model::draw on a real context: what is drawn, how, and the state it leaves.
#include "model_loading/ObjImport.hpp"

#include "gpu/GlName.hpp"
#include "gpu/ShaderProgram.hpp"

#include "ModelGlSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace quorvel {
namespace {

using test::loadCaptured;
using test::ModelGlTest;
using test::readBufferBytes;
using test::writePng;

// Pipeline statistics queries (GL_ARB_pipeline_statistics_query).
constexpr GLenum verticesSubmitted = 0x82EE;
constexpr GLenum primitivesSubmitted = 0x82EF;
constexpr GLenum tessControlPatches = 0x82F1;

struct DrawCounts {
    GLuint64 vertices = 0;
    GLuint64 primitives = 0; // triangles, or patches
    GLuint64 patches = 0;    // patches that reached the control stage
};

// Runs the draw inside three queries at once, which GL allows because each has a different target.
// The order of the targets array is the order of the DrawCounts fields, so results[0] becomes
// vertices, results[1] primitives and results[2] patches; reordering one means reordering the
// other.
template <typename Draw>
DrawCounts countDraws(Draw&& draw) {
    const GLenum targets[3] = {verticesSubmitted, primitivesSubmitted, tessControlPatches};
    GlName<GlKind::Query> queries[3];
    for (int i = 0; i < 3; ++i) {
        queries[i] = GlName<GlKind::Query>::create(targets[i]);
        glBeginQuery(targets[i], queries[i].id());
    }
    draw();
    for (GLenum target : targets) glEndQuery(target);
    GLuint64 results[3] = {};
    // Asking for GL_QUERY_RESULT waits until the GPU has finished the counted commands, so no
    // glFinish is needed before it.
    for (int i = 0; i < 3; ++i) glGetQueryObjectui64v(queries[i].id(), GL_QUERY_RESULT, &results[i]);
    return {results[0], results[1], results[2]};
}

// The normal and texture coordinate are multiplied by zero: the shader mentions all three inputs,
// yet the position passes through unchanged.
const char* const vertexSource = R"(#version 440 core
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_texCoor;
void main() { gl_Position = vec4(in_position + 0.0 * in_normal + vec3(0.0 * in_texCoor, 0.0), 1.0); }
)";
// Emits one control point per patch and reads just gl_in[0], so the same program accepts patches
// of 3 and of 4 vertices. The levels of 1 ask for no subdivision.
const char* const controlSource = R"(#version 440 core
layout(vertices = 1) out;
void main() {
    gl_TessLevelOuter[0] = 1.0; gl_TessLevelOuter[1] = 1.0; gl_TessLevelOuter[2] = 1.0; gl_TessLevelOuter[3] = 1.0;
    gl_TessLevelInner[0] = 1.0; gl_TessLevelInner[1] = 1.0;
    gl_out[gl_InvocationID].gl_Position = gl_in[0].gl_Position;
}
)";
// Puts every generated vertex on the single control point. The triangles collapse to nothing,
// which does not matter here: the counts are taken from what enters the pipeline, not from pixels.
const char* const evaluationSource = R"(#version 440 core
layout(triangles) in;
void main() { gl_Position = gl_in[0].gl_Position; }
)";
const char* const fragmentSource = R"(#version 440 core
layout(binding = 0) uniform sampler2D diffuseMap;
out vec4 out_color;
void main() { out_color = texture(diffuseMap, vec2(0.5)); }
)";

// A flat grid of `faces` triangles or quads, every face distinct.
std::string gridObj(int faces, int corners) {
    // Twenty faces to a row, each 0.9 wide on a grid of 1, so neighbours share no position. Face
    // 45 has x = 5 and y = 2 and starts with the vertices "5 2 0", "5.9 2 0" and "5.9 2.9 0".
    std::string obj;
    for (int i = 0; i < faces; ++i) {
        const std::string x = std::to_string(i % 20), y = std::to_string(i / 20);
        obj += "v " + x + " " + y + " 0\nv " + x + ".9 " + y + " 0\nv " + x + ".9 " + y + ".9 0\n";
        if (corners == 4) obj += "v " + x + " " + y + ".9 0\n";
    }
    for (int i = 0; i < faces; ++i) {
        // OBJ indices start at 1 and each face owns its own run of vertices: face 2 of a triangle
        // grid has first = 2 * 3 + 1 = 7 and becomes "f 7 8 9".
        const int first = i * corners + 1;
        obj += "f";
        for (int c = 0; c < corners; ++c) obj += " " + std::to_string(first + c);
        obj += "\n";
    }
    return obj;
}

// Holds one program without and one with tessellation stages. The tests bind the one that suits
// the draw before calling Model::draw, because patches need the tessellated program and triangles
// the plain one.
class ModelDrawTest : public ModelGlTest {
protected:
    void SetUp() override {
        ModelGlTest::SetUp();
        // Programs are made here: the context exists only from SetUp on.
        plainProgram.emplace();
        plainProgram->addVertexShader(vertexSource).addFragmentShader(fragmentSource).link();
        tessellatedProgram.emplace();
        tessellatedProgram->addVertexShader(vertexSource)
            .addTessellationShaders(controlSource, evaluationSource)
            .addFragmentShader(fragmentSource)
            .link();
    }
    // The patch type comes in as a number so that case tables can list it; the first test expects
    // 0 to give patches of 3 vertices and 1 patches of 4.
    static TessSettings settings(bool tessellation, int32_t patchType) {
        TessSettings s;
        s.tessellationShader() = tessellation;
        s.patchType() = static_cast<PatchType>(patchType);
        return s;
    }
    const ShaderProgram& plain() const { return *plainProgram; }
    const ShaderProgram& tessellated() const { return *tessellatedProgram; }
    std::optional<ShaderProgram> plainProgram;
    std::optional<ShaderProgram> tessellatedProgram;
};

// Both models are sized to submit the same 600 vertices, 200 * 3 and 150 * 4, so a wrong primitive
// mode or patch size shows up in the primitive count instead.
TEST_F(ModelDrawTest, Draws600VerticesAsTrianglesOrPatchesOfThreeOrFour) {
    auto triangles = loadCaptured(dir.write("tri.obj", gridObj(200, 3)), true);
    // Imported without triangulation, so the faces keep their four corners; triangulated, they
    // would submit 900 vertices.
    auto quads = loadCaptured(dir.write("quad.obj", gridObj(150, 4)), false);
    // A patch size that no draw here sets. Finding 7 afterwards proves that a triangle draw left
    // GL_PATCH_VERTICES alone.
    constexpr GLint untouched = 7;
    struct Case {
        const char* name;
        Model* model;
        bool tessellation;
        int32_t patchType;
        GLuint64 primitives;
        GLuint64 patches;
        GLint patchVertices; // GL_PATCH_VERTICES afterwards
    };
    const std::vector<Case> cases{
        {"triangles", &triangles.model, false, 0, 200, 0, untouched},
        {"triangles ignore the patch type", &triangles.model, false, 1, 200, 0, untouched},
        {"patches of 3", &triangles.model, true, 0, 200, 200, 3},
        {"patches of 4", &quads.model, true, 1, 150, 150, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (c.tessellation ? tessellated() : plain()).use();
        // Context state outlives a case, so the marker is set again each time; otherwise a value
        // from an earlier patch draw could pass for this one's.
        glPatchParameteri(GL_PATCH_VERTICES, untouched);
        const TessSettings s = settings(c.tessellation, c.patchType);
        const DrawCounts counts = countDraws([&] { c.model->draw(s, Model::allPasses); });
        EXPECT_EQ(counts.vertices, 600u);
        EXPECT_EQ(counts.primitives, c.primitives);
        EXPECT_EQ(counts.patches, c.patches);
        EXPECT_EQ(test::integerState(GL_PATCH_VERTICES), c.patchVertices);
    }
}

// The file switches solid, glass, solid, and the import makes a mesh for each run instead of
// merging the two solid ones. The glass is transparent through its "d 0.5".
TEST_F(ModelDrawTest, ThePassMaskSelectsOpaqueAndTransparentMeshes) {
    dir.write("m.mtl", "newmtl solid\nKd 1 0 0\nnewmtl glass\nd 0.5\n");
    std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    obj += "usemtl solid\nf 1 2 3\nf 1 2 3\nusemtl glass\nf 1 2 3\nusemtl solid\nf 1 2 3\nf 1 2 3\nf 1 2 3\n";
    auto loaded = loadCaptured(dir.write("m.obj", obj), true);
    Model& model = loaded.model;
    ASSERT_EQ(model.meshes.size(), 3u); // 6 opaque, 3 transparent, 9 opaque vertices

    struct Case {
        uint32_t mask;
        GLuint64 vertices;
    };
    plain().use();
    // Bit 0 selects opaque meshes (6 + 9 = 15 vertices) and bit 1 transparent ones (3). Mask 3
    // adds up to 18, and bits above these are ignored: all bits set still gives 18, while 4 alone
    // draws nothing.
    for (const Case& c : {Case{0, 0}, Case{1, 15}, Case{2, 3}, Case{3, 18}, Case{0xFFFFFFFFu, 18}, Case{4, 0}}) {
        SCOPED_TRACE("mask " + std::to_string(c.mask));
        // Unbound first, so that the binding checked below can come from this draw alone and not
        // from the previous mask's.
        glBindVertexArray(0);
        const DrawCounts counts = countDraws([&] { model.draw(settings(false, 0), c.mask); });
        EXPECT_EQ(counts.vertices, c.vertices);
        EXPECT_EQ(static_cast<GLuint>(test::integerState(GL_VERTEX_ARRAY_BINDING)), model.vertexArray.getId())
            << "the vertex array is bound even when nothing is drawn";
    }
}

// Two meshes with different materials are drawn in file order, and the state left behind must be
// that of the second. The first material differs in its values and has no maps, so leftovers from
// it would be noticed.
TEST_F(ModelDrawTest, LeavesTheLastMaterialAndMeshBound) {
    writePng(dir.path() / "d.png", 2, 2, 3);
    writePng(dir.path() / "s.png", 2, 2, 3);
    writePng(dir.path() / "n.png", 2, 2, 3);
    dir.write("m.mtl", "newmtl first\nKd 0.9 0.9 0.9\n"
                       "newmtl last\nKd 0.1 0.2 0.3\nNs 5\nKs 0.4 0.5 0.6\nd 0.75\n"
                       "map_Kd d.png\nmap_Ks s.png\nmap_bump n.png\n");
    auto loaded = loadCaptured(dir.write("m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                                  "usemtl first\nf 1 2 3\nusemtl last\nf 1 2 3\n"),
                               true);
    Model& model = loaded.model;
    ASSERT_EQ(model.meshes.size(), 2u);
    plain().use();
    model.draw(settings(false, 0), Model::allPasses);

    // Must be checked before boundTexture2D is called, since that helper changes the active unit
    // itself.
    EXPECT_EQ(test::integerState(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(test::uniformBufferAt(0), model.materialBuffer.getId());
    // Shows how the block is packed: Kd with Ns in the fourth component, then Ks with d in the
    // fourth. The buffer is compared byte for byte, so the order of the components matters.
    const MaterialBlock expected{{0.1f, 0.2f, 0.3f, 5.0f}, {0.4f, 0.5f, 0.6f, 0.75f}};
    const auto bytes = readBufferBytes(model.materialBuffer.getId(), sizeof(MaterialBlock));
    EXPECT_EQ(std::memcmp(bytes.data(), &expected, sizeof expected), 0);

    const auto id = [&](const char* name) {
        // The model keeps its textures under the image's full path with forward slashes, hence
        // generic_string.
        return model.textures.at((dir.path() / name).generic_string()).texture.getId();
    };
    EXPECT_EQ(test::boundTexture2D(0), id("d.png"));
    EXPECT_EQ(test::boundTexture2D(1), id("s.png"));
    EXPECT_EQ(test::boundTexture2D(2), id("n.png"));

    GLint buffer = 0, stride = 0;
    GLint64 offset = -1;
    // These queries read the vertex array that is currently bound, so they rely on the draw having
    // left the model's own one bound. The offset starts at -1 so that a 0 is known to have been
    // written by GL.
    glGetIntegeri_v(GL_VERTEX_BINDING_BUFFER, 0, &buffer);
    glGetIntegeri_v(GL_VERTEX_BINDING_STRIDE, 0, &stride);
    glGetInteger64i_v(GL_VERTEX_BINDING_OFFSET, 0, &offset);
    EXPECT_EQ(static_cast<GLuint>(buffer), model.meshes[1].vertexBuffer.getId());
    // One vertex is 32 bytes: three floats of position, three of normal and two of texture
    // coordinate.
    EXPECT_EQ(stride, 32);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(static_cast<GLuint>(test::integerState(GL_VERTEX_ARRAY_BINDING)), model.vertexArray.getId());
}

// Three ways for a mesh to end up with no material. In the last one a mesh with a known material
// is drawn first, so the default has to replace values already in the buffer.
TEST_F(ModelDrawTest, MeshesWithoutAMaterialAreDrawnWithTheWhiteDefault) {
    dir.write("known.mtl", "newmtl known\nKd 0.5 0 0\nNs 3\n");
    const std::vector<std::pair<const char*, std::string>> cases{
        {"no mtllib", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"missing library", "mtllib nosuch.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"unknown material last", "mtllib known.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                  "usemtl known\nf 1 2 3\nusemtl other\nf 1 2 3\n"},
    };
    // White diffuse and no specular; the final 1 is the opacity, which is why the opaque pass
    // below draws these meshes.
    const MaterialBlock white{{1, 1, 1, 1}, {0, 0, 0, 1}};
    plain().use();
    for (const auto& [name, obj] : cases) {
        SCOPED_TRACE(name);
        auto loaded = loadCaptured(dir.write("m.obj", obj), true);
        Model& model = loaded.model;
        ASSERT_EQ(model.meshes.back().materialIndex, -1);
        const DrawCounts counts = countDraws([&] { model.draw(settings(false, 0), Model::opaquePass); });
        // One triangle per mesh: 3 vertices in the first two cases, 6 in the last.
        EXPECT_EQ(counts.vertices, model.meshes.size() * 3);
        const auto bytes = readBufferBytes(model.materialBuffer.getId(), sizeof(MaterialBlock));
        EXPECT_EQ(std::memcmp(bytes.data(), &white, sizeof white), 0);
        const GLuint whiteTexture = model.textures.at("").texture.getId();
        for (GLuint unit = 0; unit < 3; ++unit) EXPECT_EQ(test::boundTexture2D(unit), whiteTexture) << unit;
    }
}

// The index is altered after the import, so it is the draw itself that has to check it against the
// number of materials. The file's own material is not white, which tells the default apart from
// it.
TEST_F(ModelDrawTest, AMaterialIndexPastTheMaterialsUsesTheDefaultMaterial) {
    dir.write("m.mtl", "newmtl only\nKd 0.5 0 0\n");
    auto loaded = loadCaptured(dir.write("m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl only\nf 1 2 3\n"),
                               true);
    Model& model = loaded.model;
    model.meshes[0].materialIndex = 7; // names no material
    plain().use();
    const DrawCounts counts = countDraws([&] { model.draw(settings(false, 0), Model::opaquePass); });
    EXPECT_EQ(counts.vertices, 3u);
    const MaterialBlock white{{1, 1, 1, 1}, {0, 0, 0, 1}};
    const auto bytes = readBufferBytes(model.materialBuffer.getId(), sizeof(MaterialBlock));
    EXPECT_EQ(std::memcmp(bytes.data(), &white, sizeof white), 0);
    const GLuint whiteTexture = model.textures.at("").texture.getId();
    for (GLuint unit = 0; unit < 3; ++unit) EXPECT_EQ(test::boundTexture2D(unit), whiteTexture) << unit;
}

// The draw uploads a material block for a mesh it selects, and the buffer refuses data that does
// not match its size exactly. The 16 bytes given here are too few for a block of eight floats.
TEST_F(ModelDrawTest, AMaterialBufferOfTheWrongSizeFailsTheDrawOfTheFirstSelectedMesh) {
    auto loaded = loadCaptured(dir.write("m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), true);
    Model& model = loaded.model;
    model.materialBuffer = Buffer(GL_UNIFORM_BUFFER, 16, nullptr, GL_DYNAMIC_STORAGE_BIT);
    plain().use();
    // Mask 0 selects no mesh, so nothing is uploaded and the wrong size goes unnoticed.
    EXPECT_NO_THROW(model.draw(settings(false, 0), 0));
    try {
        model.draw(settings(false, 0), Model::allPasses);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Buffer::subDataUpdate data size is not the same as buffer size");
    }
}

} // namespace
} // namespace quorvel
