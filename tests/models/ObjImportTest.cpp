// The full import on a real context: GPU buffers, materials, textures and
// console output.
#include "model_loading/ObjImport.hpp"

#include "ModelGlSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using test::loadCaptured;
using test::ModelGlTest;
using test::readBufferBytes;
using test::writePng;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Writes small OBJ, MTL and PNG files to a temporary folder, imports them on a live OpenGL context
// and compares the resulting Model with what OpenGL reports about its objects. loadCaptured
// returns the model together with the text the import printed to both output streams, so progress
// and warnings are checked along with the data. Textures sit in a cache keyed by full path, where
// the empty key holds the white texture used in place of absent maps, and materials point into
// that cache. The tests therefore often compare addresses, to prove that an entry is shared and
// not merely equal. This string holds positions but no face, so a test appends its own material
// and face lines.
const char* const triangleCorners = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// Leaves the texture bound to GL_TEXTURE_2D, which callers may rely on for further queries. The
// value describes level 0.
GLint textureLevelParameter(const Texture& texture, GLenum name) {
    glBindTexture(GL_TEXTURE_2D, texture.getId());
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    return value;
}

class ObjImportTest : public ModelGlTest {};

TEST_F(ObjImportTest, AFileWithoutMaterialsGetsOnlyTheDefaultMaterialWithTheWhiteTexture) {
    const auto loaded = loadCaptured(dir.write("plain.obj", std::string(triangleCorners) + "f 1 2 3\n"), true);
    const Model& model = loaded.model;
    // Each stage rewrites its line with a carriage return and ends it with a newline. The second
    // newline belongs to the material stage, which had no steps to print.
    EXPECT_EQ(loaded.out, "\rmesh 1/1\n\n");
    EXPECT_EQ(loaded.err, "loading obj from file...\n");

    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].materialIndex, -1);
    ASSERT_EQ(model.materials.size(), 1u);
    ASSERT_EQ(model.textures.size(), 1u);
    const TextureEntry* white = &model.textures.at("");
    const Material& material = model.materials[0];
    EXPECT_EQ(material.diffuse, glm::vec4(1, 1, 1, 1));
    EXPECT_EQ(material.specular, glm::vec4(0, 0, 0, 1));
    EXPECT_FALSE(material.transparent);
    EXPECT_EQ(material.diffuseMap, white);
    EXPECT_EQ(material.specularMap, white);
    EXPECT_EQ(material.normalMap, white);
    // Index -1 leads to defaultMaterial itself, not to the equal entry in materials[0], hence the
    // comparison of addresses.
    EXPECT_EQ(&model.materialOf(model.meshes[0]), &model.defaultMaterial);
    EXPECT_EQ(model.defaultMaterial.diffuseMap, white);

    // 1x1 linear RGBA8, one level, all bytes 255, no alpha flag.
    EXPECT_FALSE(white->hasAlpha);
    EXPECT_EQ(white->texture.getTarget(), static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(white->texture.getLevels(), 1u);
    EXPECT_EQ(textureLevelParameter(white->texture, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    EXPECT_EQ(textureLevelParameter(white->texture, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(textureLevelParameter(white->texture, GL_TEXTURE_HEIGHT), 1);
    std::array<unsigned char, 4> texel{};
    // Reads the white texture, which the size queries above left bound. One RGBA texel fills the
    // four bytes exactly.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
    EXPECT_EQ(texel, (std::array<unsigned char, 4>{255, 255, 255, 255}));
}

TEST_F(ObjImportTest, TheMaterialBufferIsA32ByteDynamicUniformBuffer) {
    const auto loaded = loadCaptured(dir.write("plain.obj", std::string(triangleCorners) + "f 1 2 3\n"), true);
    const Buffer& buffer = loaded.model.materialBuffer;
    EXPECT_NE(buffer.getId(), 0u);
    EXPECT_EQ(buffer.getTarget(), static_cast<GLenum>(GL_UNIFORM_BUFFER));
    EXPECT_EQ(buffer.getSize(), 32);
    // The storage is immutable in size, and this flag is what lets glBufferSubData change its
    // contents later. Exact equality also rules out any mapping flags.
    EXPECT_EQ(buffer.getFlags(), static_cast<GLbitfield>(GL_DYNAMIC_STORAGE_BIT));
}

// The three corners name the same normal and texture coordinate, which must be repeated in each
// vertex, as the buffer holds complete vertices and not indices.
TEST_F(ObjImportTest, VerticesAreUploadedAsTheyWereBuiltIntoImmutableBuffers) {
    const auto loaded = loadCaptured(dir.write("one.obj", "v 1 2 3\nv 4 2 3\nv 1 5 3\nvn 0 0 1\nvt 0.5 0.25\n"
                                                          "f 1/1/1 2/1/1 3/1/1\n"),
                                     true);
    ASSERT_EQ(loaded.model.meshes.size(), 1u);
    const Buffer& buffer = loaded.model.meshes[0].vertexBuffer;
    EXPECT_EQ(buffer.getTarget(), static_cast<GLenum>(GL_ARRAY_BUFFER));
    // Without GL_DYNAMIC_STORAGE_BIT, glBufferSubData is an error on this buffer, so its data has
    // to arrive through a write mapping.
    EXPECT_EQ(buffer.getFlags(), static_cast<GLbitfield>(GL_MAP_WRITE_BIT));
    EXPECT_EQ(loaded.model.meshes[0].vertexCount(), 3);
    // Three vertices of 32 bytes each. A wrong size ends the test here, before 96 bytes are read
    // back.
    ASSERT_EQ(buffer.getSize(), 96);
    // Starts at the wrong answer, so a query that fails and writes nothing cannot pass.
    GLint mapped = GL_TRUE;
    glBindBuffer(GL_ARRAY_BUFFER, buffer.getId());
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_MAPPED, &mapped);
    EXPECT_EQ(mapped, GL_FALSE) << "written through a mapping that is closed again";
    const std::array<Vertex, 3> expected{{{{1, 2, 3}, {0, 0, 1}, {0.5f, 0.25f}},
                                          {{4, 2, 3}, {0, 0, 1}, {0.5f, 0.25f}},
                                          {{1, 5, 3}, {0, 0, 1}, {0.5f, 0.25f}}}};
    const auto bytes = readBufferBytes(buffer.getId(), 96);
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), 96), 0);
    // The bounds are taken per component: x runs from 1 to 4, y from 2 to 5, and z stays at 3.
    EXPECT_EQ(loaded.model.boundsMin, glm::vec3(1, 2, 3));
    EXPECT_EQ(loaded.model.boundsMax, glm::vec3(4, 5, 3));
}

