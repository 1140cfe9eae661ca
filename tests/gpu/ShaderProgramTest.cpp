/*
 * Checks how shader sources are rewritten before compiling, and how long shader and program
 * objects live on a real context. The preamble tests work on plain strings without a context: the
 * version line moves to the front, defines follow it, and a line directive keeps the numbering of
 * the source. The other tests take a program from adding stages, which compiles them at once,
 * through linking to deletion, and ask the driver itself which objects remain. Failures are
 * expected as std::runtime_error, whether the builder or the debug output raises them.
 */
#include "gpu/ShaderProgram.hpp"

#include "support/GlTest.hpp"

#include <optional>
#include <stdexcept>
#include <string>

namespace quorvel {
namespace {

using test::GlTest;

TEST(ShaderPreamble, MovesTheFirstVersionLineInFrontOfDefinesAndLineDirective) {
    struct Case {
        const char* name;
        const char* source;
        const char* preamble;
        const char* body;
    };
    const Case cases[] = {
        {"plain", "#version 440 core\nvoid main(){}", "#version 440 core\n#line 1\n", "\nvoid main(){}"},
        {"text before the directive keeps its place", "// head\n#version 440\nx", "#version 440\n#line 1\n",
         "// head\n\nx"},
        {"first occurrence wins, even in a comment", "// #version 9\n#version 440\nx", "#version 9\n#line 1\n",
         "// \n#version 440\nx"},
        {"no line feed after the directive", "abc #version 440", "#version 440\n#line 1\n", "abc "},
    };
    for (const auto& c : cases) {
        const PreparedSource prepared = prepareShaderSource(c.source, {});
        EXPECT_EQ(prepared.preamble, c.preamble) << c.name;
        EXPECT_EQ(prepared.body, c.body) << c.name;
    }
    const PreparedSource withDefine = prepareShaderSource("#version 440\nx", {{"COUNT", "3"}});
    EXPECT_EQ(withDefine.preamble, "#version 440\n#define COUNT 3\n#line 1\n");
}

TEST(ShaderPreamble, ASourceWithoutVersionIsRejected) {
    // An empty source, a directive cut short, none at all, and one in capitals: the search is
    // exact and case-sensitive.
    for (const char* source : {"", "#versio", "void main() {}", "#VERSION 440\n"}) {
        try {
            prepareShaderSource(source, {});
            ADD_FAILURE() << "accepted: " << source;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "could not find #version in shader");
        }
    }
}

class ShaderProgramTest : public GlTest {};

const char* const vertexSource = "#version 440 core\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
const char* const fragmentSource = "#version 440 core\nout vec4 out_color;\nvoid main() { out_color = vec4(1.0); }\n";

TEST_F(ShaderProgramTest, TheDriverReceivesThePreambleAndTheBody) {
    Shader shader(GL_VERTEX_SHADER);
    shader.setDefines({{"SCALE", "2.0"}});
    shader.compile(vertexSource);
    GLint length = 0;
    glGetShaderiv(shader.getId(), GL_SHADER_SOURCE_LENGTH, &length);
    // The length GL reports includes the terminating zero, which is cut off below so that the
    // strings can be compared.
    std::string seen(static_cast<std::size_t>(length), '\0');
    glGetShaderSource(shader.getId(), length, nullptr, seen.data());
    seen.resize(seen.find('\0'));
    EXPECT_EQ(seen, "#version 440 core\n#define SCALE 2.0\n#line 1\n\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n");
}

TEST_F(ShaderProgramTest, CompileErrorsCarryTheLogWithTheSourcesOwnLineNumbers) {
    // The undefined name stands on line 4 of the source as written. Mesa also
    // reports the compile error through debug output, which raises first; with
    // debug output off the builder's own message carries the log.
    const std::string source = "// a comment before the version\n#version 440 core\nvoid main() {\n  undefinedName = 1;\n}\n";
    struct Case {
        bool debugOutput;
        const char* prefix;
    };
    for (const Case c : {Case{false, "failed to compile shader\n"}, Case{true, "Shader Compiler: error("}}) {
        // The debug callback would otherwise raise the error before the builder could fetch the
        // log.
        if (!c.debugOutput) glDisable(GL_DEBUG_OUTPUT);
        try {
            ShaderProgram program;
            program.addVertexShader(source);
            ADD_FAILURE() << "compiled";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
            EXPECT_NE(text.find("0:4("), std::string::npos) << text;
        }
        // Reached in both cases because the exception is caught above; the next case relies on
        // debug output being on.
        glEnable(GL_DEBUG_OUTPUT);
    }
}

TEST_F(ShaderProgramTest, AMissingVersionMakesNoCompileCall) {
    Shader shader(GL_FRAGMENT_SHADER);
    EXPECT_THROW(shader.compile("void main() {}"), std::runtime_error);
    // Starts at -1 so that the 0 expected below must have come from the driver.
    GLint length = -1;
    glGetShaderiv(shader.getId(), GL_SHADER_SOURCE_LENGTH, &length);
    EXPECT_EQ(length, 0) << "no source was handed to the driver";
}

TEST_F(ShaderProgramTest, LinkLeavesNoShaderObjectsOnSuccessOrFailure) {
    struct Case {
        const char* name;
        const char* vertex;
        bool links;
    };
    // A vertex stage without main compiles but cannot link.
    const Case cases[] = {{"links", vertexSource, true},
                          {"fails", "#version 440 core\nvoid helper() {}\n", false}};
    for (const auto& c : cases) {
        ShaderProgram program;
        program.addVertexShader(c.vertex).addFragmentShader(fragmentSource);
        EXPECT_EQ(program.pendingStages(), 2u);
        // The shader names are taken before linking, since afterwards the program no longer lists
        // them and they could not be checked.
        GLuint attached[4] = {};
        GLsizei count = 0;
        glGetAttachedShaders(program.getId(), 4, &count, attached);
        ASSERT_EQ(count, 2) << c.name;
        if (c.links) {
            program.link();
            EXPECT_TRUE(program.isLinked());
            program.use();
            GLint current = 0;
            glGetIntegerv(GL_CURRENT_PROGRAM, &current);
            EXPECT_EQ(static_cast<GLuint>(current), program.getId());
            // A program in use would only be flagged for deletion when the object goes out of
            // scope.
            glUseProgram(0);
        } else {
            try {
                program.link();
                ADD_FAILURE() << "linked";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()).rfind("Linker error: ", 0), 0u) << error.what();
            }
            // A failed link still has to pass the cleanup checks below, which are shared by both
            // cases.
            EXPECT_FALSE(program.isLinked());
        }
        EXPECT_EQ(program.pendingStages(), 0u) << c.name;
        GLint stillAttached = -1;
        glGetProgramiv(program.getId(), GL_ATTACHED_SHADERS, &stillAttached);
        EXPECT_EQ(stillAttached, 0) << c.name;
        // GL keeps a deleted shader alive while it is attached, so a false answer means it was
        // both detached and deleted.
        for (GLsizei i = 0; i < count; ++i) EXPECT_FALSE(glIsShader(attached[i])) << c.name;
        EXPECT_TRUE(glIsProgram(program.getId()));
    }
}

