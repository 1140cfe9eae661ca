#include "Shapes.hpp"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>

namespace quorvel::modelgen {

namespace {

constexpr float pi = 3.14159265358979323846f;

using Corner = PolyMesh::Corner;

} // namespace

PolyMesh icosphere(uint32_t subdivisions, float radius) {
    PolyMesh mesh;
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<glm::vec3> points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                     {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (glm::vec3& p : points) p = glm::normalize(p);
    std::vector<std::array<uint32_t, 3>> triangles = {
        {0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};

    for (uint32_t level = 0; level < subdivisions; ++level) {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> midpoints;
        const auto midpoint = [&](uint32_t a, uint32_t b) {
            const auto key = std::minmax(a, b);
            const auto [it, inserted] = midpoints.try_emplace(key, static_cast<uint32_t>(points.size()));
            if (inserted) points.push_back(glm::normalize(points[a] + points[b]));
            return it->second;
        };
        std::vector<std::array<uint32_t, 3>> finer;
        for (const auto& [a, b, c] : triangles) {
            const uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            finer.push_back({a, ab, ca});
            finer.push_back({b, bc, ab});
            finer.push_back({c, ca, bc});
            finer.push_back({ab, bc, ca});
        }
        triangles = std::move(finer);
    }

    for (const glm::vec3& p : points) mesh.addVertex(p * radius, p);

    // Longitude runs once around; a triangle that straddles the wrap-around
    // gets its small longitudes moved past 1 so it does not smear the whole
    // texture across itself.
    for (const auto& triangle : triangles) {
        std::array<glm::vec2, 3> uv;
        for (int i = 0; i < 3; ++i) {
            const glm::vec3& p = points[triangle[i]];
            uv[i] = {std::atan2(p.x, p.z) / (2.0f * pi) + 0.5f, std::asin(glm::clamp(p.y, -1.0f, 1.0f)) / pi + 0.5f};
        }
        const float maxU = std::max({uv[0].x, uv[1].x, uv[2].x});
        for (glm::vec2& c : uv)
            if (maxU - c.x > 0.5f) c.x += 1.0f;
        mesh.addTriangle({triangle[0], mesh.addTexCoord(uv[0])}, {triangle[1], mesh.addTexCoord(uv[1])},
                         {triangle[2], mesh.addTexCoord(uv[2])}, 0);
    }
    return mesh;
}

PolyMesh torus(FaceKind kind, uint32_t majorSegments, uint32_t minorSegments, float major, float minor,
               uint32_t materialCount, uint32_t bandWidth) {
    PolyMesh mesh;
    const auto vertex = [&](uint32_t i, uint32_t j) { return (i % majorSegments) * minorSegments + j % minorSegments; };
    for (uint32_t i = 0; i < majorSegments; ++i) {
        const float theta = 2.0f * pi * static_cast<float>(i) / static_cast<float>(majorSegments);
        const glm::vec3 out(std::sin(theta), 0.0f, std::cos(theta));
        for (uint32_t j = 0; j < minorSegments; ++j) {
            const float phi = 2.0f * pi * static_cast<float>(j) / static_cast<float>(minorSegments);
            const glm::vec3 normal = out * std::cos(phi) + glm::vec3(0.0f, std::sin(phi), 0.0f);
            mesh.addVertex(out * major + normal * minor, normal);
        }
    }
    for (uint32_t i = 0; i < majorSegments; ++i) {
        const uint32_t material = (i / bandWidth) % materialCount;
        for (uint32_t j = 0; j < minorSegments; ++j) {
            // The texture wraps twice around the ring and once around the tube.
            const auto corner = [&](uint32_t a, uint32_t b) {
                const glm::vec2 uv(2.0f * static_cast<float>(a) / static_cast<float>(majorSegments),
                                   static_cast<float>(b) / static_cast<float>(minorSegments));
                return Corner{vertex(a, b), mesh.addTexCoord(uv)};
            };
            mesh.addQuad(kind, corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1), material);
        }
    }
    return mesh;
}

PolyMesh roundedCube(FaceKind kind, float halfSize, float radius) {
    PolyMesh mesh;
    const float inner = halfSize - radius;
    const std::array<float, 4> grid = {-halfSize, -inner, inner, halfSize};

    // Vertices are keyed by their lattice cell so that faces meeting at an
    // edge share them.
    std::map<std::array<uint32_t, 3>, uint32_t> vertices;
    const auto vertex = [&](const std::array<uint32_t, 3>& lattice) {
        const auto [it, inserted] = vertices.try_emplace(lattice, 0u);
        if (inserted) {
            const glm::vec3 p(grid[lattice[0]], grid[lattice[1]], grid[lattice[2]]);
            const glm::vec3 core = glm::clamp(p, glm::vec3(-inner), glm::vec3(inner));
            const glm::vec3 normal = glm::normalize(p - core);
            it->second = mesh.addVertex(core + normal * radius, normal);
        }
        return it->second;
    };

    for (uint32_t axis = 0; axis < 3; ++axis)
        for (int sign : {1, -1}) {
            // (u, v) span the face with u x v pointing outward.
            uint32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
            if (sign < 0) std::swap(u, v);
            const uint32_t level = sign > 0 ? 3u : 0u;
            const auto corner = [&](uint32_t a, uint32_t b) {
                std::array<uint32_t, 3> lattice{};
                lattice[axis] = level;
                lattice[u] = a;
                lattice[v] = b;
                const glm::vec2 uv((grid[a] + halfSize) / (2.0f * halfSize), (grid[b] + halfSize) / (2.0f * halfSize));
                return Corner{vertex(lattice), mesh.addTexCoord(uv)};
            };
            for (uint32_t b = 0; b < 3; ++b)
                for (uint32_t a = 0; a < 3; ++a)
                    mesh.addQuad(kind, corner(a, b), corner(a + 1, b), corner(a + 1, b + 1), corner(a, b + 1), 0);
        }
    return mesh;
}

PolyMesh lathe(FaceKind kind, uint32_t segments, const std::vector<ProfilePoint>& profile) {
    if (profile.size() < 3 || profile.front().r != 0.0f || profile.back().r != 0.0f)
        throw std::invalid_argument("a lathe profile runs from pole to pole");
    if (kind == FaceKind::Quads && segments % 2 != 0)
        throw std::invalid_argument("a quad lathe needs an even number of segments");

    PolyMesh mesh;
    const std::size_t last = profile.size() - 1;

    // Outward normals in the (r, y) plane; v runs along the profile's length.
    std::vector<glm::vec2> normals(profile.size());
    std::vector<float> v(profile.size(), 0.0f);
    for (std::size_t k = 0; k <= last; ++k) {
        if (profile[k].normal) {
            normals[k] = glm::normalize(*profile[k].normal);
        } else if (k == 0 || k == last) {
            normals[k] = {0.0f, k == 0 ? -1.0f : 1.0f};
        } else {
            const glm::vec2 tangent(profile[k + 1].r - profile[k - 1].r, profile[k + 1].y - profile[k - 1].y);
            normals[k] = glm::normalize(glm::vec2(tangent.y, -tangent.x));
        }
        if (k > 0)
            v[k] = v[k - 1] + glm::length(glm::vec2(profile[k].r - profile[k - 1].r, profile[k].y - profile[k - 1].y));
    }
    for (float& value : v) value /= v[last];

    const uint32_t bottom = mesh.addVertex({0.0f, profile[0].y, 0.0f}, {0.0f, -1.0f, 0.0f});
    std::vector<uint32_t> ringStart(profile.size(), 0);
    for (std::size_t k = 1; k < last; ++k) {
        ringStart[k] = static_cast<uint32_t>(mesh.positions.size());
        for (uint32_t i = 0; i < segments; ++i) {
            const float theta = 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
            const glm::vec3 out(std::sin(theta), 0.0f, std::cos(theta));
            mesh.addVertex(out * profile[k].r + glm::vec3(0.0f, profile[k].y, 0.0f),
                           out * normals[k].x + glm::vec3(0.0f, normals[k].y, 0.0f));
        }
    }
    const uint32_t top = mesh.addVertex({0.0f, profile[last].y, 0.0f}, {0.0f, 1.0f, 0.0f});

    const auto u = [&](float i) { return i / static_cast<float>(segments); };
    const auto ring = [&](std::size_t k, uint32_t i) {
        return Corner{ringStart[k] + i % segments, mesh.addTexCoord({u(static_cast<float>(i)), v[k]})};
    };
    const auto pole = [&](uint32_t vertex, float i, float vv) { return Corner{vertex, mesh.addTexCoord({u(i), vv})}; };

    if (kind == FaceKind::Quads) {
        for (uint32_t i = 0; i < segments; i += 2) {
            mesh.addQuad(kind, pole(bottom, static_cast<float>(i) + 1.0f, 0.0f), ring(1, i + 2), ring(1, i + 1),
                         ring(1, i), 0);
            mesh.addQuad(kind, pole(top, static_cast<float>(i) + 1.0f, 1.0f), ring(last - 1, i),
                         ring(last - 1, i + 1), ring(last - 1, i + 2), 0);
        }
    } else {
        for (uint32_t i = 0; i < segments; ++i) {
            mesh.addTriangle(pole(bottom, static_cast<float>(i) + 0.5f, 0.0f), ring(1, i + 1), ring(1, i), 0);
            mesh.addTriangle(pole(top, static_cast<float>(i) + 0.5f, 1.0f), ring(last - 1, i), ring(last - 1, i + 1),
                             0);
        }
    }
    for (std::size_t k = 1; k + 1 < last; ++k)
        for (uint32_t i = 0; i < segments; ++i)
            mesh.addQuad(kind, ring(k, i), ring(k, i + 1), ring(k + 1, i + 1), ring(k + 1, i), 0);
    return mesh;
}

PolyMesh capsule(FaceKind kind, uint32_t segments, uint32_t capRings, float radius, float halfLength) {
    std::vector<ProfilePoint> profile;
    // Bottom hemisphere from the pole up to its equator.
    for (uint32_t k = 0; k <= capRings + 1; ++k) {
        const float a = 0.5f * pi * static_cast<float>(k) / static_cast<float>(capRings + 1);
        profile.push_back({radius * std::sin(a), -halfLength - radius * std::cos(a), glm::vec2(std::sin(a), -std::cos(a))});
    }
    profile.front().r = 0.0f;
    profile.push_back({radius, 0.0f, glm::vec2(1.0f, 0.0f)});
    for (uint32_t k = capRings + 2; k-- > 0;) {
        const float a = 0.5f * pi * static_cast<float>(k) / static_cast<float>(capRings + 1);
        profile.push_back({radius * std::sin(a), halfLength + radius * std::cos(a), glm::vec2(std::sin(a), std::cos(a))});
    }
    profile.back().r = 0.0f;
    return lathe(kind, segments, profile);
}

PolyMesh pawn(FaceKind kind, uint32_t segments) {
    // Base, body, collar and a ball for the head (centre 0.62, radius 0.36).
    const float headY = 0.62f, headR = 0.36f;
    const auto head = [&](float degrees) {
        const float a = degrees * pi / 180.0f;
        return ProfilePoint{headR * std::sin(a), headY - headR * std::cos(a), glm::vec2(std::sin(a), -std::cos(a))};
    };
    const std::vector<ProfilePoint> profile = {
        {0.0f, -1.0f, std::nullopt},   {0.42f, -1.0f, std::nullopt}, {0.55f, -0.93f, std::nullopt},
        {0.55f, -0.82f, std::nullopt}, {0.42f, -0.74f, std::nullopt}, {0.30f, -0.6f, std::nullopt},
        {0.22f, -0.25f, std::nullopt}, {0.17f, 0.1f, std::nullopt},  {0.32f, 0.2f, std::nullopt},
        {0.17f, 0.3f, std::nullopt},   head(50.0f),                  head(90.0f),
        head(135.0f),                  {0.0f, headY + headR, std::nullopt}};
    return lathe(kind, segments, profile);
}

} // namespace quorvel::modelgen
