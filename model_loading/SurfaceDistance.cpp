// The distance index is Embree 3's point query over its own BVH, with the
// nearest point of each candidate triangle computed here. Embree rather than
// CGAL's AABB tree (both measured on this machine, one core, 56k-triangle and
// 250k-triangle spheres, 150k queries each):
//   - queries 2.5x faster: 0.23 s / 0.40 s against CGAL's 0.57 s / 1.04 s;
//   - building 2x faster: 0.04 s / 0.16 s against 0.07 s / 0.35 s;
//   - this file compiles in about 2 s instead of 15 s (CGAL's templates, with
//     Boost), and the packages a clean machine installs are 45 MB against
//     210 MB (libcgal-dev brings Boost's headers along).
// Embree's headers stay in this file: the rest of the viewer only sees
// DistanceIndex.
#include "model_loading/SurfaceDistance.hpp"

#include <embree3/rtcore.h>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace quorvel {

namespace {

// Throws unless `triangles` are whole, finite triangles (at least one).
// `what` names the surface in the message ("the reference surface").
void checkSurface(const std::vector<glm::vec3>& triangles, const std::string& what) {
    if (triangles.empty()) throw std::runtime_error(what + " has no triangles");
    if (triangles.size() % 3 != 0)
        throw std::runtime_error(what + " has " + std::to_string(triangles.size()) +
                                 " corners, which is not a whole number of triangles");
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const glm::vec3& p = triangles[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            throw std::runtime_error(what + " has a position that is not a finite number (triangle " +
                                     std::to_string(i / 3 + 1) + ")");
    }
}

double triangleArea(const glm::vec3* corners) {
    const glm::dvec3 a = corners[0], b = corners[1], c = corners[2];
    return 0.5 * glm::length(glm::cross(b - a, c - a));
}

void checkArea(const std::vector<glm::vec3>& triangles, const std::string& what) {
    for (std::size_t i = 0; i < triangles.size(); i += 3)
        if (triangleArea(&triangles[i]) > 0.0) return;
    throw std::runtime_error(what + " has no area: every triangle is degenerate");
}

// Where a sampled point lies: its triangle and the weights of the
// triangle's second and third corners.
struct SampleSite {
    uint32_t triangle;
    float u, v;
};

// `sites`, when given, receives each point's SampleSite.
std::vector<glm::vec3> sampleChecked(const std::vector<glm::vec3>& triangles, std::size_t count, uint32_t seed,
                                     const std::string& what, std::vector<SampleSite>* sites = nullptr) {
    const std::size_t triangleCount = triangles.size() / 3;
    // Running total of the area up to and including each triangle.
    std::vector<double> cumulative(triangleCount);
    double total = 0.0;
    std::size_t lastWithArea = 0;
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const double area = triangleArea(&triangles[3 * t]);
        if (area > 0.0) lastWithArea = t;
        total += area;
        cumulative[t] = total;
    }
    if (!(total > 0.0)) throw std::runtime_error(what + " has no area: every triangle is degenerate");
    if (!std::isfinite(total)) throw std::runtime_error(what + " is too large to measure (its area overflows)");

    // mt19937_64's output is fixed by the standard; the distributions are not,
    // so the conversion to [0, 1) is our own.
    std::mt19937_64 random(seed);
    const auto unit = [&random] { return double(random() >> 11) * 0x1.0p-53; };

    std::vector<glm::vec3> points;
    points.reserve(count);
    if (sites) sites->reserve(count);
    const double stratum = total / double(count);
    std::size_t t = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double target = (double(i) + unit()) * stratum;
        // Zero-area triangles never hold a target: the total does not grow over them.
        while (t < lastWithArea && cumulative[t] <= target) ++t;
        const glm::dvec3 a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
        // Uniform over the triangle (the square root undoes the crowding at a).
        const double s = std::sqrt(unit()), r = unit();
        points.emplace_back((1.0 - s) * a + s * (1.0 - r) * b + s * r * c);
        if (sites) sites->push_back({uint32_t(t), float(s * (1.0 - r)), float(s * r)});
    }
    return points;
}

struct Box {
    glm::dvec3 min{std::numeric_limits<double>::max()};
    glm::dvec3 max{std::numeric_limits<double>::lowest()};
    double diagonal() const { return glm::length(max - min); }
};

Box boundingBox(const std::vector<glm::vec3>& positions) {
    Box box;
    for (const glm::vec3& p : positions) {
        box.min = glm::min(box.min, glm::dvec3(p));
        box.max = glm::max(box.max, glm::dvec3(p));
    }
    return box;
}