// 2 MiB divided by 32 bytes is 65,536 vertices, which is not a multiple of 3. A buffer therefore
// stops at 65,535, so that no triangle is split between two draws, and the second one gets the
// remaining 24,465 vertices, or 8,155 faces.
TEST_F(ObjImportTest, ALongRunIsUploadedInBuffersOf2MiBThatHoldItsVerticesInOrder) {
    // 30,000 triangles with one material: 90,000 vertices, one full buffer of
    // 21,845 faces (65,535 vertices) and the rest.
    std::string obj;
    constexpr int faces = 30000;
    // The x coordinate equals the position's zero-based number, so it identifies each vertex after
    // the upload. Values up to 30,001 are exact as floats.
    for (int i = 0; i < faces + 2; ++i) obj += "v " + std::to_string(i) + " " + std::to_string(i % 7) + " 0\n";
    for (int k = 1; k <= faces; ++k)
        obj += "f " + std::to_string(k) + " " + std::to_string(k + 1) + " " + std::to_string(k + 2) + "\n";
    const auto loaded = loadCaptured(dir.write("strip.obj", obj), true);
    const Model& model = loaded.model;
    EXPECT_EQ(loaded.out, "\rmesh 1/1\n\n") << "progress counts shapes, not buffers";
    ASSERT_EQ(model.meshes.size(), 2u);
    EXPECT_EQ(model.meshes[0].vertexCount(), 65535);
    EXPECT_EQ(model.meshes[1].vertexCount(), 3 * faces - 65535);
    std::vector<Vertex> uploaded;
    // Joins the buffers in mesh order, so one check covers both the order inside a buffer and the
    // seam between two.
    for (const Mesh& mesh : model.meshes) {
        EXPECT_EQ(mesh.materialIndex, -1);
        const auto bytes = readBufferBytes(mesh.vertexBuffer.getId(), static_cast<std::size_t>(mesh.vertexBuffer.getSize()));
        const std::size_t first = uploaded.size();
        uploaded.resize(first + bytes.size() / sizeof(Vertex));
        std::memcpy(static_cast<void*>(uploaded.data() + first), bytes.data(), bytes.size());
    }
    ASSERT_EQ(uploaded.size(), static_cast<std::size_t>(3 * faces));
    for (std::size_t k = 0; k < static_cast<std::size_t>(faces); ++k)
        for (std::size_t i = 0; i < 3; ++i)
            ASSERT_EQ(uploaded[3 * k + i].position.x, static_cast<float>(k + i)) << "face " << k + 1 << ", corner " << i;
}

