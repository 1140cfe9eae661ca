#include "model_loading/SurfaceBending.hpp"

#include "model_loading/NormalGeneration.hpp"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace quorvel {

namespace {

constexpr uint32_t none = std::numeric_limits<uint32_t>::max();

static_assert(sizeof(glm::vec3) == 3 * sizeof(float), "normals are compared as three packed floats");

bool sameBits(const glm::vec3& a, const glm::vec3& b) { return std::memcmp(&a.x, &b.x, sizeof(glm::vec3)) == 0; }

std::array<uint32_t, 3> bitsOf(const glm::vec3& n) {
    std::array<uint32_t, 3> bits;
    std::memcpy(bits.data(), &n.x, sizeof bits);
    return bits;
}

enum class FaceKind : uint8_t { LeftOut, Flat, Curved };

// Scratch space for clustering the normals at one position, reused from
// position to position.
struct Clusters {
    struct Distinct {
        uint32_t first;      // the first corner (in corner order) with this normal
        uint32_t begin, end; // its corners in `corners`
    };
    std::vector<uint32_t> corners;
    std::vector<Distinct> distinct;
    std::vector<glm::dvec3> units; // zero for a normal without direction
    std::vector<uint32_t> byX;     // the distinct normals with a direction, by the x of their unit
    std::vector<uint32_t> parent;
    std::vector<glm::vec3> sums;
    std::vector<uint32_t> sizes;

    uint32_t find(uint32_t j) {
        while (parent[j] != j) j = parent[j] = parent[parent[j]];
        return j;
    }
    // The root stays the lowest index, so a cluster's root is its first normal.
    void join(uint32_t a, uint32_t b) {
        a = find(a);
        b = find(b);
        parent[std::max(a, b)] = std::min(a, b);
    }
};

// Gives the curved corners at one position (`at`, in corner order) their
// bending normals in `records`, which already hold their own normals.
void bendAtPosition(const uint32_t* at, uint32_t count, const std::vector<glm::vec3>& normals, double cosLimit,
                    Clusters& s, std::vector<glm::vec4>& records) {
    // Usually every corner here has the same normal, which is its bending.
    const glm::vec3& firstNormal = normals[at[0]];
    if (std::all_of(at + 1, at + count, [&](uint32_t c) { return sameBits(normals[c], firstNormal); })) return;

    // Equal normals side by side, each run led by its first corner; then the
    // runs in the order their normals first appear, which fixes the order of
    // the sums below and which normal is first.
    s.corners.assign(at, at + count);
    std::sort(s.corners.begin(), s.corners.end(), [&normals](uint32_t a, uint32_t b) {
        const auto x = bitsOf(normals[a]), y = bitsOf(normals[b]);
        return x != y ? x < y : a < b;
    });
    s.distinct.clear();
    for (uint32_t r = 0; r < count;) {
        uint32_t end = r + 1;
        while (end < count && sameBits(normals[s.corners[end]], normals[s.corners[r]])) ++end;
        s.distinct.push_back({s.corners[r], r, end});
        r = end;
    }
    std::sort(s.distinct.begin(), s.distinct.end(),
              [](const Clusters::Distinct& a, const Clusters::Distinct& b) { return a.first < b.first; });
    const auto m = static_cast<uint32_t>(s.distinct.size());

    s.units.assign(m, glm::dvec3(0.0));
    s.byX.clear();
    s.parent.resize(m);
    for (uint32_t i = 0; i < m; ++i) {
        s.parent[i] = i;
        const glm::dvec3 n(normals[s.distinct[i].first]);
        const double length = glm::length(n);
        if (!(length > 0.0) || !std::isfinite(length)) continue;
        s.units[i] = n / length;
        s.byX.push_back(i);
    }
    // Unit vectors within the crease angle are within its chord of each
    // other, so in x as well: sorted by x, each normal is tried only against
    // those that follow it within the chord (plus a margin for rounding), not
    // against every normal here.
    std::sort(s.byX.begin(), s.byX.end(), [&s](uint32_t a, uint32_t b) { return s.units[a].x < s.units[b].x; });
    const double reach = std::sqrt(std::max(0.0, 2.0 - 2.0 * cosLimit)) + 1e-6;
    for (std::size_t x = 0; x < s.byX.size(); ++x) {
        const glm::dvec3& a = s.units[s.byX[x]];
        for (std::size_t y = x + 1; y < s.byX.size() && s.units[s.byX[y]].x - a.x <= reach; ++y)
            if (glm::dot(a, s.units[s.byX[y]]) >= cosLimit) s.join(s.byX[x], s.byX[y]);
    }

    s.sums.assign(m, glm::vec3(0.0f));
    s.sizes.assign(m, 0);
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t root = s.find(i);
        s.sums[root] += normals[s.distinct[i].first];
        ++s.sizes[root];
    }
    for (uint32_t root = 0; root < m; ++root) {
        if (s.parent[root] != root || s.sizes[root] < 2) continue; // a single normal bends with itself
        const float length = glm::length(s.sums[root]);
        s.sums[root] = length > 0.0f && std::isfinite(length) ? s.sums[root] / length : normals[s.distinct[root].first];
    }
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t root = s.find(i);
        if (s.sizes[root] < 2) continue;
        for (uint32_t j = s.distinct[i].begin; j < s.distinct[i].end; ++j)
            records[s.corners[j]] = glm::vec4(s.sums[root], 1.0f);
    }
}

} // namespace

