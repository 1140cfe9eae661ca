// Helpers shared by the model tests: temporary folders with small OBJ/MTL
// files, and captured console output.
#pragma once

#include "model_loading/ImportListener.hpp"

#include <filesystem>
#include <string>

namespace quorvel::test {

// The viewer's import console (progress on standard output, messages on
// standard error), for the tests that check what an import says as the
// viewer shows it; OutputCapture reads it back.
ImportListener* console();

// A fresh folder under the system's temporary folder, removed with its
// contents when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    // Writes `text` to `relative` (creating its folders) and returns the full
    // path with '/' separators, the form the import receives.
    std::string write(const std::filesystem::path& relative, const std::string& text) const;

private:
    std::filesystem::path root;
};

// Captures standard output and standard error from construction until
// finish() (or destruction, so an exception never leaves them captured).
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    void finish();
    const std::string& out() const { return stdoutText; }
    const std::string& err() const { return stderrText; }

private:
    bool capturing = true;
    std::string stdoutText;
    std::string stderrText;
};

} // namespace quorvel::test

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <ostream>

// Readable glm values in test failure messages.
namespace glm {
inline void PrintTo(const vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
inline void PrintTo(const vec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
inline void PrintTo(const vec4& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
} // namespace glm