TEST_F(ObjImportTest, TheVertexFormatReadsPositionNormalAndTexCoordFromBindingZero) {
    const auto loaded = loadCaptured(dir.write("plain.obj", std::string(triangleCorners) + "f 1 2 3\n"), true);
    EXPECT_EQ(test::integerState(GL_VERTEX_ARRAY_BINDING), 0) << "the import leaves no vertex array bound";
    // glGetVertexAttrib reads the vertex array that is bound, and the import has just been shown
    // to leave none, so it must be bound by hand.
    loaded.model.vertexArray.bind();
    struct Expected {
        GLuint attribute;
        GLint size;
        GLint offset;
    };
    // The offsets follow from the layout of Vertex: three floats of position end at byte 12, and
    // three of normal end at byte 24.
    for (const Expected& e : {Expected{0, 3, 0}, Expected{1, 3, 12}, Expected{2, 2, 24}}) {
        SCOPED_TRACE("attribute " + std::to_string(e.attribute));
        // Every start value differs from the expected one, so an attribute query that writes
        // nothing makes the test fail.
        GLint enabled = 0, size = 0, type = 0, normalized = 1, integer = 1, offset = -1, binding = -1;
        glGetVertexAttribiv(e.attribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(e.attribute, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(e.attribute, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(e.attribute, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribiv(e.attribute, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
        glGetVertexAttribiv(e.attribute, GL_VERTEX_ATTRIB_RELATIVE_OFFSET, &offset);
        glGetVertexAttribiv(e.attribute, GL_VERTEX_ATTRIB_BINDING, &binding);
        EXPECT_TRUE(enabled);
        EXPECT_EQ(size, e.size);
        EXPECT_EQ(type, GL_FLOAT);
        EXPECT_FALSE(normalized);
        EXPECT_FALSE(integer);
        EXPECT_EQ(offset, e.offset);
        EXPECT_EQ(binding, 0);
    }
    // Attribute 3 stands for anything beyond the three fields: it must stay disabled.
    GLint enabled = 1;
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_FALSE(enabled);
    glBindVertexArray(0);
}

// Five materials over one image with three channels and one with four.
class MaterialImportTest : public ObjImportTest {
protected:
    void SetUp() override {
        // GoogleTest calls only this override, so the base fixture's setup has to be called
        // explicitly.
        ObjImportTest::SetUp();
        // The channel counts decide which images count as having alpha, and the 4 x 4 size gives a
        // mip chain long enough to check.
        writePng(dir.path() / "rgb.png", 4, 4, 3);
        writePng(dir.path() / "rgba.png", 2, 2, 4);
        writePng(dir.path() / "bump.png", 2, 2, 3);
        // The materials separate the rules from each other: black with and without a map, a map
        // without Kd, alpha that comes from the image alone, and alpha that comes from d alone.
        dir.write("five.mtl", "newmtl mappedBlack\nKd 0 0 0\nmap_Kd rgb.png\nmap_bump bump.png\n"
                              "newmtl mappedNoKd\nmap_Kd rgb.png\n"
                              "newmtl alphaImage\nKd 0.5 0.5 0.5\nd 1\nmap_Kd rgba.png\n"
                              "newmtl halfDissolved\nKd 0.2 0.3 0.4\nd 0.5\n"
                              "newmtl black\nKd 0 0 0\n");
        std::string obj = std::string("mtllib five.mtl\n") + triangleCorners;
        // All five runs reuse the same triangle. It is the change of material that splits them
        // into five meshes, though they remain one shape.
        for (const char* name : {"mappedBlack", "mappedNoKd", "alphaImage", "halfDissolved", "black"})
            obj += std::string("usemtl ") + name + "\nf 1 2 3\n";
        loaded = loadCaptured(dir.write("five.obj", obj), true);
    }
    // Builds the cache key for a file in the temporary folder. The keys use forward slashes on
    // every platform, hence generic_string.
    std::string full(const char* name) const { return (dir.path() / name).generic_string(); }
    // Optional because the import can run only after SetUp has written its files. It is filled
    // before any test body starts.
    std::optional<test::LoadedModel> loaded;
};

TEST_F(MaterialImportTest, PrintsOneProgressStepPerMaterial) {
    // The mesh stage says 1/1 although five meshes result, because it counts shapes. Materials are
    // counted one by one, and only the last step is followed by a newline.
    EXPECT_EQ(loaded->out, "\rmesh 1/1\n\rmaterial 1/5\rmaterial 2/5\rmaterial 3/5\rmaterial 4/5\rmaterial 5/5\n");
    EXPECT_EQ(loaded->err, "loading obj from file...\n");
}

TEST_F(MaterialImportTest, MaterialsGetTheirColoursTransparencyAndMaps) {
    const Model& model = loaded->model;
    ASSERT_EQ(model.materials.size(), 5u);
    ASSERT_EQ(model.meshes.size(), 5u);
    // The usemtl lines name the materials in library order, so mesh i must use material i.
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(model.meshes[static_cast<std::size_t>(i)].materialIndex, i);

    struct Expected {
        const char* name;
        glm::vec4 diffuse;
        glm::vec4 specular;
        bool transparent;
        const char* diffuseMap; // key in the cache
    };
    // These strings must outlive the table below, which keeps only pointers to their characters.
    const std::string rgb = full("rgb.png");
    const std::string rgba = full("rgba.png");
    // A map turns a black or absent Kd into white, while alphaImage keeps its 0.5 grey and black
    // without a map stays black. The dissolve value lands in the fourth component of specular: d
    // 0.5 gives 0.5 there, and diffuse keeps 1. Transparency follows from either source, so
    // alphaImage is transparent although its d is 1.
    const std::vector<Expected> expected{
        {"mappedBlack", {1, 1, 1, 1}, {0, 0, 0, 1}, false, rgb.c_str()},
        {"mappedNoKd", {1, 1, 1, 1}, {0, 0, 0, 1}, false, rgb.c_str()},
        {"alphaImage", {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, true, rgba.c_str()},
        {"halfDissolved", {0.2f, 0.3f, 0.4f, 1}, {0, 0, 0, 0.5f}, true, ""},
        {"black", {0, 0, 0, 1}, {0, 0, 0, 1}, false, ""},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const Material& material = model.materials[i];
        EXPECT_EQ(material.diffuse, expected[i].diffuse);
        EXPECT_EQ(material.specular, expected[i].specular);
        EXPECT_EQ(material.transparent, expected[i].transparent);
        // The lookup throws if the key is absent, so this checks both that the image is cached
        // under its full path and that the material points at that very entry.
        EXPECT_EQ(material.diffuseMap, &model.textures.at(expected[i].diffuseMap));
        EXPECT_EQ(material.specularMap, &model.textures.at(""));
    }
    // map_bump ends up as the normal map, and a material without one gets the white texture.
    EXPECT_EQ(model.materials[0].normalMap, &model.textures.at(full("bump.png")));
    EXPECT_EQ(model.materials[1].normalMap, &model.textures.at(""));
}

TEST_F(MaterialImportTest, EachImageIsLoadedOnceWithColourMapsInSrgb) {
    const Model& model = loaded->model;
    // rgb.png is named by two materials; the cache holds it once, next to
    // rgba.png, bump.png and the white texture.
    EXPECT_EQ(model.textures.size(), 4u);
    EXPECT_EQ(model.materials[0].diffuseMap, model.materials[1].diffuseMap);

    const TextureEntry& rgb = model.textures.at(full("rgb.png"));
    const TextureEntry& rgba = model.textures.at(full("rgba.png"));
    const TextureEntry& bump = model.textures.at(full("bump.png"));
    // The flag follows the channels of the file, not the texture format: rgb.png is stored in a
    // format with alpha and still counts as opaque.
    EXPECT_FALSE(rgb.hasAlpha);
    EXPECT_TRUE(rgba.hasAlpha);
    EXPECT_FALSE(bump.hasAlpha);
    // Colour pictures are sRGB encoded and need decoding when sampled. A bump map holds data, not
    // colour, and the same decoding would distort it, so it stays in a linear format.
    EXPECT_EQ(textureLevelParameter(rgb.texture, GL_TEXTURE_INTERNAL_FORMAT), GL_SRGB8_ALPHA8);
    EXPECT_EQ(textureLevelParameter(bump.texture, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    // The levels are 4 x 4, 2 x 2 and 1 x 1.
    EXPECT_EQ(rgb.texture.getLevels(), 3u) << "4x4 with its full mip chain";
}

TEST_F(ObjImportTest, AnImageThatCannotBeLoadedFailsTheImportWithTheLoadersError) {
    struct Case {
        const char* mapName;
        std::string expectedPath;
    };
    // The first name is relative and is resolved against the folder of the model. The second must
    // reach the error text without that folder in front.
    const std::vector<Case> cases{
        {"missing.png", (dir.path() / "missing.png").generic_string()},
        {"C:/textures/wood.png", "C:/textures/wood.png"}, // drive-qualified: used as written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapName);
        dir.write("m.mtl", std::string("newmtl m\nmap_Kd ") + c.mapName + "\n");
        // No usemtl line is written, so the picture is loaded, and its absence reported, even
        // though no face uses the material.
        const std::string path = dir.write("m.obj", std::string("mtllib m.mtl\n") + triangleCorners + "f 1 2 3\n");
        try {
            // With default options a missing picture is an error. Replacing it has to be requested
            // through ImportOptions.
            loadCaptured(path, true);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "could not load image: " + c.expectedPath);
        }
    }
}

TEST_F(ObjImportTest, FacesWithoutAKnownMaterialGetIndexMinusOneAndTheDefaultMaterial) {
    dir.write("known.mtl", "newmtl known\nKd 0.5 0 0\n");
    struct Case {
        const char* name;
        std::string obj;
        std::size_t materials;
        const char* warning;
    };
    // One material is expected in all three cases, for two reasons. Without a library the list
    // holds just the default; with one it holds just "known", and the default is reached through
    // defaultMaterial alone.
    const std::vector<Case> cases{
        {"missing library", std::string("mtllib nosuch.mtl\n") + triangleCorners + "usemtl known\nf 1 2 3\n", 1,
         "nosuch.mtl"},
        {"unknown material", std::string("mtllib known.mtl\n") + triangleCorners + "usemtl other\nf 1 2 3\n", 1,
         "other"},
        {"faces before the first usemtl",
         std::string("mtllib known.mtl\n") + triangleCorners + "f 1 2 3\nusemtl known\nf 1 2 3\n", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = loadCaptured(dir.write("m.obj", c.obj), true);
        const Model& model = loaded.model;
        // A null warning means that the error output is not examined for this case.
        if (c.warning != nullptr) {
            EXPECT_THAT(loaded.err, StartsWith("loading obj from file...\nWarning: "));
            EXPECT_THAT(loaded.err, HasSubstr(c.warning));
        }
        ASSERT_FALSE(model.meshes.empty());
        // In the last case the unassigned face comes first, so mesh 0 is the run without a
        // material and the "known" run follows it.
        EXPECT_EQ(model.meshes[0].materialIndex, -1);
        EXPECT_EQ(model.materials.size(), c.materials);
        const Material& used = model.materialOf(model.meshes[0]);
        EXPECT_EQ(&used, &model.defaultMaterial);
        EXPECT_EQ(used.diffuse, glm::vec4(1, 1, 1, 1));
        EXPECT_EQ(used.specular, glm::vec4(0, 0, 0, 1));
        EXPECT_FALSE(used.transparent);
        const TextureEntry* white = &model.textures.at("");
        EXPECT_EQ(used.diffuseMap, white);
        EXPECT_EQ(used.specularMap, white);
        EXPECT_EQ(used.normalMap, white);
    }
}

TEST_F(ObjImportTest, MalformedFilesFailWithoutLeavingGlErrorsBehind) {
    // The mesh building error arrives after earlier meshes were uploaded; the
    // unwinding releases them and the context stays clean.
    const std::string path = dir.write("bad.obj", std::string(triangleCorners) + "o a\nf 1 2 3\no b\nf 1 2 7\n");
    EXPECT_THROW(loadCaptured(path, true), std::runtime_error);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ObjImportTest, AMovedModelKeepsItsObjectsAndTextureReferences) {
    writePng(dir.path() / "rgb.png", 2, 2, 3);
    dir.write("m.mtl", "newmtl m\nmap_Kd rgb.png\n");
    auto loaded = loadCaptured(dir.write("m.obj", std::string("mtllib m.mtl\n") + triangleCorners + "f 1 2 3\n"), true);
    Model& source = loaded.model;
    // The names are noted before the move, because afterwards the source reports 0 for its vertex
    // array and material buffer.
    const GLuint vertexArray = source.vertexArray.getId();
    const GLuint materialBuffer = source.materialBuffer.getId();
    const GLuint vertexBuffer = source.meshes[0].vertexBuffer.getId();
    // Points into the source's texture cache. It stays usable only if the move hands over the
    // cache's entries in place; copying them would leave the materials pointing at the old ones.
    const TextureEntry* diffuse = source.materials[0].diffuseMap;

    Model moved(std::move(source));
    EXPECT_EQ(moved.vertexArray.getId(), vertexArray);
    EXPECT_EQ(moved.materialBuffer.getId(), materialBuffer);
    EXPECT_EQ(moved.meshes[0].vertexBuffer.getId(), vertexBuffer);
    EXPECT_EQ(moved.materials[0].diffuseMap, diffuse);
    EXPECT_EQ(diffuse, &moved.textures.at((dir.path() / "rgb.png").generic_string()));
    // A name of 0 is what keeps the source from deleting objects that now belong to the new model,
    // since OpenGL ignores deletion of 0.
    EXPECT_EQ(source.vertexArray.getId(), 0u);
    EXPECT_EQ(source.materialBuffer.getId(), 0u);
    EXPECT_TRUE(source.meshes.empty());
    EXPECT_TRUE(source.textures.empty());

    { Model sink(std::move(source)); } // destroying what the source kept releases nothing
    // Asks OpenGL itself, as the stored names would look the same even if the objects behind them
    // had been deleted.
    EXPECT_TRUE(glIsVertexArray(vertexArray));
    EXPECT_TRUE(glIsBuffer(vertexBuffer));
    EXPECT_TRUE(glIsTexture(diffuse->texture.getId()));
}

TEST_F(ObjImportTest, AModelsObjectsAreLabelledWithItsFileNameAndPicturesWithTheirs) {
    // Two runs of faces, two buffers each (the fold's corners disagree on
    // their normals, so the surface bends); one picture found, one replaced.
    writePng(dir.path() / "rgb.png", 2, 2, 3);
    dir.write("m.mtl", "newmtl found\nmap_Kd rgb.png\nnewmtl lost\nmap_Kd missing.png\n");
    // The two triangles share the edge between positions 2 and 3 but give it the normals (0, 0, 1)
    // and (0, 1, 1). That disagreement is what makes the import create bend buffers.
    const std::string path = dir.write("fold.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\n"
                                                   "vn 0 0 1\nvn 0 1 1\n"
                                                   "usemtl found\nf 1//1 2//1 3//1\nusemtl lost\nf 2//2 4//2 3//2\n");
    ImportOptions options;
    // Without this option the missing picture would end the import, and there would be no
    // placeholder to label.
    options.missingTexture = MissingTexture::Placeholder;
    const Model model = loadCaptured(path, true, options).model;

    ASSERT_EQ(model.meshes.size(), 2u);
    for (std::size_t m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(test::objectLabel(GL_BUFFER, model.meshes[m].vertexBuffer.getId()),
                  "fold.obj: vertices " + std::to_string(m));
        // Checked before the label is read, since name 0 is no buffer and has no label.
        ASSERT_NE(model.meshes[m].bendBuffer.getId(), 0u);
        EXPECT_EQ(test::objectLabel(GL_BUFFER, model.meshes[m].bendBuffer.getId()),
                  "fold.obj: bending " + std::to_string(m));
    }
    EXPECT_EQ(test::objectLabel(GL_BUFFER, model.materialBuffer.getId()), "fold.obj: materials");
    EXPECT_EQ(test::objectLabel(GL_VERTEX_ARRAY, model.vertexArray.getId()), "fold.obj: vertex format");
    EXPECT_EQ(test::objectLabel(GL_BUFFER, model.baseMeshEdges().getId()), "fold.obj: base-mesh edges");

    // The cache key is the full path, whereas the label shows the file name alone, or "white" for
    // the empty key.
    const auto textureLabel = [&](const std::string& key) {
        return test::objectLabel(GL_TEXTURE, model.textures.at(key).texture.getId());
    };
    EXPECT_EQ(textureLabel((dir.path() / "rgb.png").generic_string()), "rgb.png");
    EXPECT_EQ(textureLabel((dir.path() / "missing.png").generic_string()), "missing.png: placeholder");
    EXPECT_EQ(textureLabel(""), "white");
}

// VertexArray on its own.
class VertexArrayTest : public ModelGlTest {};

TEST_F(VertexArrayTest, SetAttribFormatPicksTheFormOfTheComponentType) {
    struct Case {
        GLenum type;
        bool integer;
        bool isLong;
    };
    // OpenGL has three ways to declare an attribute: integer types reach the shader unconverted,
    // doubles keep their full precision, and the rest are read as floats. The two flags tell which
    // way was used, and both are false for the last.
    const std::vector<Case> cases{
        {GL_BYTE, true, false},   {GL_UNSIGNED_BYTE, true, false}, {GL_SHORT, true, false},
        {GL_UNSIGNED_SHORT, true, false}, {GL_INT, true, false}, {GL_UNSIGNED_INT, true, false},
        {GL_DOUBLE, false, true}, {GL_FLOAT, false, false},        {GL_HALF_FLOAT, false, false},
    };
    // One object serves all cases, so each call must fully replace the format before it. GL_DOUBLE
    // after GL_UNSIGNED_INT has to clear the integer flag, and GL_FLOAT after that has to clear
    // the long flag.
    VertexArray vertexArray;
    for (const Case& c : cases) {
        SCOPED_TRACE("type 0x" + std::to_string(c.type));
        // Binding 3, attribute 5, two components and offset 8 all differ, so swapped arguments
        // would show in the queries below.
        vertexArray.setAttribFormat(3, 5, c.type, 2, 8);
        EXPECT_EQ(test::integerState(GL_VERTEX_ARRAY_BINDING), 0) << "unbound afterwards";
        vertexArray.bind();
        GLint enabled = 0, size = 0, type = 0, integer = -1, isLong = -1, offset = -1, binding = -1;
        glGetVertexAttribiv(5, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(5, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(5, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(5, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
        glGetVertexAttribiv(5, GL_VERTEX_ATTRIB_ARRAY_LONG, &isLong);
        glGetVertexAttribiv(5, GL_VERTEX_ATTRIB_RELATIVE_OFFSET, &offset);
        glGetVertexAttribiv(5, GL_VERTEX_ATTRIB_BINDING, &binding);
        // Unbinds again, so that the next round's check for 0 tests setAttribFormat and not this
        // loop.
        glBindVertexArray(0);
        EXPECT_TRUE(enabled);
        EXPECT_EQ(size, 2);
        EXPECT_EQ(static_cast<GLenum>(type), c.type);
        EXPECT_EQ(integer != 0, c.integer);
        EXPECT_EQ(isLong != 0, c.isLong);
        EXPECT_EQ(offset, 8);
        EXPECT_EQ(binding, 3);
    }
}

TEST_F(VertexArrayTest, MovesTransferOrSwapTheObject) {
    VertexArray a;
    VertexArray b;
    const GLuint idA = a.getId();
    const GLuint idB = b.getId();
    ASSERT_NE(idA, 0u);
    ASSERT_NE(idA, idB);
    // Assignment swaps the two names, so the array that a held is not lost: b now owns it and
    // releases it when destroyed.
    a = std::move(b);
    EXPECT_EQ(a.getId(), idB);
    EXPECT_EQ(b.getId(), idA);
    {
        // Construction has nothing to swap in, so a is left with 0. That makes c the sole owner of
        // idB, which is released when this scope ends.
        VertexArray c(std::move(a));
        EXPECT_EQ(c.getId(), idB);
        EXPECT_EQ(a.getId(), 0u);
    }
    EXPECT_FALSE(glIsVertexArray(idB)) << "released by the destination";
}

// Level 0 of a 2D texture as RGBA8, bottom row first.
std::vector<unsigned char> texels(const Texture& texture) {
    // With four bytes per texel every row length is a multiple of 4, so OpenGL's default pack
    // alignment adds no padding and the size is exact: 3 x 2 texels need 24 bytes.
    std::vector<unsigned char> out(static_cast<std::size_t>(texture.getWidth() * texture.getHeight()) * 4);
    glBindTexture(GL_TEXTURE_2D, texture.getId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

TEST_F(ObjImportTest, PicturesDecodedBesideOrAheadOfTheParseBecomeTheTexturesLoadTextureMakes) {
    // Three columns, two rows, every texel different, with alpha: a flip, a
    // swapped channel or a lost alpha channel shows.
    const std::string picture = (dir.path() / "p.png").generic_string();
    const unsigned char pixels[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120,
                                    130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 250};
    // The last argument is the row length in bytes, three texels of four channels.
    ASSERT_NE(stbi_write_png(picture.c_str(), 3, 2, 4, pixels, 12), 0);
    int32_t channels = 0;
    // The reference is read back from a texture too, so it has gone through the same upload and
    // format as the textures it is compared with.
    const std::vector<unsigned char> expected = texels(loadTexture(picture, true, true, &channels));
    ASSERT_EQ(channels, 4);

    // The picture is named as both diffuse and specular map, so it must be cached once and shared
    // by the two.
    dir.write("p.mtl", "newmtl m\nmap_Kd p.png\nmap_Ks p.png\n");
    const std::string faces = std::string(triangleCorners) + "usemtl m\nf 1 2 3\n";
    // Here the library is named in the first line, within reach of a reader that looks only at the
    // head. The other file names it after a comment line of 71,680 characters.
    const std::string atTop = dir.write("top.obj", "mtllib p.mtl\n" + faces);
    // Past the head the prefetch reads: decoded by the import itself.
    const std::string below = dir.write("below.obj", std::string(70 * 1024, '#') + "\nmtllib p.mtl\n" + faces);

    // The files are queued in the order in which the last two routes ask for them. The first two
    // routes pass null and so leave the parse to the import.
    ParseAhead ahead({{atTop, true}, {below, true}});
    struct Route {
        const char* name;
        std::string path;
        ParseAhead* ahead;
    };
    for (const Route& route : {Route{"prefetched beside the parse", atTop, nullptr},
                               Route{"decoded by the import", below, nullptr},
                               Route{"decoded with the parse ahead", atTop, &ahead},
                               Route{"decoded with the parse ahead, past the head", below, &ahead}}) {
        SCOPED_TRACE(route.name);
        test::OutputCapture capture;
        const Model model = loadObjModel(route.path, true, {}, route.ahead);
        // Ends the capture before the checks, so that their failure messages go to the normal
        // output.
        capture.finish();
        ASSERT_EQ(model.materials.size(), 1u);
        const TextureEntry* map = model.materials[0].diffuseMap;
        EXPECT_EQ(map, model.materials[0].specularMap);
        EXPECT_EQ(map, &model.textures.at(picture));
        EXPECT_TRUE(map->hasAlpha);
        EXPECT_EQ(map->texture.getInternalFormat(), static_cast<GLenum>(GL_SRGB8_ALPHA8));
        // Level 0 is 3 x 2 and halving with rounding down gives 1 x 1, so the chain has two
        // levels.
        EXPECT_EQ(map->texture.getLevels(), 2u);
        EXPECT_EQ(texels(map->texture), expected);
    }
}

TEST_F(ObjImportTest, APictureHandedOverWithTheParseIsUploadedInsteadOfTheFile) {
    // The file on disk is red; the picture handed over for its path is blue.
    const std::string picture = (dir.path() / "p.png").generic_string();
    const std::string other = (dir.path() / "other.png").generic_string();
    const unsigned char red[] = {255, 0, 0}, blue[] = {0, 0, 255};
    ASSERT_NE(stbi_write_png(picture.c_str(), 1, 1, 3, red, 3), 0);
    ASSERT_NE(stbi_write_png(other.c_str(), 1, 1, 3, blue, 3), 0);
    // The reference is the blue picture loaded the ordinary way, so a match proves both the source
    // of the pixels and their treatment.
    const std::vector<unsigned char> expected = texels(loadTexture(other, true, true));
    dir.write("p.mtl", "newmtl m\nmap_Kd p.png\n");
    const std::string path = dir.write("p.obj", std::string("mtllib p.mtl\n") + triangleCorners + "usemtl m\nf 1 2 3\n");

    ObjParseResult parsed = parseObjQuietly(path, true);
    // Nothing may be added to a parse that failed, so the test stops here if it did.
    ASSERT_TRUE(parsed.parsed);
    // The key is the path of the red file, spelled as the import spells its cache keys, while the
    // pixels come from the blue one.
    parsed.textures.add(picture, decodeImage(other, 16));
    test::OutputCapture capture;
    // The parse result is moved in and must not be used afterwards.
    const Model model = loadObjModel(path, true, {}, std::move(parsed));
    capture.finish();
    ASSERT_EQ(model.materials.size(), 1u);
    // The entry keeps the path named by the material, although its pixels came from elsewhere.
    EXPECT_EQ(model.materials[0].diffuseMap, &model.textures.at(picture));
    EXPECT_EQ(texels(model.materials[0].diffuseMap->texture), expected);
}

} // namespace
} // namespace quorvel
