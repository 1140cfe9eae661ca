// The one owner of OpenGL object names: every wrapper holds its names
// through GlName and writes no move of its own, so every kind moves, deletes
// and carries a debug label the same way.
#pragma once

#include <glad/gl.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

namespace quorvel {

enum class GlKind { Buffer, VertexArray, Texture, Sampler, Query, Shader, Program, Framebuffer, Renderbuffer };

// How each kind is made, deleted and told apart. Where the driver offers
// GL_ARB_direct_state_access (the loader asks for it besides core 4.4) the
// glCreate* form is used: its object exists at once, so it can be labelled
// before its first bind. Without it glGen* only reserves a name, and the
// object comes with the first bind.
template <GlKind kind> struct GlNameTraits;

namespace glname_detail {

template <typename Create, typename Generate> GLuint makeOne(Create create, Generate generate) {
    GLuint name = 0;
    if (create != nullptr)
        create(1, &name);
    else
        generate(1, &name);
    return name;
}

// Textures and queries are made for a target.
template <typename Create, typename Generate> GLuint makeOneOf(GLenum target, Create create, Generate generate) {
    GLuint name = 0;
    if (create != nullptr)
        create(target, 1, &name);
    else
        generate(1, &name);
    return name;
}

} // namespace glname_detail

template <> struct GlNameTraits<GlKind::Buffer> {
    static constexpr GLenum identifier = GL_BUFFER;
    static GLuint create() { return glname_detail::makeOne(glCreateBuffers, glGenBuffers); }
    static void destroy(GLuint name) { glDeleteBuffers(1, &name); }
    static bool exists(GLuint name) { return glIsBuffer(name) == GL_TRUE; }
};

template <> struct GlNameTraits<GlKind::VertexArray> {
    static constexpr GLenum identifier = GL_VERTEX_ARRAY;
    static GLuint create() { return glname_detail::makeOne(glCreateVertexArrays, glGenVertexArrays); }
    static void destroy(GLuint name) { glDeleteVertexArrays(1, &name); }
    static bool exists(GLuint name) { return glIsVertexArray(name) == GL_TRUE; }
};

template <> struct GlNameTraits<GlKind::Texture> {
    static constexpr GLenum identifier = GL_TEXTURE;
    // A texture's target is fixed when it is made (glCreateTextures) or first bound.
    static GLuint create(GLenum target) { return glname_detail::makeOneOf(target, glCreateTextures, glGenTextures); }
    static void destroy(GLuint name) { glDeleteTextures(1, &name); }
    static bool exists(GLuint name) { return glIsTexture(name) == GL_TRUE; }
};

template <> struct GlNameTraits<GlKind::Sampler> {
    static constexpr GLenum identifier = GL_SAMPLER;
    static GLuint create() { return glname_detail::makeOne(glCreateSamplers, glGenSamplers); }
    static void destroy(GLuint name) { glDeleteSamplers(1, &name); }
    static bool exists(GLuint name) { return glIsSampler(name) == GL_TRUE; }
};

template <> struct GlNameTraits<GlKind::Query> {
    static constexpr GLenum identifier = GL_QUERY;
    // glCreateQueries knows the targets of core 4.5 only (Mesa refuses the
    // pipeline statistics ones); a query of another target is generated, and
    // its object comes with its first begin.
    static GLuint create(GLenum target) {
        switch (target) {
        case GL_SAMPLES_PASSED:
        case GL_ANY_SAMPLES_PASSED:
        case GL_ANY_SAMPLES_PASSED_CONSERVATIVE:
        case GL_TIME_ELAPSED:
        case GL_TIMESTAMP:
        case GL_PRIMITIVES_GENERATED:
        case GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN:
            return glname_detail::makeOneOf(target, glCreateQueries, glGenQueries);
        default: {
            GLuint name = 0;
            glGenQueries(1, &name);
            return name;
        }
        }
    }
    static void destroy(GLuint name) { glDeleteQueries(1, &name); }
    static bool exists(GLuint name) { return glIsQuery(name) == GL_TRUE; }
};

template <> struct GlNameTraits<GlKind::Shader> {
    static constexpr GLenum identifier = GL_SHADER;
    static GLuint create(GLenum stage) { return glCreateShader(stage); }
    static void destroy(GLuint name) { glDeleteShader(name); }
    static bool exists(GLuint name) { return glIsShader(name) == GL_TRUE; }
};

template <> struct GlNameTraits<GlKind::Program> {
    static constexpr GLenum identifier = GL_PROGRAM;
    static GLuint create() { return glCreateProgram(); }
    static void destroy(GLuint name) { glDeleteProgram(name); }
    static bool exists(GLuint name) { return glIsProgram(name) == GL_TRUE; }
};

template <> struct GlNameTraits<GlKind::Framebuffer> {
    static constexpr GLenum identifier = GL_FRAMEBUFFER;
    static GLuint create() { return glname_detail::makeOne(glCreateFramebuffers, glGenFramebuffers); }
    static void destroy(GLuint name) { glDeleteFramebuffers(1, &name); }
    static bool exists(GLuint name) { return glIsFramebuffer(name) == GL_TRUE; }
};

template <> struct GlNameTraits<GlKind::Renderbuffer> {
    static constexpr GLenum identifier = GL_RENDERBUFFER;
    static GLuint create() { return glname_detail::makeOne(glCreateRenderbuffers, glGenRenderbuffers); }
    static void destroy(GLuint name) { glDeleteRenderbuffers(1, &name); }
    static bool exists(GLuint name) { return glIsRenderbuffer(name) == GL_TRUE; }
};

// What an owner keeps about its object beside the name (target, size,
// format...), when it keeps nothing.
struct NoGlInfo {};

// Owns one GL name of one kind, or nothing (0): default construction makes
// no object. Moving constructs by stealing (the source owns nothing
// afterwards) and assigns by swapping (the target's old object then dies with
// the source). `Info` is what the owner keeps about the object, moved and
// swapped with the name so the two never part; a source moved from, or
// released, is left with Info{}.
template <GlKind kind, typename Info = NoGlInfo> class GlName {
public:
    using Traits = GlNameTraits<kind>;

    GlName() noexcept = default;
    // A new object; `args` as the kind's create takes them (a texture's or
    // query's target, a shader's stage). Needs a current context.
    template <typename... Args> static GlName create(Args... args) { return wrap(Traits::create(args...)); }
    // Takes over an existing name (one release() handed out, say).
    static GlName wrap(GLuint name, Info info = {}) noexcept {
        GlName owner;
        owner.name = name;
        owner.description = std::move(info);
        return owner;
    }

    ~GlName() {
        if (name != 0) Traits::destroy(name);
    }
    GlName(const GlName&) = delete;
    GlName& operator=(const GlName&) = delete;
    GlName(GlName&& other) noexcept
        : name(std::exchange(other.name, 0)), description(std::exchange(other.description, Info{})) {}
    GlName& operator=(GlName&& other) noexcept {
        std::swap(name, other.name);
        std::swap(description, other.description);
        return *this;
    }

    GLuint id() const noexcept { return name; }
    // Hands the name over without deleting it; owns nothing afterwards.
    GLuint release() noexcept {
        description = Info{};
        return std::exchange(name, 0);
    }

    Info& info() noexcept { return description; }
    const Info& info() const noexcept { return description; }

    // Sets the object's debug label (what debuggers and driver messages call
    // it), cut to the driver's GL_MAX_LABEL_LENGTH. Does nothing without
    // glObjectLabel, for an empty owner, or for a name whose object the
    // first bind has yet to make (glGen* without direct state access).
    void label(std::string_view text) const {
        if (name == 0 || glObjectLabel == nullptr || !Traits::exists(name)) return;
        GLint longest = 0;
        glGetIntegerv(GL_MAX_LABEL_LENGTH, &longest);
        // The limit counts the terminating null.
        const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(std::max(longest - 1, 0)));
        glObjectLabel(Traits::identifier, name, static_cast<GLsizei>(kept), text.data());
    }

private:
    GLuint name = 0;
    [[no_unique_address]] Info description{};
};

} // namespace quorvel
