#include "model_loading/ObjExport.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace quorvel {

namespace {

// Values welded by their bits: a table of the distinct ones in first-seen
// order, and each value's 1-based OBJ index.
template <std::size_t N>
class Welder {
public:
    using Bits = std::array<uint32_t, N>;

    uint32_t index(const float* value) {
        Bits bits;
        std::memcpy(bits.data(), value, sizeof(bits));
        const auto [at, added] = indices.try_emplace(bits, uint32_t(values.size() + 1));
        if (added) values.push_back(bits);
        return at->second;
    }
    const std::vector<Bits>& distinct() const { return values; }

private:
    struct Hash {
        std::size_t operator()(const Bits& bits) const {
            uint64_t h = 0x9e3779b97f4a7c15ull;
            for (uint32_t b : bits) h = (h ^ b) * 0xff51afd7ed558ccdull;
            return std::size_t(h ^ (h >> 32));
        }
    };
    std::unordered_map<Bits, uint32_t, Hash> indices;
    std::vector<Bits> values;
};

class ObjText {
public:
    void append(const char* text) { out += text; }
    void append(const std::string& text) { out += text; }
    // %.9g without the locale: enough digits for any float to read back
    // bitwise equal.
    void number(float value) {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 9).ptr;
        out.append(buffer, end);
    }
    void index(uint32_t value) {
        char buffer[16];
        out.append(buffer, std::to_chars(buffer, buffer + sizeof(buffer), value).ptr);
    }
    template <std::size_t N>
    void records(const char* keyword, const std::vector<std::array<uint32_t, N>>& values) {
        for (const auto& bits : values) {
            out += keyword;
            for (uint32_t b : bits) {
                float v;
                std::memcpy(&v, &b, sizeof(v));
                out += ' ';
                number(v);
            }
            out += '\n';
        }
    }
    const std::string& text() const { return out; }

private:
    std::string out;
};

bool finite(const Vertex& v) {
    const float values[] = {v.position.x, v.position.y, v.position.z, v.normal.x,
                            v.normal.y,   v.normal.z,   v.texCoord.x, v.texCoord.y};
    for (float f : values)
        if (!std::isfinite(f)) return false;
    return true;
}

std::string failure(const std::string& path, const std::string& reason) {
    return "cannot write " + path + ": " + reason;
}

// Writes `text` to `path` through a temporary file beside it.
void writeWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".partial";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw std::runtime_error(failure(path, std::strerror(errno)));
    // errno is only meaningful after a failing call; EIO stands in when it says nothing.
    const auto lastError = [] { return errno != 0 ? errno : EIO; };
    int error = 0;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) error = lastError();
    if (std::fclose(file) != 0 && error == 0) error = lastError();
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = lastError();
    if (error != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error(failure(path, std::strerror(error)));
    }
}

} // namespace

ObjExportCounts writeObj(const std::string& path, const std::vector<ExportRun>& runs, const std::string& mtlLibrary) {
    Welder<3> positions, normals;
    Welder<2> texCoords;
    std::size_t triangles = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (runs[r].vertices.size() % 3 != 0)
            throw std::runtime_error(failure(path, "run " + std::to_string(r + 1) + " has " +
                                                       std::to_string(runs[r].vertices.size()) +
                                                       " vertices, which is not a whole number of triangles"));
        triangles += runs[r].vertices.size() / 3;
    }

    // Faces first, into their own text, as the tables they index fill up
    // on the way; the tables go before them in the file.
    ObjText faces;
    const auto writeRun = [&](const ExportRun& run) {
        const std::vector<Vertex>& vertices = run.vertices;
        for (std::size_t i = 0; i < vertices.size(); i += 3) {
            faces.append("f");
            for (std::size_t k = i; k < i + 3; ++k) {
                const Vertex& v = vertices[k];
                if (!finite(v))
                    throw std::runtime_error(
                        failure(path, "a vertex has a position, normal or texture coordinate that is not a number"));
                faces.append(" ");
                faces.index(positions.index(&v.position.x));
                faces.append("/");
                faces.index(texCoords.index(&v.texCoord.x));
                faces.append("/");
                faces.index(normals.index(&v.normal.x));
            }
            faces.append("\n");
        }
    };
    for (const ExportRun& run : runs)
        if (run.materialName.empty()) writeRun(run);
    const std::string* material = nullptr;
    for (const ExportRun& run : runs) {
        if (run.materialName.empty() || run.vertices.empty()) continue;
        if (!material || *material != run.materialName) {
            faces.append("usemtl " + run.materialName + "\n");
            material = &run.materialName;
        }
        writeRun(run);
    }

    ObjText file;
    file.append("# Refined surface written by Marrowlight\n");
    if (!mtlLibrary.empty()) file.append("mtllib " + mtlLibrary + "\n");
    file.records("v", positions.distinct());
    file.records("vt", texCoords.distinct());
    file.records("vn", normals.distinct());
    file.append(faces.text());
    writeWhole(path, file.text());

    return {positions.distinct().size(), texCoords.distinct().size(), normals.distinct().size(), triangles};
}

} // namespace quorvel