glm::dvec3 closestPointOnSegment(const glm::dvec3& p, const glm::dvec3& a, const glm::dvec3& b) {
    const glm::dvec3 ab = b - a;
    const double length2 = glm::dot(ab, ab);
    if (length2 == 0.0) return a;
    return a + std::clamp(glm::dot(p - a, ab) / length2, 0.0, 1.0) * ab;
}

} // namespace

glm::dvec3 closestPointOnTriangle(const glm::dvec3& p, const glm::dvec3& a, const glm::dvec3& b,
                                  const glm::dvec3& c) {
    const glm::dvec3 ab = b - a, ac = c - a;
    const glm::dvec3 normal = glm::cross(ab, ac);
    const double normal2 = glm::dot(normal, normal);
    // Collinear corners: the region tests below would divide by the zero area.
    if (!(normal2 > 1e-24 * glm::dot(ab, ab) * glm::dot(ac, ac))) {
        glm::dvec3 best = closestPointOnSegment(p, a, b);
        for (const glm::dvec3& q : {closestPointOnSegment(p, b, c), closestPointOnSegment(p, c, a)})
            if (glm::dot(q - p, q - p) < glm::dot(best - p, best - p)) best = q;
        return best;
    }

    // Which of the seven regions p lies over, from the corners' regions to the
    // edges' to the face (the barycentric tests of Ericson's Real-Time
    // Collision Detection, 5.1.5).
    const glm::dvec3 ap = p - a;
    const double d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) return a;

    const glm::dvec3 bp = p - b;
    const double d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) return b;

    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return a + (d1 / (d1 - d3)) * ab;

    const glm::dvec3 cp = p - c;
    const double d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) return c;

    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return a + (d2 / (d2 - d6)) * ac;

    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0)
        return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);

    // Over the face: p projected onto the plane.
    return p - (glm::dot(ap, normal) / normal2) * normal;
}

struct DistanceIndex::Impl {
    std::vector<glm::vec3> corners; // one spare position at the end, see below
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;

    ~Impl() {
        if (scene) rtcReleaseScene(scene);
        if (device) rtcReleaseDevice(device);
    }
};

namespace {

struct NearestSoFar {
    const glm::vec3* corners;
    double distance2;
};

// Called by the point query for every triangle whose bounds reach within the
// query's radius; shrinking the radius to the best distance so far is what
// lets the traversal skip the rest of the hierarchy.
bool nearerTriangle(RTCPointQueryFunctionArguments* args) {
    auto* nearest = static_cast<NearestSoFar*>(args->userPtr);
    const glm::vec3* t = nearest->corners + 3 * std::size_t(args->primID);
    const glm::dvec3 p(args->query->x, args->query->y, args->query->z);
    const glm::dvec3 q = closestPointOnTriangle(p, t[0], t[1], t[2]);
    const double distance2 = glm::dot(q - p, q - p);
    if (distance2 >= nearest->distance2) return false;
    nearest->distance2 = distance2;
    // Rounded up, so that a box at the very same distance is not culled.
    args->query->radius = std::nextafter(float(std::sqrt(distance2)), std::numeric_limits<float>::infinity());
    return true;
}

std::string embreeFailure(RTCDevice device) {
    return "cannot build the distance index: Embree error " + std::to_string(int(rtcGetDeviceError(device)));
}

} // namespace

DistanceIndex::DistanceIndex(const std::vector<glm::vec3>& triangles) : impl(std::make_unique<Impl>()) {
    checkSurface(triangles, "the surface");
    const std::size_t triangleCount = triangles.size() / 3;
    if (triangles.size() > std::numeric_limits<unsigned>::max())
        throw std::runtime_error("the surface has too many triangles to measure (" + std::to_string(triangleCount) +
                                 ")");

    // Embree reads vertices 16 bytes at a time, so a shared vertex buffer needs
    // 4 bytes of slack after its last position.
    impl->corners.reserve(triangles.size() + 1);
    impl->corners.assign(triangles.begin(), triangles.end());
    impl->corners.emplace_back(0.0f);

    // One build thread: the measurement runs beside the drawing, on the second core.
    impl->device = rtcNewDevice("threads=1");
    if (!impl->device) throw std::runtime_error("cannot build the distance index: Embree did not start");
    impl->scene = rtcNewScene(impl->device);
    RTCGeometry geometry = rtcNewGeometry(impl->device, RTC_GEOMETRY_TYPE_TRIANGLE);
    if (!impl->scene || !geometry) throw std::runtime_error(embreeFailure(impl->device));
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, impl->corners.data(), 0,
                               sizeof(glm::vec3), triangles.size());
    auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0,
                                                                   RTC_FORMAT_UINT3, 3 * sizeof(unsigned),
                                                                   triangleCount));
    if (!indices) {
        rtcReleaseGeometry(geometry);
        throw std::runtime_error(embreeFailure(impl->device));
    }
    for (unsigned i = 0; i < unsigned(triangles.size()); ++i) indices[i] = i;
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(impl->scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(impl->scene);
    if (rtcGetDeviceError(impl->device) != RTC_ERROR_NONE) throw std::runtime_error(embreeFailure(impl->device));
}

