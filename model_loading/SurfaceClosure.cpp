#include "model_loading/SurfaceClosure.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace quorvel {

namespace {

// One number for every distinct position value (x, y, z compared bit for bit
// after folding -0 into +0), so repeated `v` lines count as one position.
std::vector<uint32_t> weldedPositions(const std::vector<float>& xyz) {
    struct Key {
        uint32_t bits[3];
        bool operator==(const Key& other) const { return std::memcmp(bits, other.bits, sizeof bits) == 0; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            uint64_t h = 1469598103934665603ull;
            for (const uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
            return static_cast<std::size_t>(h);
        }
    };
    const std::size_t count = xyz.size() / 3;
    std::vector<uint32_t> welded(count);
    std::unordered_map<Key, uint32_t, KeyHash> first;
    first.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Key key{};
        for (int c = 0; c < 3; ++c) {
            const float value = xyz[3 * i + static_cast<std::size_t>(c)] + 0.0f; // -0 -> +0
            std::memcpy(&key.bits[c], &value, sizeof value);
        }
        welded[i] = first.emplace(key, static_cast<uint32_t>(i)).first->second;
    }
    return welded;
}

} // namespace

bool isClosedSurface(const BaseMeshSource& source) {
    const std::size_t corners = source.cornerPositions.size();
    const auto faceSize = static_cast<std::size_t>(source.faceSize);
    if (corners == 0 || faceSize < 3 || corners % faceSize != 0) return false;
    const std::size_t positions = source.positions.size() / 3;
    const std::vector<uint32_t> welded = weldedPositions(source.positions);

    // Every side of every face as (from, to), and the same sides reversed: a
    // closed, consistently turned surface has each side once, and its sides
    // are its reversed sides.
    std::vector<uint64_t> sides, reversed;
    sides.reserve(corners);
    reversed.reserve(corners);
    for (std::size_t face = 0; face < corners; face += faceSize)
        for (std::size_t k = 0; k < faceSize; ++k) {
            const uint32_t a = source.cornerPositions[face + k];
            const uint32_t b = source.cornerPositions[face + (k + 1) % faceSize];
            if (a >= positions || b >= positions) return false;
            const uint64_t from = welded[a], to = welded[b];
            if (from == to) continue;
            sides.push_back(from << 32 | to);
            reversed.push_back(to << 32 | from);
        }
    if (sides.empty()) return false;
    std::sort(sides.begin(), sides.end());
    if (std::adjacent_find(sides.begin(), sides.end()) != sides.end()) return false;
    std::sort(reversed.begin(), reversed.end());
    if (sides != reversed) return false;

    // Turned outwards: the faces enclose a positive volume (the sum of the
    // signed volumes of the tetrahedra from the origin over each face's fan).
    // An inside-out model shows its far side's front from outside.
    double volume = 0.0;
    const auto at = [&](uint32_t index) {
        const float* p = source.positions.data() + 3 * static_cast<std::size_t>(index);
        return std::array<double, 3>{p[0], p[1], p[2]};
    };
    for (std::size_t face = 0; face < corners; face += faceSize) {
        const auto a = at(source.cornerPositions[face]);
        for (std::size_t k = 1; k + 1 < faceSize; ++k) {
            const auto b = at(source.cornerPositions[face + k]);
            const auto c = at(source.cornerPositions[face + k + 1]);
            volume += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                      a[2] * (b[0] * c[1] - b[1] * c[0]);
        }
    }
    return volume > 0.0;
}

} // namespace quorvel
