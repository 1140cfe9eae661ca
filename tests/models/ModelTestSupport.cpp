/*
 * Gives the model tests files on disk and a way to read back what an import prints: a test writes
 * its fixture through TempDir, imports with console() as the listener while an OutputCapture
 * lives, and calls finish() before reading the text.
 */
#include "ModelTestSupport.hpp"

#include "app/ImportConsole.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace quorvel::test {

ImportListener* console() {
    static ImportConsole viewerConsole(std::cout, std::cerr);
    return &viewerConsole;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marrowlight-models-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so root can only be taken from it
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    root = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string TempDir::write(const std::filesystem::path& relative, const std::string& text) const {
    const std::filesystem::path full = root / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream file(full, std::ios::binary);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + full.string());
    return full.generic_string();
}

OutputCapture::OutputCapture() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
}

OutputCapture::~OutputCapture() { finish(); }

void OutputCapture::finish() {
    // The destructor calls this again after an explicit finish(); the captured text may be fetched
    // only once.
    if (!capturing) return;
    capturing = false;
    stdoutText = ::testing::internal::GetCapturedStdout();
    stderrText = ::testing::internal::GetCapturedStderr();
}

} // namespace quorvel::test
