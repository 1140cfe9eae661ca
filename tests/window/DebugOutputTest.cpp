#include "window/DebugOutput.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quorvel {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

struct SourceCase {
    GLenum source;
    const char* text;
};

TEST(DebugMessageFormat, EverySourceHasItsText) {
    const SourceCase cases[] = {
        {GL_DEBUG_SOURCE_API, "OpenGL"},
        {GL_DEBUG_SOURCE_WINDOW_SYSTEM, "Windows"},
        {GL_DEBUG_SOURCE_SHADER_COMPILER, "Shader Compiler"},
        {GL_DEBUG_SOURCE_THIRD_PARTY, "Third Party"},
        {GL_DEBUG_SOURCE_APPLICATION, "Application"},
        {GL_DEBUG_SOURCE_OTHER, "Other"},
        {0x1234, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatGlDebugMessage(c.source, GL_DEBUG_TYPE_OTHER, 1, GL_DEBUG_SEVERITY_LOW, "m"),
                  std::string(c.text) + ": message(low) 1: m");
}

TEST(DebugMessageFormat, EveryTypeAndSeverityHasItsText) {
    const std::pair<GLenum, const char*> types[] = {
        {GL_DEBUG_TYPE_ERROR, "error"},
        {GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, "deprecated behavior"},
        {GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, "undefined behavior"},
        {GL_DEBUG_TYPE_PORTABILITY, "portability"},
        {GL_DEBUG_TYPE_PERFORMANCE, "performance"},
        {GL_DEBUG_TYPE_OTHER, "message"},
        {GL_DEBUG_TYPE_MARKER, ""},
        {GL_DEBUG_TYPE_PUSH_GROUP, ""},
    };
    for (const auto& [type, text] : types)
        EXPECT_EQ(formatGlDebugMessage(GL_DEBUG_SOURCE_API, type, 3, GL_DEBUG_SEVERITY_HIGH, "x"),
                  std::string("OpenGL: ") + text + "(high) 3: x");

    const std::pair<GLenum, const char*> severities[] = {
        {GL_DEBUG_SEVERITY_HIGH, "high"},
        {GL_DEBUG_SEVERITY_MEDIUM, "medium"},
        {GL_DEBUG_SEVERITY_LOW, "low"},
        {GL_DEBUG_SEVERITY_NOTIFICATION, "note"},
        {0x9999, ""},
    };
    for (const auto& [severity, text] : severities)
        EXPECT_EQ(formatGlDebugMessage(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 3, severity, "x"),
                  std::string("OpenGL: message(") + text + ") 3: x");
}

TEST(DebugMessageFormat, UnknownValuesKeepTheSeparatorsAndIdsAreUnsigned) {
    EXPECT_EQ(formatGlDebugMessage(0, 0, 4000000000u, 0, "text"), ": () 4000000000: text");
}

TEST(DebugMessageCallback, WarningsAndPerformanceNotesArePrintedWithTheirPrefix) {
    struct Case {
        GLenum source, type, severity;
        GLuint id;
        const char* expected;
    };
    const Case cases[] = {
        {GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_MEDIUM, 7,
         "INF: OpenGL: performance(medium) 7: hello\n"},
        {GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_PORTABILITY, GL_DEBUG_SEVERITY_LOW, 12,
         "WAR: Shader Compiler: portability(low) 12: hello\n"},
        {0x42, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, 1, "WAR: : message(low) 1: hello\n"},
        {GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, GL_DEBUG_SEVERITY_NOTIFICATION, 2,
         "WAR: Application: (note) 2: hello\n"},
        {GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DEBUG_SEVERITY_HIGH, 2147483648u,
         "WAR: OpenGL: deprecated behavior(high) 2147483648: hello\n"},
    };
    for (const auto& c : cases) {
        CaptureStderr();
        reportGlDebugMessage(c.source, c.type, c.id, c.severity, 5, "hello", nullptr);
        EXPECT_EQ(GetCapturedStderr(), c.expected);
    }
}

TEST(DebugMessageCallback, ErrorsAndUndefinedBehaviourRaiseTheLineAndPrintNothing) {
    for (GLenum type : {GLenum(GL_DEBUG_TYPE_ERROR), GLenum(GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR)}) {
        CaptureStderr();
        try {
            reportGlDebugMessage(GL_DEBUG_SOURCE_API, type, 9, GL_DEBUG_SEVERITY_HIGH, 4, "boom", nullptr);
            ADD_FAILURE() << "no exception for type " << type;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), formatGlDebugMessage(GL_DEBUG_SOURCE_API, type, 9, GL_DEBUG_SEVERITY_HIGH, "boom"));
        }
        EXPECT_EQ(GetCapturedStderr(), "");
    }
}

TEST(GlfwErrorCallback, PrintsCodeAndQuotedDescription) {
    CaptureStderr();
    reportGlfwError(65544, "X11: The DISPLAY environment variable is missing");
    EXPECT_EQ(GetCapturedStderr(),
              "ERR: GLFW error, code 65544 desc: \"X11: The DISPLAY environment variable is missing\"\n");
}

} // namespace
} // namespace quorvel
