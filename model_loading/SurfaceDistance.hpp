// How close one triangle surface comes to another: the exact distance from a
// point to the nearest triangle of a surface, points spread over a surface by
// area, and both put together into the RMS and maximum distance between a
// refined surface and a reference one, each way. No OpenGL here; any thread.
//
// Surfaces are triangle soups: every three positions are one triangle, and
// corners are not shared.
#pragma once

#include <glm/vec3.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvel {

// Points per direction for measureDistance in the viewer. On a 56k-triangle
// reference against a 250k-triangle refinement (bench/DistanceBench.cpp),
// five seeds give RMS figures within 0.3 % of each other and maxima within
// about 1 %, and the whole measurement takes well under a second on one core.
inline constexpr std::size_t defaultDistanceSamples = 200000;

// The point of triangle (a, b, c) nearest to `p`: a corner, a point on an
// edge or a point inside, whichever region of the triangle `p` lies over.
// A triangle collapsed to a segment or a point gives the nearest point of that.
glm::dvec3 closestPointOnTriangle(const glm::dvec3& p, const glm::dvec3& a, const glm::dvec3& b,
                                  const glm::dvec3& c);

// A bounding-volume hierarchy over a surface's triangles, built once, that
// answers the distance from a point to the nearest point of any triangle.
// Queries may run on several threads at once. The triangles are copied.
// Throws std::runtime_error for a surface without triangles, with a position
// count that is not a multiple of three or with a non-finite position.
class DistanceIndex {
public:
    explicit DistanceIndex(const std::vector<glm::vec3>& triangles);
    ~DistanceIndex();
    DistanceIndex(DistanceIndex&&) noexcept;
    DistanceIndex& operator=(DistanceIndex&&) noexcept;
    DistanceIndex(const DistanceIndex&) = delete;
    DistanceIndex& operator=(const DistanceIndex&) = delete;

    // Euclidean distance from `point` to the surface (computed in double).
    double distance(const glm::vec3& point) const;
    // The same, faster when the distance is known to be at most `atMost`
    // (say, a nearby point's distance plus the step to it); a bound that
    // turns out too small costs a second search but gives the same answer.
    double distance(const glm::vec3& point, double atMost) const;
    std::size_t triangleCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// `count` points on the surface, each triangle receiving a share in
// proportion to its area: the surface's total area is cut into `count` equal
// strata, triangle after triangle, and one point falls at random in each
// (so a triangle with k strata' worth of area gets k points, give or take
// one). Points inside a triangle are uniform over it. Only sampled points,
// not the corners themselves. The same surface, count and seed give the same
// points on every machine. Throws std::runtime_error like DistanceIndex, and
// for a surface whose triangles have no area at all.
std::vector<glm::vec3> sampleByArea(const std::vector<glm::vec3>& triangles, std::size_t count, uint32_t seed);

// Distances from the points of one surface to another, as fractions of the
// reference surface's bounding-box diagonal.
struct DistanceFigures {
    double rms = 0.0;
    double max = 0.0;
};

// Both directions: `toReference` measures points of the refined surface
// against the reference (where the refinement strays from it),
// `fromReference` points of the reference against the refined surface (what
// of the reference the refinement misses).
struct TwoSidedDistance {
    DistanceFigures toReference;
    DistanceFigures fromReference;

    double rms() const { return toReference.rms > fromReference.rms ? toReference.rms : fromReference.rms; }
    // The two-sided Hausdorff distance, as far as the samples see it.
    double max() const { return toReference.max > fromReference.max ? toReference.max : fromReference.max; }
};

// One direction of the above: points of `surface` (`samples` by area from
// `seed`, its distinct corners and the climbs for the maximum) against the surface of
// `against`, as fractions of `diagonal`. For a reference kept across several
// measurements, so its index is built once. Throws std::runtime_error like
// sampleByArea, for zero samples and for a diagonal that is not positive.
DistanceFigures measureOneWay(const std::vector<glm::vec3>& surface, const DistanceIndex& against, double diagonal,
                              std::size_t samples, uint32_t seed, const std::atomic<bool>* cancelled = nullptr);

// The length of the diagonal of the surface's bounding box (0 for none).
double boundingDiagonal(const std::vector<glm::vec3>& triangles);

// Samples `samplesEachWay` points on each surface by area (fixed seeds, so
// the same surfaces always give the same figures) and measures each set
// against the other surface: the RMS over those points; the maximum over
// them, over every distinct corner of the surface they lie on, and over
// short climbs from the farthest points (between two flat-faced surfaces the
// distance peaks at a corner or a kink, which points spread by area only
// come near). Throws std::runtime_error
// naming the surface ("refined" or "reference") that is empty, not whole
// triangles, non-finite or without area, and for zero samples. When
// `cancelled` becomes true the measurement stops within a few thousand
// points and returns figures that mean nothing: the caller that cancelled
// drops them.
TwoSidedDistance measureDistance(const std::vector<glm::vec3>& refined, const std::vector<glm::vec3>& reference,
                                 std::size_t samplesEachWay, const std::atomic<bool>* cancelled = nullptr);

} // namespace quorvel