DistanceIndex::~DistanceIndex() = default;
DistanceIndex::DistanceIndex(DistanceIndex&&) noexcept = default;
DistanceIndex& DistanceIndex::operator=(DistanceIndex&&) noexcept = default;

std::size_t DistanceIndex::triangleCount() const { return impl->corners.size() / 3; }

double DistanceIndex::distance(const glm::vec3& point) const {
    return distance(point, std::numeric_limits<double>::infinity());
}

double DistanceIndex::distance(const glm::vec3& point, double atMost) const {
    RTCPointQuery query;
    query.x = point.x;
    query.y = point.y;
    query.z = point.z;
    query.time = 0.0f;
    // Widened a little, so that the float radius cannot fall short of the
    // double bound.
    query.radius = std::isfinite(atMost) ? float(atMost * (1.0 + 1e-6)) + 1e-30f
                                         : std::numeric_limits<float>::infinity();
    RTCPointQueryContext context;
    rtcInitPointQueryContext(&context);
    NearestSoFar nearest{impl->corners.data(), std::numeric_limits<double>::infinity()};
    rtcPointQuery(impl->scene, &query, &context, nearerTriangle, &nearest);
    // A bound that was no bound after all (or one lost to the float radius):
    // the search again without one.
    if (!std::isfinite(nearest.distance2) && std::isfinite(atMost)) return distance(point);
    return std::sqrt(nearest.distance2);
}

std::vector<glm::vec3> sampleByArea(const std::vector<glm::vec3>& triangles, std::size_t count, uint32_t seed) {
    checkSurface(triangles, "the surface");
    if (count == 0) return {};
    return sampleChecked(triangles, count, seed, "the surface");
}

namespace {

// Each bitwise-distinct corner once, in the order they first appear (which
// keeps neighbours together for the distance bound below).
std::vector<glm::vec3> distinctCorners(const std::vector<glm::vec3>& triangles) {
    struct Bits {
        uint32_t x, y, z;
        bool operator==(const Bits&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Bits& b) const {
            uint64_t h = (uint64_t(b.x) * 0x9e3779b97f4a7c15ull) ^ (uint64_t(b.y) * 0xc2b2ae3d27d4eb4full);
            h = (h ^ b.z) * 0xff51afd7ed558ccdull;
            return std::size_t(h ^ (h >> 29));
        }
    };
    std::unordered_set<Bits, Hash> seen;
    seen.reserve(triangles.size() / 2);
    std::vector<glm::vec3> corners;
    for (const glm::vec3& p : triangles) {
        Bits bits;
        std::memcpy(&bits, &p, sizeof(bits));
        if (seen.insert(bits).second) corners.push_back(p);
    }
    return corners;
}

// The distances of `points` to `index`: their sum of squares and largest
// (and each, into `distances` when given); false when cancelled on the way.
bool measurePoints(const DistanceIndex& index, const std::vector<glm::vec3>& points,
                   const std::atomic<bool>* cancelled, double& sum2, double& largest,
                   std::vector<double>* distances = nullptr) {
    if (distances) distances->reserve(points.size());
    constexpr std::size_t checkEvery = 4096;
    // Consecutive points are near each other (sampled triangle after
    // triangle), so the last distance plus the step between them bounds the
    // next one, which lets the search skip most of the hierarchy at once.
    glm::dvec3 previous(0.0);
    double previousDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (cancelled && i % checkEvery == 0 && cancelled->load(std::memory_order_relaxed)) return false;
        const glm::dvec3 p(points[i]);
        const double d = index.distance(points[i], previousDistance + glm::length(p - previous));
        previous = p;
        previousDistance = d;
        if (distances) distances->push_back(d);
        sum2 += d * d;
        largest = std::max(largest, d);
    }
    return true;
}

