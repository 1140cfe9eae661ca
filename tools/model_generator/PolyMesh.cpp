/*
 * Collects a polygon mesh in memory and writes it as OBJ text, with a companion writer for MTL.
 * Builders add vertices and texture coordinates first and use the returned zero-based indices as
 * face corners. writeObj then dumps the lists and turns the indices into the one-based ones of
 * OBJ. Both writers open, fill and finish a stream through shared helpers that throw on failure.
 */
#include "PolyMesh.hpp"

#include <glm/geometric.hpp>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace quorvel::modelgen {

// 0.5 prints as 0.500000 and is cut to 0.5; 2 loses its dot as well; -0.0000001 rounds to
// -0.000000, is cut to -0 and becomes 0.
std::string formatFloat(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    std::string result(text);
    const auto dot = result.find('.');
    if (dot != std::string::npos) {
        auto end = result.find_last_not_of('0');
        if (end == dot) --end;
        result.erase(end + 1);
    }
    if (result == "-0") result = "0";
    return result;
}

// Both lists grow together, so one index serves position and normal. The normal must not be zero,
// since it is divided by its length.
uint32_t PolyMesh::addVertex(const glm::vec3& position, const glm::vec3& normal) {
    positions.push_back(position);
    normals.push_back(glm::normalize(normal));
    return static_cast<uint32_t>(positions.size() - 1);
}

// Only exactly equal floats are merged. The map stores the list size before the push, which is the
// index the new entry gets; pushing to texCoords directly would bypass the lookup.
uint32_t PolyMesh::addTexCoord(const glm::vec2& texCoord) {
    const auto [it, inserted] =
        texCoordIndex.try_emplace({texCoord.x, texCoord.y}, static_cast<uint32_t>(texCoords.size()));
    if (inserted) texCoords.push_back(texCoord);
    return it->second;
}

void PolyMesh::addTriangle(Corner a, Corner b, Corner c, uint32_t material) {
    Face face;
    face.corners = {a, b, c, Corner{}};
    face.size = 3;
    face.material = material;
    faces.push_back(face);
}

// Both halves keep the winding of the quad and count as two faces.
void PolyMesh::addQuad(FaceKind kind, Corner a, Corner b, Corner c, Corner d, uint32_t material) {
    if (kind == FaceKind::Triangles) {
        addTriangle(a, b, c, material);
        addTriangle(a, c, d, material);
        return;
    }
    Face face;
    face.corners = {a, b, c, d};
    face.size = 4;
    face.material = material;
    faces.push_back(face);
}

namespace {

// Binary mode keeps line ends as a single newline on every platform.
std::ofstream openForWriting(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return out;
}

// Buffered data may fail to reach the disk only at close, and the stream's destructor would not
// report that.
void finish(std::ofstream& out, const std::filesystem::path& file) {
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

} // namespace

void PolyMesh::writeObj(const std::filesystem::path& file, const std::string& mtlLibrary,
                        const std::string& comment) const {
    std::ofstream out = openForWriting(file);
    out << "# " << comment << "\n";
    out << "# " << positions.size() << " vertices, " << faces.size() << " faces\n";
    if (!mtlLibrary.empty()) out << "mtllib " << mtlLibrary << "\n";
    for (const glm::vec3& p : positions)
        out << "v " << formatFloat(p.x) << ' ' << formatFloat(p.y) << ' ' << formatFloat(p.z) << '\n';
    for (const glm::vec2& t : texCoords) out << "vt " << formatFloat(t.x) << ' ' << formatFloat(t.y) << '\n';
    for (const glm::vec3& n : normals)
        out << "vn " << formatFloat(n.x) << ' ' << formatFloat(n.y) << ' ' << formatFloat(n.z) << '\n';

    bool first = true;
    uint32_t current = 0;
    for (const Face& face : faces) {
        // `first` forces a line for the first face even when its material is 0, the starting value
        // of `current`.
        if (!materials.empty() && (first || face.material != current)) {
            // at() throws std::out_of_range for a material index without a name.
            out << "usemtl " << materials.at(face.material) << '\n';
            current = face.material;
            first = false;
        }
        out << 'f';
        for (uint32_t i = 0; i < face.size; ++i) {
            const Corner& c = face.corners[i];
            // Vertex 4 with texture coordinate 6 is written as 5/7/5; the normal repeats the
            // vertex index.
            out << ' ' << c.vertex + 1 << '/' << c.texCoord + 1 << '/' << c.vertex + 1;
        }
        out << '\n';
    }
    finish(out, file);
}

void writeMtl(const std::filesystem::path& file, const std::vector<MaterialDesc>& materials) {
    std::ofstream out = openForWriting(file);
    for (const MaterialDesc& m : materials) {
        out << "newmtl " << m.name << '\n';
        out << "Kd " << formatFloat(m.diffuse.r) << ' ' << formatFloat(m.diffuse.g) << ' ' << formatFloat(m.diffuse.b)
            << '\n';
        out << "Ks " << formatFloat(m.specular.r) << ' ' << formatFloat(m.specular.g) << ' '
            << formatFloat(m.specular.b) << '\n';
        out << "Ns " << formatFloat(m.shininess) << '\n';
        // Fully opaque, and lighting model 2, which turns on the highlight that Ks and Ns
        // describe.
        out << "d 1\n";
        out << "illum 2\n";
        if (!m.diffuseMap.empty()) out << "map_Kd " << m.diffuseMap << '\n';
        out << '\n';
    }
    finish(out, file);
}

} // namespace quorvel::modelgen
