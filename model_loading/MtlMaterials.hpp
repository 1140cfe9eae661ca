// What an MTL material says: its colours and texture names, and where the
// pictures it names are found (also when a name was written on another
// system: backslashes as folder separators, another machine's absolute path,
// another letter case than the file on disk). Nothing here touches OpenGL.
#pragma once

#include <glm/vec4.hpp>
#include <tiny_obj_loader.h>

#include <string>

namespace quorvel {

// A material's values and texture names as read from its MTL entry.
struct MaterialValues {
    glm::vec4 diffuse{0.0f};  // Kd, Ns; Kd becomes white when a diffuse map is named and Kd is 0 0 0 or absent
    glm::vec4 specular{0.0f}; // Ks, d; Ks becomes white when a specular map is named and Ks is 0 0 0
    bool dissolved = false;   // d < 1
    std::string diffuseTexture;  // map_Kd
    std::string specularTexture; // map_Ks
    std::string normalTexture;   // map_bump / bump
};
MaterialValues materialValues(const tinyobj::material_t& material);

// The folder part of `path` including its last '/' or '\'; empty if it has none.
std::string baseFolderOf(const std::string& path);

// The path a texture named in an MTL file is first looked for at (findTexture
// tries fallbacks when it names no file): drive-qualified names ("C:...") as
// they are, everything else relative to `baseFolder`.
std::string texturePath(const std::string& name, const std::string& baseFolder);


struct TextureLocation {
    std::string path;      // the path to load
    bool fallback = false; // the path as built named no file and one of the fallbacks found `path`
};

// Where the texture `name` (as written in the MTL file) is loaded from, for a
// model in `baseFolder` (as baseFolderOf gives it). The path texturePath builds
// is taken when it names an existing file (anything but a folder). Only
// otherwise, the first of these that names a file is taken, as a fallback:
//  1. that path with every '\' in the name read as a folder separator;
//  2. the same, with the name's components matched case-insensitively, one
//     folder level at a time, against what is on disk;
//  3. the name's last component alone in `baseFolder`, also case-insensitively.
// When none does, the result is the path as built, without fallback, so the
// loader fails on it with its usual message. Fallback paths use '/' and leave
// out "." and empty components, so two spellings of one file give one path.
TextureLocation findTexture(const std::string& name, const std::string& baseFolder);

} // namespace quorvel
