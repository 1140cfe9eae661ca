#include "model_loading/MeshSimplification.hpp"

#include <meshoptimizer.h>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace quorvel {

namespace {

// Relative to the model's extent. Loose on purpose: the stand-in exists to
// meet a triangle budget, and on a smooth surface the simplifier reaches the
// target count long before this error; the bound only stops it from wrecking
// a surface that cannot get there (those go to the sloppy pass).
constexpr float kTargetError = 0.05f;
// Above this many times the target the topology-keeping result is given up.
constexpr std::size_t kSloppyFactor = 2;

bool isCancelled(const std::atomic<bool>* cancelled) {
    return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
}

// The corners of all runs as one indexed mesh: equal corners (bitwise, with
// -0 folded into +0 so that the simplifier's own position matching, which is
// bitwise too, sees one point) share a vertex. Open addressing with linear
// probing over vertex numbers; a std::unordered_map would allocate a node per
// vertex, millions for a large model.
class Welder {
public:
    explicit Welder(std::size_t corners) {
        std::size_t capacity = 1024;
        while (capacity < corners / 2) capacity *= 2;
        table.assign(capacity, kEmpty);
    }

    uint32_t add(const Vertex& corner, uint32_t slot) {
        float f[8];
        std::memcpy(f, &corner, sizeof f);
        for (float& value : f) value += 0.0f; // -0 -> +0
        Vertex v;
        std::memcpy(&v, f, sizeof v);
        const std::size_t mask = table.size() - 1;
        for (std::size_t at = hashOf(v, slot) & mask;; at = (at + 1) & mask) {
            const uint32_t found = table[at];
            if (found == kEmpty) {
                const auto index = static_cast<uint32_t>(vertices.size());
                vertices.push_back(v);
                slots.push_back(slot);
                table[at] = index;
                if (vertices.size() * 2 > table.size()) grow();
                return index;
            }
            if (slots[found] == slot && std::memcmp(&vertices[found], &v, sizeof(Vertex)) == 0) return found;
        }
    }

    // Frees the lookup table once every corner is in; the vertices stay.
    void finish() { std::vector<uint32_t>().swap(table); }

    std::vector<Vertex> vertices;
    std::vector<uint32_t> slots; // material slot of each vertex

private:
    static constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();

    static std::size_t hashOf(const Vertex& v, uint32_t slot) {
        uint32_t words[8];
        std::memcpy(words, &v, sizeof words);
        uint64_t h = slot * 0x9E3779B97F4A7C15ull;
        for (const uint32_t w : words) {
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }

    void grow() {
        table.assign(table.size() * 2, kEmpty);
        const std::size_t mask = table.size() - 1;
        for (uint32_t i = 0; i < vertices.size(); ++i) {
            std::size_t at = hashOf(vertices[i], slots[i]) & mask;
            while (table[at] != kEmpty) at = (at + 1) & mask;
            table[at] = i;
        }
    }

    std::vector<uint32_t> table;
};

bool degenerate(uint32_t a, uint32_t b, uint32_t c) { return a == b || b == c || a == c; }

} // namespace

SimplifiedModel simplifyTriangles(const std::vector<TriangleRun>& runs, std::size_t targetTriangles,
                                  const std::atomic<bool>* cancelled) {
    // Materials in the order they first appear; each run's slot among them.
    std::vector<int32_t> materials;
    std::vector<uint32_t> runSlots(runs.size());
    std::unordered_map<int32_t, uint32_t> slotOf;
    std::size_t corners = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t count = runs[r].vertices.size();
        if (count % 3 != 0)
            throw std::runtime_error("Cannot simplify triangle run " + std::to_string(r) + ": " +
                                     std::to_string(count) + " vertices is not a whole number of triangles");
        if (count == 0) continue;
        corners += count;
        const auto [it, added] = slotOf.emplace(runs[r].materialIndex, static_cast<uint32_t>(materials.size()));
        if (added) materials.push_back(runs[r].materialIndex);
        runSlots[r] = it->second;
    }
    if (corners > std::numeric_limits<uint32_t>::max())
        throw std::runtime_error("Cannot simplify a model of " + std::to_string(corners / 3) +
                                 " triangles: too many corners for 32-bit indices");

