/*
 * Exercises Buffer against a live OpenGL context, reading state and bytes back from the driver
 * instead of relying on the object's own fields. The first tests cover creation and subDataUpdate,
 * which rewrites the whole buffer and attaches it to an indexed uniform binding point. The next
 * ones cover what the update refuses and what it accepts, then ownership across moves. The last
 * one draws, to show that the GPU sees each update in order.
 */
#include "gpu/Buffer.hpp"

#include "gpu/GlName.hpp"

#include "support/GlTest.hpp"

#include <array>
#include <cstring>
#include <optional>

namespace quorvel {
namespace {

using test::GlTest;
using test::readBufferBytes;

GLint boundUniformBuffer() {
    GLint v = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &v);
    return v;
}
// OpenGL keeps one binding per index besides the generic GL_UNIFORM_BUFFER binding read by
// boundUniformBuffer, so attachment to a point needs this indexed query.
GLint uniformBindingPoint(GLuint index) {
    GLint v = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, index, &v);
    return v;
}

class BufferTest : public GlTest {};

TEST_F(BufferTest, ConstructionStoresImmutableStorageWithTheInitialData) {
    const std::array<float, 4> data{1.0f, 2.0f, 3.0f, 4.0f};
    Buffer buffer(GL_ARRAY_BUFFER, 16, data.data(), 0);
    EXPECT_NE(buffer.getId(), 0u);
    // flags starts at -1 because the expected value is 0: a query that wrote nothing would
    // otherwise pass.
    GLint bound = 0, immutable = 0, flags = -1, size = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), buffer.getId()) << "the buffer stays bound after creation";
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_IMMUTABLE_STORAGE, &immutable);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_STORAGE_FLAGS, &flags);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_TRUE(immutable);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(size, 16);
    const auto bytes = readBufferBytes(buffer.getId(), 16);
    EXPECT_EQ(std::memcmp(bytes.data(), data.data(), 16), 0);
}

TEST_F(BufferTest, SubDataUpdateRewritesTheBufferAndAttachesTheBindingPoint) {
    struct Record {
        float a[4];
        int32_t b[4];
    };
    // The storage is immutable in size, and GL_DYNAMIC_STORAGE_BIT is what still permits rewriting
    // its contents. Record takes 32 bytes, two groups of four 4-byte values, and the update must
    // match that size exactly.
    Buffer buffer(GL_UNIFORM_BUFFER, sizeof(Record), nullptr, GL_DYNAMIC_STORAGE_BIT);
    Record record{{0.5f, 1.5f, 2.5f, 3.5f}, {7, 8, 9, -1}};
    buffer.subDataUpdate(record, 2);
    EXPECT_EQ(static_cast<GLuint>(uniformBindingPoint(2)), buffer.getId());
    auto bytes = readBufferBytes(buffer.getId(), sizeof(Record));
    EXPECT_EQ(std::memcmp(bytes.data(), &record, sizeof(Record)), 0);

    // Changing only the last four bytes shows that the second update reaches the end of the
    // record, and the new index shows that the binding point is chosen per call.
    record.b[3] = 42;
    buffer.subDataUpdate(record, 5);
    bytes = readBufferBytes(buffer.getId(), sizeof(Record));
    EXPECT_EQ(std::memcmp(bytes.data(), &record, sizeof(Record)), 0);
    EXPECT_EQ(static_cast<GLuint>(uniformBindingPoint(5)), buffer.getId());
}

TEST_F(BufferTest, FailedChecksRaiseTheirMessageAndTouchNothing) {
    const std::array<uint8_t, 32> original{1, 2, 3};
    Buffer uniform(GL_UNIFORM_BUFFER, 32, original.data(), GL_DYNAMIC_STORAGE_BIT);
    Buffer vertices(GL_ARRAY_BUFFER, 32, original.data(), 0);
    Buffer other(GL_UNIFORM_BUFFER, 16, nullptr, GL_DYNAMIC_STORAGE_BIT);
    // Creating a buffer leaves it bound, so the sentinel is bound after all three exist. With it
    // on both the generic binding and point 3, a refused update that had bound its own buffer
    // first would show up below.
    glBindBuffer(GL_UNIFORM_BUFFER, other.getId());
    glBindBufferBase(GL_UNIFORM_BUFFER, 3, other.getId());
    glBindBuffer(GL_UNIFORM_BUFFER, other.getId());

    struct Case {
        const char* name;
        Buffer* buffer;
        std::size_t size;
        const char* message;
    };
    const char* sizeMessage = "Buffer::subDataUpdate data size is not the same as buffer size";
    const char* flagMessage = "Buffer::subDataUpdate requires a UNIFORM buffer";
    // The size must equal the buffer's 32 bytes, so 31, 33 and 0 all fail. The last row breaks
    // both rules at once, 16 bytes into a buffer without the dynamic flag, and pins the order:
    // size is checked before the flag.
    const Case cases[] = {
        {"one byte short", &uniform, 31, sizeMessage},
        {"one byte long", &uniform, 33, sizeMessage},
        {"empty", &uniform, 0, sizeMessage},
        {"vertex buffer, right size", &vertices, 32, flagMessage},
        {"vertex buffer, wrong size: size wins", &vertices, 16, sizeMessage},
    };
    // Longer than the largest size passed, 33, so the pointer covers every case. It starts with 9
    // while the buffers start with 1, which lets the first byte read back tell whether anything
    // was written.
    const std::array<uint8_t, 64> record{9, 9, 9, 9};
    for (const auto& c : cases) {
        try {
            c.buffer->subDataUpdate(record.data(), c.size, 3);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
        EXPECT_EQ(static_cast<GLuint>(boundUniformBuffer()), other.getId()) << c.name;
        EXPECT_EQ(static_cast<GLuint>(uniformBindingPoint(3)), other.getId()) << c.name;
        EXPECT_EQ(readBufferBytes(c.buffer->getId(), 32)[0], 1) << c.name;
    }
}

// Despite the wording of the flag message, an array buffer created with GL_DYNAMIC_STORAGE_BIT is
// accepted, and it ends up on uniform binding point 4.
TEST_F(BufferTest, OnlyTheStorageFlagIsCheckedNotTheTarget) {
    const std::array<uint32_t, 4> record{1, 2, 3, 4};
    Buffer buffer(GL_ARRAY_BUFFER, 16, nullptr, GL_DYNAMIC_STORAGE_BIT);
    buffer.subDataUpdate(record, 4);
    GLint arrayBinding = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBinding);
    EXPECT_EQ(static_cast<GLuint>(arrayBinding), buffer.getId());
    EXPECT_EQ(static_cast<GLuint>(uniformBindingPoint(4)), buffer.getId());
    const auto bytes = readBufferBytes(buffer.getId(), 16);
    EXPECT_EQ(std::memcmp(bytes.data(), record.data(), 16), 0);
}

