// The owner of GL names on a real context, kind by kind: what it makes is a
// live object, moves steal or swap, the destructor deletes, release() hands
// the name over, and labels read back.
#include "gpu/GlName.hpp"

#include "support/GlTest.hpp"

#include <string>
#include <utility>

namespace quorvel {
namespace {

using test::GlTest;
using test::objectLabel;

struct KindRow;
using Check = void (*)(const KindRow&);

struct KindRow {
    const char* name;
    GLenum identifier;  // as glObjectLabel takes it
    GLenum target;      // a texture's or query's target, a shader's stage; 0 for the other kinds
    bool (*isObject)(GLuint);
    Check check;
};

template <GlKind kind> GlName<kind> make(GLenum target) {
    if constexpr (requires(GLenum t) { GlNameTraits<kind>::create(t); })
        return GlName<kind>::create(target);
    else
        return GlName<kind>::create();
}

GLint maxLabelLength() {
    GLint longest = 0;
    glGetIntegerv(GL_MAX_LABEL_LENGTH, &longest);
    return longest;
}

template <GlKind kind> void checkOwner(const KindRow& row) {
    GLuint name = 0;
    {
        GlName<kind> owner = make<kind>(row.target);
        name = owner.id();
        ASSERT_NE(name, 0u);
        EXPECT_TRUE(row.isObject(name)) << "made, not only a reserved name";

        GlName<kind> moved(std::move(owner));
        EXPECT_EQ(owner.id(), 0u) << "a move steals";
        EXPECT_EQ(moved.id(), name);

        GlName<kind> other = make<kind>(row.target);
        const GLuint otherName = other.id();
        other = std::move(moved);
        EXPECT_EQ(other.id(), name);
        EXPECT_EQ(moved.id(), otherName) << "assignment swaps";
        EXPECT_TRUE(row.isObject(name));
        EXPECT_TRUE(row.isObject(otherName));
        moved = GlName<kind>();
        EXPECT_EQ(moved.id(), 0u);
        EXPECT_FALSE(row.isObject(otherName)) << "the old object goes with the owner it was swapped into";

        other.label("what it is for");
        EXPECT_EQ(objectLabel(row.identifier, name), "what it is for");
        const GLint longest = maxLabelLength();
        ASSERT_GT(longest, 1);
        const std::string tooLong(static_cast<std::size_t>(longest) + 10, 'x');
        other.label(tooLong);
        EXPECT_EQ(objectLabel(row.identifier, name), tooLong.substr(0, static_cast<std::size_t>(longest) - 1))
            << "cut to the driver's limit, not refused";

        EXPECT_EQ(other.release(), name);
        EXPECT_EQ(other.id(), 0u);

        // An empty owner labels, releases and deletes nothing (a GL error would throw).
        const GlName<kind> empty;
        empty.label("nothing");
        EXPECT_EQ(GlName<kind>().release(), 0u);
    }
    EXPECT_TRUE(row.isObject(name)) << "released, so no owner deleted it";
    { const auto adopted = GlName<kind>::wrap(name); }
    EXPECT_FALSE(row.isObject(name)) << "the destructor deletes";
}

class GlNameTest : public GlTest {};

TEST_F(GlNameTest, EveryKindIsMadeMovedLabelledReleasedAndDeletedAlike) {
    const KindRow rows[] = {
        {"buffer", GL_BUFFER, 0, [](GLuint n) { return glIsBuffer(n) == GL_TRUE; }, checkOwner<GlKind::Buffer>},
        {"vertex array", GL_VERTEX_ARRAY, 0, [](GLuint n) { return glIsVertexArray(n) == GL_TRUE; },
         checkOwner<GlKind::VertexArray>},
        {"texture", GL_TEXTURE, GL_TEXTURE_2D, [](GLuint n) { return glIsTexture(n) == GL_TRUE; },
         checkOwner<GlKind::Texture>},
        {"buffer texture", GL_TEXTURE, GL_TEXTURE_BUFFER, [](GLuint n) { return glIsTexture(n) == GL_TRUE; },
         checkOwner<GlKind::Texture>},
        {"sampler", GL_SAMPLER, 0, [](GLuint n) { return glIsSampler(n) == GL_TRUE; }, checkOwner<GlKind::Sampler>},
        {"query", GL_QUERY, GL_TIME_ELAPSED, [](GLuint n) { return glIsQuery(n) == GL_TRUE; },
         checkOwner<GlKind::Query>},
        {"shader", GL_SHADER, GL_FRAGMENT_SHADER, [](GLuint n) { return glIsShader(n) == GL_TRUE; },
         checkOwner<GlKind::Shader>},
        {"program", GL_PROGRAM, 0, [](GLuint n) { return glIsProgram(n) == GL_TRUE; }, checkOwner<GlKind::Program>},
        {"framebuffer", GL_FRAMEBUFFER, 0, [](GLuint n) { return glIsFramebuffer(n) == GL_TRUE; },
         checkOwner<GlKind::Framebuffer>},
        {"renderbuffer", GL_RENDERBUFFER, 0, [](GLuint n) { return glIsRenderbuffer(n) == GL_TRUE; },
         checkOwner<GlKind::Renderbuffer>},
    };
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.name);
        row.check(row);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

using VertexArrayName = GlName<GlKind::VertexArray>;

// Puts a loader entry back when the test that cleared it ends, however it ends.
template <typename Pointer> class Cleared {
public:
    explicit Cleared(Pointer& entry) : slot(entry), saved(std::exchange(entry, nullptr)) {}
    ~Cleared() { slot = saved; }
    Cleared(const Cleared&) = delete;
    Cleared& operator=(const Cleared&) = delete;

private:
    Pointer& slot;
    Pointer saved;
};

TEST_F(GlNameTest, WithoutDirectStateAccessANameIsLabelledOnlyOnceItsObjectExists) {
    // A 4.4 driver without GL_ARB_direct_state_access: glGen* reserves the
    // name, the first bind makes the object, and labelling a name before
    // that is an error (Mesa takes it without one, and keeps the label).
    const Cleared createVertexArrays(glad_glCreateVertexArrays);
    const VertexArrayName vertexArray = VertexArrayName::create();
    ASSERT_NE(vertexArray.id(), 0u);
    EXPECT_FALSE(glIsVertexArray(vertexArray.id()));
    vertexArray.label("too early");
    glBindVertexArray(vertexArray.id());
    glBindVertexArray(0);
    EXPECT_EQ(objectLabel(GL_VERTEX_ARRAY, vertexArray.id()), "") << "the early label was left out";
    vertexArray.label("bound once");
    EXPECT_EQ(objectLabel(GL_VERTEX_ARRAY, vertexArray.id()), "bound once");
}

TEST_F(GlNameTest, WithoutGlObjectLabelLabellingDoesNothing) {
    const auto buffer = GlName<GlKind::Buffer>::create();
    {
        const Cleared objectLabelEntry(glad_glObjectLabel);
        buffer.label("never set");
    }
    EXPECT_EQ(objectLabel(GL_BUFFER, buffer.id()), "");
}

} // namespace
} // namespace quorvel
