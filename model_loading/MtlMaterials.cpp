#include "model_loading/MtlMaterials.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace quorvel {

namespace {

namespace fs = std::filesystem;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The parts of `name` between '/' and '\' separators, without the empty ones
// (doubled or leading separators) and without ".".
std::vector<std::string> componentsOf(const std::string& name) {
    std::vector<std::string> components;
    std::string part;
    const auto flush = [&] {
        if (!part.empty() && part != ".") components.push_back(part);
        part.clear();
    };
    for (const char c : name) {
        if (isSeparator(c))
            flush();
        else
            part += c;
    }
    flush();
    return components;
}

// Anything that exists and is not a folder counts as a file: whether it can
// be decoded is the loader's business.
bool namesFile(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

bool namesFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Folds ASCII letters only. Names whose non-ASCII letters differ in case are
// left apart, which keeps the match conservative.
std::string folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The names to try for `component` inside `folder` (the working folder when
// empty): the component as written first, then every entry of the folder that
// equals it but for letter case, in byte order, so that the choice among
// several case variants does not depend on the order the folder lists them in.
std::vector<std::string> caseVariants(const std::string& folder, const std::string& component) {
    std::vector<std::string> names{component};
    if (component == "..") return names;
    std::vector<std::string> variants;
    const std::string key = folded(component);
    std::error_code error;
    fs::directory_iterator entry(folder.empty() ? fs::path(".") : fs::path(folder), error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::string entryName = entry->path().filename().string();
        if (entryName != component && folded(entryName) == key) variants.push_back(std::move(entryName));
    }
    std::sort(variants.begin(), variants.end());
    names.insert(names.end(), variants.begin(), variants.end());
    return names;
}

// Depth-first over the case variants of components[index...] below `prefix`
// (a folder path ending in a separator, or empty for the working folder): the
// first path that names a file. A folder that matches but leads nowhere does
// not stop the search in its case variants.
std::optional<std::string> matchCaseInsensitively(const std::string& prefix, const std::vector<std::string>& components,
                                                  std::size_t index) {
    const bool last = index + 1 == components.size();
    for (const std::string& name : caseVariants(prefix, components[index])) {
        const std::string path = prefix + name;
        if (last) {
            if (namesFile(path)) return path;
        } else if (namesFolder(path)) {
            if (auto found = matchCaseInsensitively(path + '/', components, index + 1)) return found;
        }
    }
    return std::nullopt;
}

} // namespace

TextureLocation findTexture(const std::string& name, const std::string& baseFolder) {
    const std::string asBuilt = texturePath(name, baseFolder);
    if (name.empty() || namesFile(asBuilt)) return {asBuilt, false};

    // What texturePath put before the name: the model's folder, or nothing for
    // a drive-qualified name, which (like the path as built) is then read from
    // the working folder; such a name is normally found by its file name.
    const std::string prefix = asBuilt.substr(0, asBuilt.size() - name.size());
    const std::vector<std::string> components = componentsOf(name);
    if (!components.empty()) {
        std::string separated = prefix;
        for (std::size_t i = 0; i < components.size(); ++i) separated += (i ? "/" : "") + components[i];
        if (namesFile(separated)) return {separated, true};
        if (auto found = matchCaseInsensitively(prefix, components, 0)) return {std::move(*found), true};
    }

    const std::string fileName = name.substr(name.find_last_of("/\\") + 1);
    if (!fileName.empty())
        if (auto found = matchCaseInsensitively(baseFolder, {fileName}, 0)) return {std::move(*found), true};
    return {asBuilt, false};
}

MaterialValues materialValues(const tinyobj::material_t& material) {
    MaterialValues values;
    values.diffuseTexture = material.diffuse_texname;
    values.specularTexture = material.specular_texname;
    values.normalTexture = material.bump_texname;

    const auto isGrey = [](const tinyobj::real_t* c, tinyobj::real_t level) {
        return c[0] == level && c[1] == level && c[2] == level;
    };
    const auto& kd = material.diffuse;
    const auto& ks = material.specular;
    // A mapped material whose Kd is black, or that has no Kd line at all, shows
    // its texture unchanged. The parser fills a missing Kd with 0.6 0.6 0.6
    // when it meets map_Kd, so that exact value counts as "no Kd".
    const bool diffuseUnset = isGrey(kd, 0) || isGrey(kd, static_cast<tinyobj::real_t>(0.6));
    values.diffuse = glm::vec4(kd[0], kd[1], kd[2], material.shininess);
    if (!values.diffuseTexture.empty() && diffuseUnset)
        values.diffuse = glm::vec4(1.0f, 1.0f, 1.0f, material.shininess);
    values.specular = glm::vec4(ks[0], ks[1], ks[2], material.dissolve);
    if (!values.specularTexture.empty() && isGrey(ks, 0)) values.specular = glm::vec4(1.0f, 1.0f, 1.0f, material.dissolve);
    values.dissolved = material.dissolve < 1.0f;
    return values;
}

std::string baseFolderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string texturePath(const std::string& name, const std::string& baseFolder) {
    if (name.size() >= 2 && name[1] == ':') return name;
    return baseFolder + name;
}

} // namespace quorvel