TEST_F(BufferTest, MovesHandOverOwnershipSoOnlyTheLastOwnerDeletes) {
    GLuint name = 0;
    // Starts as an empty Buffer and outlives the inner block, so the one GL name can travel from
    // source to destination, to constructed and back while the emptied buffers are destroyed
    // first.
    std::optional<Buffer> destination(std::in_place);
    {
        Buffer source(GL_UNIFORM_BUFFER, 32, nullptr, GL_DYNAMIC_STORAGE_BIT);
        name = source.getId();
        *destination = std::move(source);
        EXPECT_EQ(source.getId(), 0u);
        EXPECT_EQ(source.getSize(), 0);
        Buffer constructed(std::move(*destination));
        EXPECT_EQ(destination->getId(), 0u);
        *destination = std::move(constructed);
    } // the moved-from buffers die here
    // Had a moved-from buffer kept the name, its destructor would have deleted the object at the
    // end of the block. Only the reset below may do that.
    EXPECT_TRUE(glIsBuffer(name));
    EXPECT_EQ(destination->getId(), name);
    EXPECT_EQ(destination->getSize(), 32);
    EXPECT_EQ(destination->getFlags(), static_cast<GLbitfield>(GL_DYNAMIC_STORAGE_BIT));
    destination.reset();
    EXPECT_FALSE(glIsBuffer(name));
}

TEST_F(BufferTest, EachDrawSeesTheDataWrittenJustBeforeIt) {
    // Two updates of one uniform buffer, each followed by a draw that copies
    // the block into transform feedback, capture both values in order.
    const auto program = GlName<GlKind::Program>::create();
    {
        const auto vs = GlName<GlKind::Shader>::create(GL_VERTEX_SHADER);
        const char* src = "#version 440 core\nlayout(std140, binding = 1) uniform Block { vec4 value; };\n"
                          "out vec4 captured;\nvoid main() { captured = value; gl_Position = vec4(0); }\n";
        glShaderSource(vs.id(), 1, &src, nullptr);
        glCompileShader(vs.id());
        glAttachShader(program.id(), vs.id());
        const char* varying = "captured";
        // Captured outputs take effect at link time, so they must be named before glLinkProgram.
        glTransformFeedbackVaryings(program.id(), 1, &varying, GL_INTERLEAVED_ATTRIBS);
        glLinkProgram(program.id());
    }

    const auto vao = GlName<GlKind::VertexArray>::create();
    // A core profile refuses to draw without a bound vertex array, even though this shader reads
    // no attributes.
    glBindVertexArray(vao.id());
    Buffer uniform(GL_UNIFORM_BUFFER, 16, nullptr, GL_DYNAMIC_STORAGE_BIT);
    Buffer capture(GL_TRANSFORM_FEEDBACK_BUFFER, 32, nullptr, 0);
    glUseProgram(program.id());
    // Only the vertex stage matters here: discarding primitives before rasterization makes a
    // fragment shader unnecessary.
    glEnable(GL_RASTERIZER_DISCARD);
    for (int i = 0; i < 2; ++i) {
        const std::array<float, 4> value{float(i + 1), 0, 0, 0};
        uniform.subDataUpdate(value, 1);
        // Each pass captures one vec4 into its own 16-byte slot: i = 0 writes bytes 0 to 15 and i
        // = 1 writes 16 to 31. The first value therefore survives the second draw and both can be
        // compared afterwards.
        glBindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, capture.getId(), i * 16, 16);
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, 1);
        glEndTransformFeedback();
    }
    glDisable(GL_RASTERIZER_DISCARD);
    const auto bytes = readBufferBytes(capture.getId(), 32);
    float first = 0, second = 0;
    // Only x carries the value, so four bytes from the start of each slot are enough: 1 from the
    // first draw, 2 from the second.
    std::memcpy(&first, bytes.data(), 4);
    std::memcpy(&second, bytes.data() + 16, 4);
    EXPECT_EQ(first, 1.0f);
    EXPECT_EQ(second, 2.0f);
    // A program still in use is only marked for deletion, so it is taken out of use before its
    // owner goes out of scope.
    glUseProgram(0);
}

} // namespace
} // namespace quorvel
