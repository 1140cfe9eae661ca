#include "ScanMesh.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorvel::modelgen {

namespace {

// Small deterministic hash for the polygon mix.
uint32_t mix(uint32_t a, uint32_t b, uint32_t seed) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// A sphere with bumps of several sizes, like a scanned body: radius as a
// function of the direction.
float radiusAt(float theta, float phi, float seed) {
    return 1.0f + 0.08f * std::sin(5.0f * theta + seed) * std::sin(4.0f * phi) +
           0.03f * std::sin(17.0f * theta + 2.0f * seed) * std::cos(13.0f * phi) +
           0.01f * std::sin(61.0f * theta) * std::sin(47.0f * phi + seed);
}

glm::vec3 pointAt(float theta, float phi, float seed) {
    const float r = radiusAt(theta, phi, seed);
    return r * glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
}

class ObjWriter {
public:
    explicit ObjWriter(const std::filesystem::path& file) : out(std::fopen(file.c_str(), "wb"), &std::fclose) {
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }
    void vec3(const char* tag, const glm::vec3& v) { std::fprintf(out.get(), "%s %.6f %.6f %.6f\n", tag, v.x, v.y, v.z); }
    void vec2(const char* tag, const glm::vec2& v) { std::fprintf(out.get(), "%s %.6f %.6f\n", tag, v.x, v.y); }
    // Corners are 1-based OBJ indices; the position, texture and normal lists run in step.
    void face(const uint32_t* corners, int count, bool normals) {
        std::fputc('f', out.get());
        for (int i = 0; i < count; ++i) {
            if (normals)
                std::fprintf(out.get(), " %u/%u/%u", corners[i], corners[i], corners[i]);
            else
                std::fprintf(out.get(), " %u/%u", corners[i], corners[i]);
        }
        std::fputc('\n', out.get());
    }
    void line(const char* text) { std::fputs(text, out.get()); }
    void finish(const std::filesystem::path& file) {
        if (std::fflush(out.get()) != 0 || std::ferror(out.get())) throw std::runtime_error("cannot write " + file.string());
    }

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out;
};

} // namespace

