/*
 * Writes a captured surface as OBJ and, when the model has material names, an MTL beside it. The
 * MTL is written first, under a temporary name, then renamed; writeObj follows, and if it throws
 * the MTL is removed again. Both files take their material names from model.materialNames, which
 * is what ties a run of triangles to its material.
 */
#include "app/RefinedExport.hpp"

#include "model_loading/ObjExport.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// The path the texture cache loaded `entry` from, relative to `folder`;
// empty for the white default and the placeholders of missing pictures.
std::string picturePath(const Model& model, const TextureEntry* entry, const std::string& folder) {
    if (entry == nullptr) return {};
    for (const auto& [path, cached] : model.textures) {
        // Matched by address, not by content: `entry` has to point into this model's own texture
        // map, whose key is the path. A copy of an entry would find no path, and its map line
        // would be left out.
        if (&cached != entry || path.empty()) continue;
        std::error_code error;
        if (!fs::is_regular_file(path, error)) return {};
        const fs::path relative = fs::relative(fs::absolute(path), fs::absolute(folder), error);
        // For the folder /out, /tex/a.png becomes ../tex/a.png. Where no relative path exists, as
        // between two drives, the absolute one is written.
        return error || relative.empty() ? fs::absolute(path).generic_string() : relative.generic_string();
    }
    return {};
}

std::string numbers(const glm::vec3& v) {
    char text[64];
    // The buffer holds the longest case: three numbers like -1.23457e+38 take 12 characters each,
    // 39 with blanks and terminator.
    std::snprintf(text, sizeof text, "%.6g %.6g %.6g", v.x, v.y, v.z);
    return text;
}

} // namespace

std::string materialLibraryText(const Model& model, const std::string& folder) {
    std::string text = "# materials of the refined surface\n";
    for (std::size_t i = 0; i < model.materials.size() && i < model.materialNames.size(); ++i) {
        const Material& material = model.materials[i];
        text += "\nnewmtl " + model.materialNames[i] + "\n";
        text += "Kd " + numbers(glm::vec3(material.diffuse)) + "\n";
        // The w parts carry values of their own: diffuse.w goes out as Ns and specular.w as d.
        text += "Ns " + std::to_string(material.diffuse.w) + "\n";
        text += "Ks " + numbers(glm::vec3(material.specular)) + "\n";
        text += "d " + std::to_string(material.specular.w) + "\n";
        const std::pair<const char*, const TextureEntry*> maps[] = {
            {"map_Kd", material.diffuseMap}, {"map_Ks", material.specularMap}, {"map_bump", material.normalMap}};
        for (const auto& [keyword, entry] : maps) {
            const std::string picture = picturePath(model, entry, folder);
            if (!picture.empty()) text += std::string(keyword) + " " + picture + "\n";
        }
    }
    return text;
}

ExportedSurface exportRefinedSurface(const CapturedSurface& surface, const Model& model, const std::string& path) {
    const fs::path objPath(path);
    // A bare name such as out.obj has no parent path; "." makes the pictures relative to the
    // working folder.
    const std::string folder = objPath.has_parent_path() ? objPath.parent_path().string() : std::string(".");
    std::vector<ExportRun> runs;
    for (const TriangleRun& run : surface.runs) {
        ExportRun out;
        out.vertices = run.vertices;
        const int32_t index = run.materialIndex;
        if (index >= 0 && static_cast<std::size_t>(index) < model.materialNames.size())
            out.materialName = model.materialNames[static_cast<std::size_t>(index)];
        runs.push_back(std::move(out));
    }
    ExportedSurface exported;
    const bool anyMaterial = !model.materialNames.empty();
    if (anyMaterial) {
        fs::path mtl = objPath;
        mtl.replace_extension(".mtl");
        exported.mtlPath = mtl.string();
        // Until the rename, an MTL already at this path keeps its content, even if the writing
        // fails halfway.
        const std::string temporary = exported.mtlPath + ".part";
        {
            std::ofstream out(temporary, std::ios::binary);
            out << materialLibraryText(model, folder);
            // Flushing brings a failed open or a full disk to light here; the stream's destructor
            // would report neither.
            if (!out.flush()) {
                std::error_code ignored;
                fs::remove(temporary, ignored);
                throw std::runtime_error("cannot write " + exported.mtlPath + ": " + std::strerror(errno));
            }
        }
        std::error_code error;
        fs::rename(temporary, exported.mtlPath, error);
        if (error) throw std::runtime_error("cannot write " + exported.mtlPath + ": " + error.message());
    }
    try {
        exported.triangles =
            writeObj(path, runs, anyMaterial ? fs::path(exported.mtlPath).filename().string() : std::string()).triangles;
    } catch (...) {
        if (anyMaterial) {
            std::error_code ignored;
            // The error_code form does not throw, so the export's own exception is the one that
            // reaches the caller.
            fs::remove(exported.mtlPath, ignored);
        }
        throw;
    }
    return exported;
}

} // namespace quorvel
