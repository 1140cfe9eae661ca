#include "gpu/ShaderProgram.hpp"
#include "shaders/ShaderSources.hpp"
#include "shaders/TessSettings.hpp"
#include "shaders/TessellationStages.hpp"
#include "shaders/Transformations.hpp"

#include "support/GlTest.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using test::GlTest;

// The programs exactly as the application builds them.
ShaderProgram buildTessellation(Surface surface, int32_t patchType) {
    const TessellationStages stages = tessellationStages(surface, static_cast<PatchType>(patchType));
    ShaderProgram program;
    program.addVertexShader(stages.vertex)
        .addTessellationShaders(stages.control, stages.evaluation)
        .addFragmentShader(stages.fragment)
        .link();
    return program;
}
ShaderProgram buildTriangles() { return buildTessellation(Surface::Phong, 0); }
ShaderProgram buildQuads() { return buildTessellation(Surface::Phong, 1); }
ShaderProgram buildTrianglesPN() { return buildTessellation(Surface::PN, 0); }
ShaderProgram buildQuadsPN() { return buildTessellation(Surface::PN, 1); }
ShaderProgram buildPlain() {
    ShaderProgram program;
    program.addVertexShader(vertexShaderPlain).addFragmentShader(fragmentShaderPhong).link();
    return program;
}

struct Member {
    const char* name;
    std::size_t offset; // where the application record puts it
    GLenum type;
};

const Member transformationsMembers[] = {
    {"view", offsetof(Transformations, view), GL_FLOAT_MAT4},
    {"viewOtherCamera", offsetof(Transformations, viewOtherCamera), GL_FLOAT_MAT4},
    {"projection", offsetof(Transformations, projection), GL_FLOAT_MAT4},
    {"projectionOtherCamera", offsetof(Transformations, projectionOtherCamera), GL_FLOAT_MAT4},
    {"position", offsetof(Transformations, position), GL_FLOAT_VEC3},
};

const Member settingsMembers[] = {
    {"tessLevelOuter", offsetof(TessUniforms, tessLevelOuter), GL_INT},
    {"tessLevelInner", offsetof(TessUniforms, tessLevelInner), GL_INT},
    {"alpha", offsetof(TessUniforms, alpha), GL_FLOAT},
    {"levelMode", offsetof(TessUniforms, levelMode), GL_INT},
    {"minTessLvl", offsetof(TessUniforms, minTessLvl), GL_INT},
    {"maxTessLvl", offsetof(TessUniforms, maxTessLvl), GL_INT},
    {"minTessDistance", offsetof(TessUniforms, minTessDistance), GL_FLOAT},
    {"maxTessDistance", offsetof(TessUniforms, maxTessDistance), GL_FLOAT},
    {"levelViewportSize", offsetof(TessUniforms, levelViewportSize), GL_FLOAT_VEC2},
    {"pixelsPerSegment", offsetof(TessUniforms, pixelsPerSegment), GL_FLOAT},
    {"cullPatches", offsetof(TessUniforms, cullPatches), GL_INT},
    {"levelCap", offsetof(TessUniforms, levelCap), GL_FLOAT},
    {"watertight", offsetof(TessUniforms, watertight), GL_INT},
    {"surface", offsetof(TessUniforms, surface), GL_INT},
};

GLint blockParameter(GLuint program, GLuint block, GLenum parameter) {
    GLint value = -1;
    glGetActiveUniformBlockiv(program, block, parameter, &value);
    return value;
}