std::vector<glm::vec4> bendingRecords(const std::vector<uint32_t>& cornerPositions,
                                      const std::vector<float>& positions,
                                      const std::vector<glm::vec3>& cornerNormals, int faceSize,
                                      float creaseAngleDegrees) {
    if (faceSize != 3 && faceSize != 4) throw std::invalid_argument("bendingRecords: faceSize must be 3 or 4");
    const std::size_t cornerCount = cornerPositions.size();
    if (cornerNormals.size() != cornerCount)
        throw std::runtime_error("bendingRecords: " + std::to_string(cornerCount) + " face corners but " +
                                 std::to_string(cornerNormals.size()) + " normals");
    const auto size = static_cast<uint32_t>(faceSize);
    if (cornerCount % size != 0)
        throw std::runtime_error("bendingRecords: " + std::to_string(cornerCount) +
                                 " face corners do not make whole faces of " + std::to_string(faceSize));
    const std::size_t positionCount = positions.size() / 3;
    if (cornerCount >= none || positionCount >= none)
        throw std::runtime_error("bendingRecords: too many face corners or positions for 32-bit indices");
    const auto faceCount = static_cast<uint32_t>(cornerCount / size);
    const std::vector<glm::vec3>& normals = cornerNormals;

    const std::vector<uint32_t> weld = weldPositions(positions.data(), positionCount);
    std::vector<FaceKind> kinds(faceCount, FaceKind::Curved);
    for (uint32_t f = 0; f < faceCount; ++f) {
        const uint32_t first = f * size;
        if (std::any_of(&cornerPositions[first], &cornerPositions[first] + size,
                        [positionCount](uint32_t p) { return p >= positionCount; }))
            kinds[f] = FaceKind::LeftOut;
        else if (std::all_of(&normals[first + 1], &normals[first] + size,
                             [&](const glm::vec3& n) { return sameBits(n, normals[first]); }))
            kinds[f] = FaceKind::Flat;
    }
    // The welded position of a corner; only for faces not left out.
    const auto at = [&](uint32_t corner) { return weld[cornerPositions[corner]]; };

    // Where every position's corners agree on their normal, bending with the
    // shading normals already closes every edge: nothing to hand over.
    {
        std::vector<uint32_t> firstCorner(positionCount, none);
        bool agree = true;
        for (uint32_t f = 0; f < faceCount && agree; ++f) {
            if (kinds[f] == FaceKind::LeftOut) continue;
            for (uint32_t c = f * size; c < (f + 1) * size; ++c) {
                uint32_t& seen = firstCorner[at(c)];
                if (seen == none) {
                    seen = c;
                } else if (!sameBits(normals[c], normals[seen])) {
                    agree = false;
                    break;
                }
            }
        }
        if (agree) return {};
    }

    std::vector<glm::vec4> records(cornerCount);
    for (uint32_t c = 0; c < cornerCount; ++c) records[c] = glm::vec4(normals[c], 1.0f);

    // Per position: where its corners start in a list grouped by position
    // (counting sort), shifted by one while counting.
    std::vector<uint32_t> runStart(positionCount + 1, 0);
    const auto toStarts = [&runStart, positionCount] {
        for (std::size_t p = 0; p < positionCount; ++p) runStart[p + 1] += runStart[p];
    };
    // Filling moves every start onto the next position's; one shift back
    // restores them.
    const auto restoreStarts = [&runStart, positionCount] {
        for (std::size_t p = positionCount; p > 0; --p) runStart[p] = runStart[p - 1];
        runStart[0] = 0;
    };

    // Curved faces' corners bend by the clusters of normals at their position.
    {
        for (uint32_t f = 0; f < faceCount; ++f)
            if (kinds[f] == FaceKind::Curved)
                for (uint32_t c = f * size; c < (f + 1) * size; ++c) ++runStart[at(c) + 1];
        toStarts();
        std::vector<uint32_t> around(runStart[positionCount]);
        for (uint32_t f = 0; f < faceCount; ++f)
            if (kinds[f] == FaceKind::Curved)
                for (uint32_t c = f * size; c < (f + 1) * size; ++c) around[runStart[at(c)]++] = c;
        restoreStarts();

        // At 180 degrees every pair joins, whatever the rounding.
        const float crease = std::isnan(creaseAngleDegrees) ? 0.0f : std::clamp(creaseAngleDegrees, 0.0f, 180.0f);
        const double cosLimit = crease >= 180.0f ? -2.0 : std::cos(glm::radians(static_cast<double>(crease)));
        Clusters scratch;
        for (std::size_t p = 0; p < positionCount; ++p) {
            const uint32_t count = runStart[p + 1] - runStart[p];
            if (count > 1) bendAtPosition(around.data() + runStart[p], count, normals, cosLimit, scratch, records);
        }
    }

    // Every side of every face not left out, grouped by its lower welded end
    // and kept as (higher end << 32 | the corner it starts from), so that the
    // sides along one edge meet in a short sorted run.
    std::fill(runStart.begin(), runStart.end(), 0);
    const auto forEachSide = [&](auto&& side) {
        for (uint32_t f = 0; f < faceCount; ++f) {
            if (kinds[f] == FaceKind::LeftOut) continue;
            for (uint32_t k = 0; k < size; ++k) {
                const uint32_t c = f * size + k, d = f * size + (k + 1) % size;
                const uint32_t a = at(c), b = at(d);
                if (a != b) side(std::min(a, b), std::max(a, b), c); // one position at both ends: never hard
            }
        }
    };
    forEachSide([&](uint32_t low, uint32_t, uint32_t) { ++runStart[low + 1]; });
    toStarts();
    std::vector<uint64_t> sides(runStart[positionCount]);
    forEachSide([&](uint32_t low, uint32_t high, uint32_t c) {
        sides[runStart[low]++] = static_cast<uint64_t>(high) << 32 | c;
    });
    restoreStarts();

    std::vector<uint8_t> masks(faceCount, 0);
    // The side's bending normals at its lower and at its higher end.
    const auto ends = [&](uint64_t side, uint32_t low) {
        const auto c = static_cast<uint32_t>(side);
        const uint32_t d = c % size == size - 1 ? c + 1 - size : c + 1;
        return at(c) == low ? std::array<uint32_t, 2>{c, d} : std::array<uint32_t, 2>{d, c};
    };
    const auto sameEnds = [&](const std::array<uint32_t, 2>& x, const std::array<uint32_t, 2>& y) {
        return sameBits(glm::vec3(records[x[0]]), glm::vec3(records[y[0]])) &&
               sameBits(glm::vec3(records[x[1]]), glm::vec3(records[y[1]]));
    };
    for (std::size_t low = 0; low < positionCount; ++low) {
        uint64_t* const first = sides.data() + runStart[low];
        uint64_t* const last = sides.data() + runStart[low + 1];
        if (last - first < 2) continue;
        std::sort(first, last);
        for (uint64_t* edge = first; edge != last;) {
            uint64_t* end = edge + 1;
            while (end != last && *end >> 32 == *edge >> 32) ++end;
            const auto lowEnd = static_cast<uint32_t>(low);
            const std::array<uint32_t, 2> leading = ends(*edge, lowEnd);
            if (!std::all_of(edge + 1, end, [&](uint64_t side) { return sameEnds(ends(side, lowEnd), leading); }))
                for (const uint64_t* side = edge; side != end; ++side) {
                    const auto c = static_cast<uint32_t>(*side);
                    masks[c / size] = static_cast<uint8_t>(masks[c / size] | 1u << (c % size));
                }
            edge = end;
        }
    }
    for (uint32_t c = 0; c < cornerCount; ++c) records[c].w += static_cast<float>(masks[c / size]);
    return records;
}

} // namespace quorvel