TEST_F(ShaderProgramTest, DefinitionsReachOnlyStagesAddedAfterThem) {
    ShaderProgram program;
    // The #error stops this stage from compiling if the define reaches it, while the fragment
    // stage below cannot compile without the define. Both directions are covered without drawing
    // anything.
    program.addVertexShader("#version 440 core\n#ifdef COLOR\n#error COLOR must not be seen here\n#endif\n"
                            "void main() { gl_Position = vec4(0.0); }\n");
    program.getDefines()["COLOR"] = "vec4(0.25)";
    program.addFragmentShader("#version 440 core\nout vec4 out_color;\nvoid main() { out_color = COLOR; }\n");
    program.link();
    EXPECT_TRUE(program.isLinked());
}

TEST_F(ShaderProgramTest, AFailingStageIsNotAttachedAndEarlierStagesStay) {
    ShaderProgram program;
    program.addVertexShader(vertexSource);
    // The vertex stage is already attached at this point; the failed one must not be counted or
    // leave an object attached.
    EXPECT_THROW(program.addFragmentShader("#version 440 core\nvoid main() { nonsense }\n"), std::runtime_error);
    GLint attached = 0;
    glGetProgramiv(program.getId(), GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 1);
    EXPECT_EQ(program.pendingStages(), 1u);
}

TEST_F(ShaderProgramTest, MovedFromProgramsDeleteNothing) {
    GLuint name = 0;
    // An optional lets the test destroy the program at a chosen moment with reset() and then ask
    // the driver about its name.
    std::optional<ShaderProgram> keeper(std::in_place);
    const GLuint keeperName = keeper->getId();
    {
        ShaderProgram first;
        name = first.getId();
        ShaderProgram second(std::move(first));
        // Id 0 marks an object that owns nothing; glDeleteProgram ignores 0, so its destructor has
        // no effect.
        EXPECT_EQ(first.getId(), 0u);
        *keeper = std::move(second); // swaps: `second` now owns the keeper's old program
    }
    EXPECT_TRUE(glIsProgram(name));
    // The keeper's old program went with `second` at the end of the block, while the moved one
    // outlived both locals.
    EXPECT_FALSE(glIsProgram(keeperName));
    keeper.reset();
    EXPECT_FALSE(glIsProgram(name));
}

} // namespace
} // namespace quorvel