// Compares the layout the driver gives a uniform block with the application
// record that is uploaded into it: binding point, every member's offset and
// type, column-major matrices with 16-byte columns, and a data size the
// record's bytes cover up to the std140 tail padding.
void expectBlockMatchesRecord(GLuint program, const char* blockName, GLuint binding, const Member* begin,
                              const Member* end, std::size_t recordSize, const std::string& context) {
    SCOPED_TRACE(context + ", block " + blockName);
    const GLuint block = glGetUniformBlockIndex(program, blockName);
    ASSERT_NE(block, GL_INVALID_INDEX);
    EXPECT_EQ(blockParameter(program, block, GL_UNIFORM_BLOCK_BINDING), static_cast<GLint>(binding));
    const GLint dataSize = blockParameter(program, block, GL_UNIFORM_BLOCK_DATA_SIZE);
    EXPECT_GE(dataSize, static_cast<GLint>(recordSize));
    EXPECT_LT(dataSize, static_cast<GLint>(recordSize + 16)) << "more than std140 tail padding";
    EXPECT_EQ(blockParameter(program, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS), static_cast<GLint>(end - begin));

    for (const Member* member = begin; member != end; ++member) {
        SCOPED_TRACE(member->name);
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(program, 1, &member->name, &index);
        ASSERT_NE(index, GL_INVALID_INDEX);
        GLint offset = -1, type = 0, owner = -1, rowMajor = -1, matrixStride = -1;
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_TYPE, &type);
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &owner);
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_IS_ROW_MAJOR, &rowMajor);
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_MATRIX_STRIDE, &matrixStride);
        EXPECT_EQ(offset, static_cast<GLint>(member->offset));
        EXPECT_EQ(static_cast<GLenum>(type), member->type);
        EXPECT_EQ(owner, static_cast<GLint>(block));
        if (member->type == GL_FLOAT_MAT4) {
            EXPECT_EQ(rowMajor, 0);
            EXPECT_EQ(matrixStride, 16);
        }
    }
}

class ShaderInterfaceTest : public GlTest {};

TEST_F(ShaderInterfaceTest, EveryProgramLinksAndItsBlocksMatchTheApplicationRecords) {
    struct Case {
        const char* name;
        ShaderProgram (*build)();
        bool tessellation;
    };
    const Case cases[] = {
        {"programTriangles", buildTriangles, true},
        {"programQuads", buildQuads, true},
        {"PN triangles", buildTrianglesPN, true},
        {"PN quads", buildQuadsPN, true},
        {"programPlain", buildPlain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderProgram program = c.build();
        ASSERT_TRUE(program.isLinked());
        const GLuint id = program.getId();

        expectBlockMatchesRecord(id, "transformations", transformationsBinding, std::begin(transformationsMembers),
                                 std::end(transformationsMembers), sizeof(Transformations), c.name);
        if (c.tessellation) {
            expectBlockMatchesRecord(id, "TessShaderSettings", tessSettingsBinding, std::begin(settingsMembers),
                                     std::end(settingsMembers), sizeof(TessUniforms), c.name);
        } else {
            EXPECT_EQ(glGetUniformBlockIndex(id, "TessShaderSettings"), GL_INVALID_INDEX);
        }
        GLint blocks = -1;
        glGetProgramiv(id, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        EXPECT_EQ(blocks, c.tessellation ? 2 : 1) << "no other block, in particular none at the material's binding 0";

        // Vertex inputs and the fragment output at the locations the model draw uses.
        EXPECT_EQ(glGetAttribLocation(id, "in_position"), 0);
        EXPECT_EQ(glGetAttribLocation(id, "in_normal"), 1);
        EXPECT_EQ(glGetAttribLocation(id, "in_texCoor"), 2);
        EXPECT_EQ(glGetFragDataLocation(id, "out_color"), 0);

        // The diffuse texture is read from unit 0; specColor keeps its initial white.
        const GLint diffuse = glGetUniformLocation(id, "diffuseMap");
        ASSERT_NE(diffuse, -1);
        GLint unit = -1;
        glGetUniformiv(id, diffuse, &unit);
        EXPECT_EQ(unit, 0);
        const GLint specColor = glGetUniformLocation(id, "specColor");
        ASSERT_NE(specColor, -1);
        GLfloat colour[3] = {0.0f, 0.0f, 0.0f};
        glGetUniformfv(id, specColor, colour);
        EXPECT_EQ(colour[0], 1.0f);
        EXPECT_EQ(colour[1], 1.0f);
        EXPECT_EQ(colour[2], 1.0f);
        // "colour by level" is a plain uniform a view sets on its program, off at first.
        const GLint colourByLevel = glGetUniformLocation(id, "colourByLevel");
        ASSERT_NE(colourByLevel, -1);
        GLint on = -1;
        glGetUniformiv(id, colourByLevel, &on);
        EXPECT_EQ(on, 0);
    }
}

} // namespace
} // namespace quorvel