    SimplifiedModel out;
    if (corners == 0 || isCancelled(cancelled)) return out;
    const std::size_t inputTriangles = corners / 3;

    if (targetTriangles >= inputTriangles) {
        out.runs.resize(materials.size());
        for (std::size_t s = 0; s < materials.size(); ++s) out.runs[s].materialIndex = materials[s];
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (runs[r].vertices.empty()) continue;
            std::vector<Vertex>& into = out.runs[runSlots[r]].vertices;
            into.insert(into.end(), runs[r].vertices.begin(), runs[r].vertices.end());
        }
        out.triangles = inputTriangles;
        return out;
    }

    // Weld, leaving out triangles that collapse onto one vertex already.
    Welder welder(corners);
    std::vector<uint32_t> indices;
    indices.reserve(corners);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::vector<Vertex>& vertices = runs[r].vertices;
        for (std::size_t i = 0; i < vertices.size(); i += 3) {
            const uint32_t a = welder.add(vertices[i], runSlots[r]);
            const uint32_t b = welder.add(vertices[i + 1], runSlots[r]);
            const uint32_t c = welder.add(vertices[i + 2], runSlots[r]);
            if (degenerate(a, b, c)) continue;
            indices.insert(indices.end(), {a, b, c});
        }
    }
    welder.finish();
    if (indices.empty() || isCancelled(cancelled)) return out;

    const std::vector<Vertex>& vertices = welder.vertices;
    const std::size_t targetIndices = targetTriangles * 3;
    std::vector<uint32_t> simplified(indices.size());
    simplified.resize(meshopt_simplify(simplified.data(), indices.data(), indices.size(), &vertices[0].position.x,
                                       vertices.size(), sizeof(Vertex), targetIndices, kTargetError, 0, nullptr));
    std::vector<uint32_t>().swap(indices);
    if (isCancelled(cancelled)) return out;

    // Seams lock vertices: where they meet in threes or more (a flat-shaded
    // surface has that at every point) the topology-keeping simplifier cannot
    // move them and stops far short. The sloppy simplifier merges vertices by
    // grid cell regardless of seams and always gets to the target, at the
    // price of smeared texture seams and material borders.
    if (simplified.size() > kSloppyFactor * targetIndices) {
        std::vector<uint32_t> sloppy(simplified.size());
        sloppy.resize(meshopt_simplifySloppy(sloppy.data(), simplified.data(), simplified.size(),
                                             &vertices[0].position.x, vertices.size(), sizeof(Vertex), targetIndices,
                                             1.0f, nullptr));
        simplified.swap(sloppy);
        out.sloppy = true;
        if (isCancelled(cancelled)) return SimplifiedModel{};
    }

    // Each kept triangle goes to its material's run. After the sloppy pass a
    // triangle's corners may carry different materials: most of them decide.
    const std::vector<uint32_t>& slots = welder.slots;
    const auto slotOfTriangle = [&](std::size_t i) {
        const uint32_t a = slots[simplified[i]], b = slots[simplified[i + 1]], c = slots[simplified[i + 2]];
        return b == c ? b : a;
    };
    std::vector<std::size_t> perSlot(materials.size(), 0);
    for (std::size_t i = 0; i < simplified.size(); i += 3)
        if (!degenerate(simplified[i], simplified[i + 1], simplified[i + 2])) ++perSlot[slotOfTriangle(i)];
    std::vector<TriangleRun> byMaterial(materials.size());
    for (std::size_t s = 0; s < materials.size(); ++s) {
        byMaterial[s].materialIndex = materials[s];
        byMaterial[s].vertices.reserve(perSlot[s] * 3);
    }
    for (std::size_t i = 0; i < simplified.size(); i += 3) {
        if (degenerate(simplified[i], simplified[i + 1], simplified[i + 2])) continue;
        std::vector<Vertex>& into = byMaterial[slotOfTriangle(i)].vertices;
        for (std::size_t k = 0; k < 3; ++k) into.push_back(vertices[simplified[i + k]]);
    }
    for (TriangleRun& run : byMaterial) {
        if (run.vertices.empty()) continue;
        out.triangles += run.vertices.size() / 3;
        out.runs.push_back(std::move(run));
    }
    if (isCancelled(cancelled)) return SimplifiedModel{};
    return out;
}

} // namespace quorvel
