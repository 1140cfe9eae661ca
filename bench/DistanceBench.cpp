// Two-sided surface distance on one core: a bumpy UV sphere of 56k triangles
// (the reference) against a finer tessellation of the same surface with 250k
// triangles (the refined one). Prints the index builds, the sampling and the
// queries each way, the whole measureDistance at the viewer's sample count,
// and how far the figures wander between seeds for several sample counts
// (the spread that chose defaultDistanceSamples).
//
// Usage: distance_bench [--repeat N] [--seeds N]
//   --repeat N  time the whole measurement N times (default 3), report the fastest
//   --seeds N   seeds per sample count in the spread table (default 5)
#include "model_loading/SurfaceDistance.hpp"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using quorvel::DistanceIndex;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// 2 * slices * (stacks - 1) triangles of a sphere whose radius varies a few
// per cent, so that a coarser and a finer tessellation differ everywhere.
std::vector<glm::vec3> bumpySphere(int slices, int stacks) {
    const double pi = std::acos(-1.0);
    const auto at = [&](int stack, int slice) {
        const double theta = pi * stack / stacks, phi = 2.0 * pi * (slice % slices) / slices;
        const double r = 1.0 + 0.03 * std::sin(7.0 * theta) * std::cos(5.0 * phi);
        return glm::vec3(glm::dvec3(std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi)) *
                         r);
    };
    std::vector<glm::vec3> soup;
    soup.reserve(std::size_t(6) * std::size_t(slices) * std::size_t(stacks));
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const glm::vec3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (i != stacks - 1) soup.insert(soup.end(), {a, b, c});
            if (i != 0) soup.insert(soup.end(), {a, c, d});
        }
    return soup;
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 3, seeds = 5;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--seeds") && i + 1 < argc) seeds = std::max(2, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: distance_bench [--repeat N] [--seeds N]\n");
            return 2;
        }
    }
    // One core, as the viewer gives the measurement its second core only.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    const bool pinned = sched_setaffinity(0, sizeof(one), &one) == 0;

    const std::vector<glm::vec3> reference = bumpySphere(168, 168), refined = bumpySphere(354, 354);
    const double diag = quorvel::boundingDiagonal(reference);
    std::printf("reference %zu triangles, refined %zu triangles, %s\n", reference.size() / 3, refined.size() / 3,
                pinned ? "pinned to one core" : "NOT pinned (sched_setaffinity failed)");

    // The steps of one measurement, each timed.
    const std::size_t samples = quorvel::defaultDistanceSamples;
    auto start = Clock::now();
    const DistanceIndex referenceIndex(reference);
    const double buildReference = secondsSince(start);
    start = Clock::now();
    const DistanceIndex refinedIndex(refined);
    const double buildRefined = secondsSince(start);
    start = Clock::now();
    const std::vector<glm::vec3> onRefined = quorvel::sampleByArea(refined, samples, 1);
    const std::vector<glm::vec3> onReference = quorvel::sampleByArea(reference, samples, 2);
    const double sampling = secondsSince(start);
    start = Clock::now();
    for (const glm::vec3& p : onRefined) referenceIndex.distance(p);
    const double queryReference = secondsSince(start);
    start = Clock::now();
    for (const glm::vec3& p : onReference) refinedIndex.distance(p);
    const double queryRefined = secondsSince(start);
    std::printf("\nsteps at %zu points each way:\n", samples);
    std::printf("  build index of the reference (56k)    %7.3f s\n", buildReference);
    std::printf("  build index of the refined (250k)     %7.3f s\n", buildRefined);
    std::printf("  sample both surfaces                  %7.3f s\n", sampling);
    std::printf("  query refined points -> reference     %7.3f s  (%.0fk queries/s)\n", queryReference,
                double(samples) / queryReference / 1e3);
    std::printf("  query reference points -> refined     %7.3f s  (%.0fk queries/s)\n", queryRefined,
                double(samples) / queryRefined / 1e3);

    double fastest = 1e30;
    quorvel::TwoSidedDistance result;
    for (int r = 0; r < repeat; ++r) {
        start = Clock::now();
        result = quorvel::measureDistance(refined, reference, samples);
        fastest = std::min(fastest, secondsSince(start));
    }
    std::printf("\nmeasureDistance, %zu points each way: %.3f s (fastest of %d; target 2 s)\n", samples, fastest,
                repeat);
    std::printf("  to reference   rms %.4e  max %.4e\n", result.toReference.rms, result.toReference.max);
    std::printf("  from reference rms %.4e  max %.4e\n", result.fromReference.rms, result.fromReference.max);

    // Largest minus smallest over the seeds, relative to the mean, for each figure.
    std::printf("\nspread over %d seeds (max - min) / mean, to reference | from reference:\n", seeds);
    std::printf("  %8s  %9s %9s | %9s %9s\n", "points", "rms", "max", "rms", "max");
    for (const std::size_t count : {25000u, 50000u, 100000u, 150000u, 200000u, 400000u}) {
        using quorvel::DistanceFigures;
        std::vector<DistanceFigures> to, from;
        for (int s = 0; s < seeds; ++s) {
            to.push_back(quorvel::measureOneWay(refined, referenceIndex, diag, count, 100u + unsigned(s)));
            from.push_back(quorvel::measureOneWay(reference, refinedIndex, diag, count, 200u + unsigned(s)));
        }
        const auto spread = [](const std::vector<DistanceFigures>& figures, double DistanceFigures::*field) {
            double low = 1e300, high = 0.0, sum = 0.0;
            for (const DistanceFigures& f : figures)
                low = std::min(low, f.*field), high = std::max(high, f.*field), sum += f.*field;
            return (high - low) / (sum / double(figures.size()));
        };
        std::printf("  %8zu  %8.2f%% %8.2f%% | %8.2f%% %8.2f%%\n", count, 100 * spread(to, &DistanceFigures::rms),
                    100 * spread(to, &DistanceFigures::max), 100 * spread(from, &DistanceFigures::rms),
                    100 * spread(from, &DistanceFigures::max));
    }
    return 0;
}