// The largest distance to `index` found by climbing from `site` over its
// triangle: steps in six directions in the plane, halved whenever none leads
// farther. Points spread by area land near a peak but rarely on it; where the
// distance has a kink at its peak (over a corner of the other surface), the
// sampled maximum would otherwise fall short by a few per cent.
double climb(const DistanceIndex& index, const std::vector<glm::vec3>& triangles, SampleSite site, double distance) {
    const glm::dvec3 a = triangles[3 * std::size_t(site.triangle)];
    const glm::dvec3 ab = glm::dvec3(triangles[3 * std::size_t(site.triangle) + 1]) - a;
    const glm::dvec3 ac = glm::dvec3(triangles[3 * std::size_t(site.triangle) + 2]) - a;
    const int directions[6][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {-1, 1}};
    double u = site.u, v = site.v, best = distance;
    constexpr int mostEvaluations = 160;
    int evaluations = 0;
    for (double step = 1.0 / 16.0; step > 1e-6 && evaluations < mostEvaluations; step /= 2.0) {
        for (bool moved = true; moved && evaluations < mostEvaluations;) {
            moved = false;
            for (const auto& d : directions) {
                // Kept inside the triangle: u, v >= 0 and u + v <= 1.
                double nu = std::max(0.0, u + step * d[0]), nv = std::max(0.0, v + step * d[1]);
                if (nu + nv > 1.0) nu /= nu + nv, nv = 1.0 - nu;
                const glm::vec3 p(a + nu * ab + nv * ac);
                const double there = index.distance(p, best + step * (glm::length(ab) + glm::length(ac)));
                ++evaluations;
                if (there > best) {
                    best = there, u = nu, v = nv;
                    moved = true;
                    break;
                }
            }
        }
    }
    return best;
}

DistanceFigures measureChecked(const std::vector<glm::vec3>& surface, const DistanceIndex& against, double diagonal,
                               std::size_t samples, uint32_t seed, const std::atomic<bool>* cancelled,
                               const std::string& what) {
    DistanceFigures figures;
    std::vector<SampleSite> sites;
    const std::vector<glm::vec3> points = sampleChecked(surface, samples, seed, what, &sites);
    std::vector<double> distances;
    double sum2 = 0.0, largest = 0.0, ignored = 0.0;
    if (!measurePoints(against, points, cancelled, sum2, largest, &distances)) return figures;
    if (!measurePoints(against, distinctCorners(surface), cancelled, ignored, largest)) return figures;

    // Climbs from the farthest points, for the maximum only.
    constexpr std::size_t climbs = 128;
    std::vector<uint32_t> order(points.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const std::size_t starts = std::min(climbs, order.size());
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(starts), order.end(),
                      [&](uint32_t i, uint32_t j) { return distances[i] > distances[j] || (distances[i] == distances[j] && i < j); });
    for (std::size_t k = 0; k < starts; ++k) {
        if (cancelled && cancelled->load(std::memory_order_relaxed)) return figures;
        largest = std::max(largest, climb(against, surface, sites[order[k]], distances[order[k]]));
    }

    figures.rms = std::sqrt(sum2 / double(samples)) / diagonal;
    figures.max = largest / diagonal;
    return figures;
}

} // namespace

DistanceFigures measureOneWay(const std::vector<glm::vec3>& surface, const DistanceIndex& against, double diagonal,
                              std::size_t samples, uint32_t seed, const std::atomic<bool>* cancelled) {
    checkSurface(surface, "the surface");
    if (samples == 0) throw std::runtime_error("measuring the distance needs at least one point");
    if (!(diagonal > 0.0 && std::isfinite(diagonal)))
        throw std::runtime_error("measuring the distance needs a positive diagonal to relate it to");
    return measureChecked(surface, against, diagonal, samples, seed, cancelled, "the surface");
}

double boundingDiagonal(const std::vector<glm::vec3>& triangles) { return boundingBox(triangles).diagonal(); }

TwoSidedDistance measureDistance(const std::vector<glm::vec3>& refined, const std::vector<glm::vec3>& reference,
                                 std::size_t samplesEachWay, const std::atomic<bool>* cancelled) {
    checkSurface(refined, "the refined surface");
    checkSurface(reference, "the reference surface");
    if (samplesEachWay == 0) throw std::runtime_error("measuring the distance needs at least one point each way");
    // Both areas first, so that a surface without any fails before an index is built.
    checkArea(refined, "the refined surface");
    checkArea(reference, "the reference surface");
    const double diagonal = boundingBox(reference).diagonal(); // > 0, as the reference has area

    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    TwoSidedDistance result;
    if (isCancelled()) return result;
    {
        const DistanceIndex referenceIndex(reference);
        result.toReference = measureChecked(refined, referenceIndex, diagonal, samplesEachWay, 1u, cancelled,
                                            "the refined surface");
    }
    if (isCancelled()) return result;
    const DistanceIndex refinedIndex(refined);
    result.fromReference = measureChecked(reference, refinedIndex, diagonal, samplesEachWay, 2u, cancelled,
                                          "the reference surface");
    return result;
}

} // namespace quorvel
