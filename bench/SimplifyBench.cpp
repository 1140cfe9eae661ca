// Stand-in simplification on one core: a bumpy UV sphere (smooth normals, a
// texture seam along one meridian, upper and lower half in two materials) of
// about 100k, 500k and 2M triangles, each brought down to a tenth and to 5k
// triangles. One row per input and target: the fastest of the runs, the
// triangles reached, whether the sloppy fallback made them, and the process's
// peak resident memory so far.
//
// Usage: simplify_bench [--repeat N] [--flat]
//   --repeat N  time each row N times (default 3) and report the fastest
//   --flat      flat-shaded spheres instead (every corner its face's normal),
//               which only the sloppy fallback can simplify
#include "model_loading/MeshSimplification.hpp"

#include <glm/geometric.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using quorvel::TriangleRun;
using quorvel::Vertex;

// 2 * slices * (stacks - 1) triangles; the radius varies a few per cent so
// that the surface is not trivially round.
std::vector<TriangleRun> bumpySphere(int slices, int stacks, bool flat) {
    const double pi = std::acos(-1.0);
    const auto at = [&](int stack, int slice) {
        Vertex v;
        const double theta = pi * stack / stacks, phi = 2.0 * pi * (slice % slices) / slices;
        const double r = 1.0 + 0.03 * std::sin(7.0 * theta) * std::cos(5.0 * phi);
        const bool pole = stack == 0 || stack == stacks;
        v.position = pole ? glm::vec3(0.0f, stack == 0 ? 1.0f : -1.0f, 0.0f)
                          : glm::vec3(glm::dvec3(std::sin(theta) * std::sin(phi), std::cos(theta),
                                                 std::sin(theta) * std::cos(phi)) * r);
        v.normal = glm::normalize(v.position);
        v.texCoord = {pole ? (float(slice) + 0.5f) / float(slices) : float(slice) / float(slices),
                      float(stack) / float(stacks)};
        return v;
    };
    std::vector<TriangleRun> runs(2);
    runs[0].materialIndex = 0;
    runs[1].materialIndex = 1;
    for (TriangleRun& run : runs) run.vertices.reserve(std::size_t(3) * std::size_t(slices) * std::size_t(stacks));
    const auto add = [&](int stack, Vertex a, Vertex b, Vertex c) {
        if (flat)
            a.normal = b.normal = c.normal =
                glm::normalize(glm::cross(b.position - a.position, c.position - a.position));
        std::vector<Vertex>& into = runs[stack < stacks / 2 ? 0 : 1].vertices;
        into.push_back(a);
        into.push_back(b);
        into.push_back(c);
    };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const Vertex a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (i != stacks - 1) add(i, a, b, c);
            if (i != 0) add(i, a, i == stacks - 1 ? b : c, d);
        }
    return runs;
}

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    bool flat = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--flat") == 0) flat = true;
        else {
            std::fprintf(stderr, "usage: simplify_bench [--repeat N] [--flat]\n");
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("%s spheres, fastest of %d runs\n", flat ? "flat-shaded" : "smooth", repeat);
    std::printf("%10s %8s %10s %9s %7s %13s\n", "input", "target", "reached", "ms", "sloppy", "peak RSS MiB");
    struct Size {
        int slices, stacks;
    };
    // 99,840, 499,800 and 1,999,200 triangles.
    for (const Size size : {Size{256, 196}, Size{700, 358}, Size{1400, 715}}) {
        const std::vector<TriangleRun> sphere = bumpySphere(size.slices, size.stacks, flat);
        std::size_t triangles = 0;
        for (const TriangleRun& run : sphere) triangles += run.vertices.size() / 3;
        for (const std::size_t target : {triangles / 10, std::size_t(5000)}) {
            double best = 1e300;
            quorvel::SimplifiedModel model;
            for (int r = 0; r < repeat; ++r) {
                model = {};
                const auto start = std::chrono::steady_clock::now();
                model = quorvel::simplifyTriangles(sphere, target);
                const auto took = std::chrono::steady_clock::now() - start;
                best = std::min(best, std::chrono::duration<double, std::milli>(took).count());
            }
            std::printf("%10zu %8zu %10zu %9.0f %7s %13.0f\n", triangles, target, model.triangles, best,
                        model.sloppy ? "yes" : "no", peakResidentMiB());
        }
    }
    return 0;
}