uint64_t writeScanMesh(const std::filesystem::path& objFile, const ScanMeshOptions& options) {
    // A latitude-longitude grid of `columns` x `rows` cells, closed by a fan at
    // each pole: 2 * columns * (rows - 1) triangles. Columns are even so that
    // cells pair up along a row.
    const double wanted = std::max<double>(options.triangles, 400.0);
    auto rows = static_cast<uint32_t>(std::lround(std::sqrt(wanted / 4.0)));
    rows = std::max(rows, 4u);
    auto columns = static_cast<uint32_t>(std::lround(wanted / (2.0 * (rows - 1))));
    columns = std::max(columns + (columns % 2), 8u);

    if (objFile.has_parent_path()) std::filesystem::create_directories(objFile.parent_path());
    ObjWriter out(objFile);
    out.line("# scan-like test surface for import benchmarks; written by tools/model_generator\n");
    out.line("o scan\n");

    const float seed = static_cast<float>(options.seed % 1000u) * 0.37f;
    const float pi = glm::pi<float>();
    // Grid vertices: rows - 1 rings of `columns` points (the seam column is
    // shared), then the two poles.
    const auto ring = [&](uint32_t j) { return static_cast<float>(j) / static_cast<float>(rows) * pi; };
    const auto around = [&](uint32_t i) { return static_cast<float>(i) / static_cast<float>(columns) * 2.0f * pi; };
    const float step = 1e-3f;
    const auto emit = [&](float theta, float phi, const glm::vec2& uv) {
        const glm::vec3 p = pointAt(theta, phi, seed);
        out.vec3("v", p);
        out.vec2("vt", uv);
        if (options.normals) {
            // The surface normal from two small steps along the grid
            // directions (the radial direction at the poles).
            const glm::vec3 dt = pointAt(theta + step, phi, seed) - p;
            const glm::vec3 dp = pointAt(theta, phi + step, seed) - p;
            glm::vec3 n = glm::cross(dp, dt);
            if (glm::length(n) < 1e-12f || std::sin(theta) < 1e-3f) n = p;
            out.vec3("vn", glm::normalize(n));
        }
    };
    for (uint32_t j = 1; j < rows; ++j)
        for (uint32_t i = 0; i < columns; ++i)
            emit(ring(j), around(i),
                 glm::vec2(static_cast<float>(i) / static_cast<float>(columns), 1.0f - static_cast<float>(j) / static_cast<float>(rows)));
    emit(0.0f, 0.0f, glm::vec2(0.5f, 1.0f));
    emit(pi, 0.0f, glm::vec2(0.5f, 0.0f));
    const uint32_t north = (rows - 1) * columns + 1; // 1-based
    const uint32_t south = north + 1;
    const auto at = [&](uint32_t j, uint32_t i) { return (j - 1) * columns + (i % columns) + 1; };

    uint64_t triangles = 0;
    const auto face = [&](std::initializer_list<uint32_t> corners) {
        out.face(corners.begin(), static_cast<int>(corners.size()), options.normals);
        triangles += corners.size() - 2;
    };
    // The pole fans open the first group; band r of the cells between rings
    // (0 to rows - 3) opens group g + 1 once r reaches g / groups of them.
    uint32_t group = 0;
    const auto openGroup = [&] {
        ++group;
        out.line(("g part" + std::to_string(group) + "\n").c_str());
    };
    if (options.groups > 1) openGroup();
    for (uint32_t i = 0; i < columns; ++i) {
        face({north, at(1, i), at(1, i + 1)});
        face({south, at(rows - 1, i + 1), at(rows - 1, i)});
    }
    // Cells between rings j and j + 1, counter-clockwise seen from outside:
    // a = (j, i), b = (j + 1, i), c = (j + 1, i + 1), d = (j, i + 1).
    for (uint32_t j = 1; j + 1 < rows; ++j) {
        while (options.groups > 1 && group < options.groups &&
               static_cast<uint64_t>(j - 1) * options.groups >= static_cast<uint64_t>(group) * (rows - 2))
            openGroup();
        for (uint32_t i = 0; i < columns; i += 2) {
            const uint32_t a0 = at(j, i), b0 = at(j + 1, i), c0 = at(j + 1, i + 1), d0 = at(j, i + 1);
            const uint32_t c1 = at(j + 1, i + 2), d1 = at(j, i + 2);
            const uint32_t kind = options.mixedPolygons ? mix(i, j, options.seed) % 8u : 0u;
            switch (kind) {
            case 0: case 1: // triangles only
                face({a0, b0, c0});
                face({a0, c0, d0});
                face({d0, c0, c1});
                face({d0, c1, d1});
                break;
            case 2: case 3: case 4: // two quads
                face({a0, b0, c0, d0});
                face({d0, c0, c1, d1});
                break;
            case 5: case 6: // a pentagon and a triangle
                face({a0, b0, c0, c1, d0});
                face({d0, c1, d1});
                break;
            default: // one hexagon over both cells
                face({a0, b0, c0, c1, d1, d0});
                break;
            }
        }
    }
    out.finish(objFile);
    return triangles;
}

std::vector<ScanMeshPreset> scanMeshPresets() {
    const auto preset = [](const char* name, uint32_t triangles, bool normals, bool mixed, uint32_t seed,
                           uint32_t groups = 1) {
        ScanMeshPreset p;
        p.name = name;
        p.options.triangles = triangles;
        p.options.normals = normals;
        p.options.mixedPolygons = mixed;
        p.options.seed = seed;
        p.options.groups = groups;
        return p;
    };
    return {
        preset("scan_124k_no_normals.obj", 124000, false, false, 1),
        preset("scan_56k_normals.obj", 56000, true, false, 2),
        preset("scan_65k_mixed_no_normals.obj", 65000, false, true, 3),
        preset("scan_150k_normals.obj", 150000, true, false, 4),
        preset("scan_100k_mixed_normals.obj", 100000, true, true, 5),
        preset("scan_124k_8_groups_no_normals.obj", 124000, false, false, 6, 8),
    };
}

} // namespace quorvel::modelgen
