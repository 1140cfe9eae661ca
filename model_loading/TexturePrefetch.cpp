#include "model_loading/TexturePrefetch.hpp"

#include "gpu/TextureFile.hpp"
#include "model_loading/ModelSources.hpp"
#include "model_loading/ObjParse.hpp"
#include "model_loading/TextureLookup.hpp"

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace quorvel {

namespace {

// The names on one `mtllib` line (after the keyword), split as the parser
// splits them: at spaces, a backslash taking the next character as it is.
std::vector<std::string> libraryNames(std::string_view rest) {
    std::vector<std::string> names;
    std::string name;
    bool escaped = false;
    for (const char c : rest) {
        if (!escaped && c == '\\') {
            escaped = true;
            continue;
        }
        if (!escaped && c == ' ') {
            if (!name.empty()) names.push_back(std::move(name));
            name.clear();
            continue;
        }
        escaped = false;
        name += c;
    }
    if (!name.empty()) names.push_back(std::move(name));
    return names;
}

std::vector<tinyobj::material_t> materialsOf(const std::vector<std::string>& libraries) {
    std::vector<tinyobj::material_t> materials;
    std::map<std::string, int> byName;
    for (const std::string& library : libraries) {
        std::ifstream stream(library);
        std::string warnings, errors;
        if (stream) tinyobj::LoadMtl(&byName, &materials, &stream, &warnings, &errors);
    }
    return materials;
}

} // namespace

std::vector<std::string> mtlLibrariesNamedAtTop(const std::string& objPath, std::size_t headBytes) {
    std::ifstream file(objPath, std::ios::binary);
    if (!file) return {};
    std::string head(headBytes, '\0');
    file.read(head.data(), static_cast<std::streamsize>(headBytes));
    head.resize(static_cast<std::size_t>(file.gcount()));
    // A line cut off by the end of the head may have lost part of a name.
    if (head.size() == headBytes) {
        const std::size_t lastLineEnd = head.find_last_of('\n');
        head.resize(lastLineEnd == std::string::npos ? 0 : lastLineEnd);
    }

    const std::string folder = baseFolderOf(objPath);
    std::vector<std::string> libraries;
    std::string_view text(head);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (line.size() < 7 || line.substr(0, 6) != "mtllib" || (line[6] != ' ' && line[6] != '\t')) continue;
        for (const std::string& name : libraryNames(line.substr(7))) {
            const std::string path = folder + name;
            if (std::ifstream(path)) {
                libraries.push_back(path);
                break;
            }
        }
    }
    return libraries;
}

DecodedTextures decodeMaterialTextures(const std::vector<tinyobj::material_t>& materials,
                                       const std::string& baseFolder, const std::atomic<bool>* cancelled,
                                       std::size_t budgetBytes) {
    DecodedTextures decoded;
    std::set<std::string> tried;
    std::size_t held = 0;
    for (const tinyobj::material_t& material : materials) {
        const MaterialValues values = materialValues(material);
        for (const std::string* name : {&values.diffuseTexture, &values.specularTexture, &values.normalTexture}) {
            if (cancelled && cancelled->load()) return decoded;
            if (name->empty()) continue;
            std::string path = findTexture(*name, baseFolder).path;
            if (isTextureContainer(path) || !tried.insert(path).second) continue;
            // Only regular files: a named pipe would hold this thread, and the import with it.
            if (notARegularFile(path)) continue;
            const std::size_t bytes = decodedImageBytes(path);
            if (held + bytes > budgetBytes) return decoded;
            try {
                // The least GL_MAX_TEXTURE_SIZE of any 4.4 context; the upload
                // checks the context's own.
                DecodedImage image = decodeImage(path, static_cast<int32_t>(TextureLimits{}.maxSize));
                held += image.rgba.size();
                decoded.add(std::move(path), std::move(image));
            } catch (const std::runtime_error&) {
                // Left to the import, which reports it.
            }
        }
    }
    return decoded;
}

TexturePrefetch::TexturePrefetch(const std::string& objPath) {
    try {
        decoding = std::async(std::launch::async, [this, objPath] {
            const std::vector<std::string> libraries = mtlLibrariesNamedAtTop(objPath);
            if (libraries.empty() || cancelled.load()) return DecodedTextures{};
            return decodeMaterialTextures(materialsOf(libraries), baseFolderOf(objPath), &cancelled);
        });
    } catch (const std::system_error&) {
        // No thread: the import decodes every picture itself.
    }
}

TexturePrefetch::~TexturePrefetch() {
    cancelled = true;
    if (decoding.valid()) decoding.wait();
}

DecodedTextures TexturePrefetch::finish() {
    if (!decoding.valid()) return {};
    try {
        return decoding.get();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace quorvel
