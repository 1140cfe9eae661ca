#include "gpu/ProgramCache.hpp"

#include <glad/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quorvel {

namespace {

// FNV-1a, 64 bits: stable between runs and builds, unlike std::hash.
uint64_t fnv1a(const void* data, std::size_t size, uint64_t hash = 0xcbf29ce484222325ull) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}
uint64_t fnv1a(const std::string& text) { return fnv1a(text.data(), text.size()); }

std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

const char* glText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "";
}

// The file: a header line, the driver identification and the stage texts
// (each as its byte count, a line feed and the bytes), the binary's format,
// size and checksum, then the binary.
constexpr char magic[] = "marrowlight program binary 1\n";

void putText(std::string& out, const std::string& text) {
    out += std::to_string(text.size());
    out += '\n';
    out += text;
}

// Reads what putText wrote at `at`; false when the data ends early or is malformed.
bool takeText(const std::string& in, std::size_t& at, std::string& text) {
    const std::size_t newline = in.find('\n', at);
    if (newline == std::string::npos || newline == at || newline - at > 12) return false;
    std::size_t size = 0;
    for (std::size_t i = at; i < newline; ++i) {
        if (in[i] < '0' || in[i] > '9') return false;
        size = size * 10 + static_cast<std::size_t>(in[i] - '0');
    }
    at = newline + 1;
    if (size > in.size() - at) return false;
    text.assign(in, at, size);
    at += size;
    return true;
}

bool readFile(const std::filesystem::path& file, std::string& contents) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes beside the target and renames, so that a reader never sees half a
// file and two viewers starting at once do not mix their writes.
void writeFileAtomically(const std::filesystem::path& file, const std::string& contents) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return;
    const std::filesystem::path temporary = file.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return;
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) std::filesystem::remove(temporary, error);
}

bool driverAcceptsFormat(GLenum format) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
    if (count <= 0) return false;
    std::vector<GLint> formats(static_cast<std::size_t>(count));
    glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
    return std::find(formats.begin(), formats.end(), static_cast<GLint>(format)) != formats.end();
}

} // namespace

namespace {

ShaderProgram compileProgram(const ProgramSources& sources, bool retrievable) {
    ShaderProgram program;
    if (!sources.label.empty()) program.label(sources.label);
    program.getDefines() = sources.defines;
    if (retrievable) program.setBinaryRetrievable();
    if (!sources.vertex.empty()) program.addVertexShader(sources.vertex);
    if (!sources.tessControl.empty() || !sources.tessEvaluation.empty())
        program.addTessellationShaders(sources.tessControl, sources.tessEvaluation);
    if (!sources.fragment.empty()) program.addFragmentShader(sources.fragment);
    program.link();
    return program;
}

} // namespace

ShaderProgram buildProgram(const ProgramSources& sources) { return compileProgram(sources, false); }

ProgramCache::ProgramCache(std::filesystem::path cacheFolder) : folder(std::move(cacheFolder)) {}

std::filesystem::path ProgramCache::defaultFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "marrowlight";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".cache" / "marrowlight";
    return {};
}

std::string ProgramCache::driverIdentification() const {
    if (driver.empty()) {
        driver = std::string(glText(GL_VENDOR)) + '\n' + glText(GL_RENDERER) + '\n' + glText(GL_VERSION) + '\n' +
                 glText(GL_SHADING_LANGUAGE_VERSION);
    }
    return driver;
}

std::string ProgramCache::stageTexts(const ProgramSources& sources) const {
    // What the driver receives for each stage, so that a change of a define
    // or of the preamble is a change of the key too.
    std::string texts;
    const auto add = [&](const char* stage, const std::string& source) {
        texts += stage;
        texts += '\n';
        if (source.empty()) return;
        const PreparedSource prepared = prepareShaderSource(source, sources.defines);
        putText(texts, prepared.preamble + prepared.body);
    };
    add("vertex", sources.vertex);
    add("tess-control", sources.tessControl);
    add("tess-evaluation", sources.tessEvaluation);
    add("fragment", sources.fragment);
    return texts;
}

std::filesystem::path ProgramCache::fileFor(const ProgramSources& sources) const {
    if (folder.empty()) return {};
    const std::string texts = stageTexts(sources);
    const uint64_t key = fnv1a(texts.data(), texts.size(), fnv1a(driverIdentification()));
    return folder / (hex(key) + ".bin");
}

ShaderProgram ProgramCache::link(const ProgramSources& sources) {
    outcome = Outcome::Compiled;
    if (folder.empty()) return buildProgram(sources);

    const std::string identification = driverIdentification();
    const std::string texts = stageTexts(sources);
    const std::filesystem::path file = fileFor(sources);

    std::string contents;
    if (readFile(file, contents) && contents.compare(0, sizeof magic - 1, magic) == 0) {
        std::size_t at = sizeof magic - 1;
        std::string storedDriver, storedTexts, storedHeader;
        if (takeText(contents, at, storedDriver) && takeText(contents, at, storedTexts) &&
            takeText(contents, at, storedHeader) && storedDriver == identification && storedTexts == texts) {
            unsigned long long format = 0, size = 0, checksum = 0;
            const std::string binary = contents.substr(at);
            if (std::sscanf(storedHeader.c_str(), "%llx %llu %llx", &format, &size, &checksum) == 3 &&
                size == binary.size() && size > 0 && checksum == fnv1a(binary) &&
                driverAcceptsFormat(static_cast<GLenum>(format))) {
                ShaderProgram program;
                if (!sources.label.empty()) program.label(sources.label);
                if (program.loadBinary(static_cast<GLenum>(format), binary.data(), binary.size())) {
                    outcome = Outcome::Loaded;
                    return program;
                }
            }
        }
    }

    ShaderProgram program = compileProgram(sources, true);
    GLenum format = 0;
    const std::vector<char> binary = program.binary(format);
    if (!binary.empty()) {
        std::string out = magic;
        putText(out, identification);
        putText(out, texts);
        const std::string binaryText(binary.begin(), binary.end());
        char header[80];
        std::snprintf(header, sizeof header, "%llx %llu %llx", static_cast<unsigned long long>(format),
                      static_cast<unsigned long long>(binary.size()),
                      static_cast<unsigned long long>(fnv1a(binaryText)));
        putText(out, header);
        out += binaryText;
        writeFileAtomically(file, out);
    }
    return program;
}

} // namespace quorvel
