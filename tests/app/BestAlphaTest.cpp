// The search for the alpha that brings a refined surface closest to its
// reference, on surfaces read back from the evaluation stage: it lands on the
// minimum a fine sweep finds, and the distance along alpha has one minimum.
#include "app/RefinementMeasure.hpp"
#include "app/SurfaceCapture.hpp"
#include "model_loading/ObjImport.hpp"
#include "support/GlTest.hpp"
#include "support/TorusObj.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// A UV sphere of radius 1 with smooth normals: `rings` x `segments` quads
// (triangles at the poles written as quads with a repeated corner are
// avoided: the poles are fans of triangles, so the file is a triangle model).
void writeSphere(const fs::path& file, int rings, int segments) {
    std::ofstream out(file);
    // Nine significant digits are enough for a float to survive being written as text and read
    // back.
    out.precision(9);
    const auto point = [&](int r, int s) {
        // theta runs from one pole (r = 0, y = 1) to the other (r = rings, y = -1), and phi goes
        // once round the y axis.
        const double theta = M_PI * r / rings, phi = 2.0 * M_PI * s / segments;
        return glm::dvec3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
    };
    // Both bounds are inclusive: the column at s = segments repeats the seam at phi = 2 pi, and
    // each pole is written once per column. A 6 x 8 sphere has 7 * 9 = 63 points.
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            const glm::dvec3 p = point(r, s);
            // On a unit sphere centred at the origin the position is also the normal. Writing one
            // "vn" with each "v" keeps both numberings in step, which corner() relies on.
            out << "v " << p.x << ' ' << p.y << ' ' << p.z << "\nvn " << p.x << ' ' << p.y << ' ' << p.z << '\n';
        }
    // OBJ counts from 1 and a row holds segments + 1 points: with 8 segments, index(1, 0) is 1 * 9
    // + 0 + 1 = 10.
    const auto index = [&](int r, int s) { return r * (segments + 1) + s + 1; };
    const auto corner = [&](int i) { return std::to_string(i) + "//" + std::to_string(i); };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const int a = index(r, s), b = index(r, s + 1), c = index(r + 1, s + 1), d = index(r + 1, s);
            // In the first row a and b both lie on the pole, so this triangle would have no area;
            // in the last row the same holds for c and d in the other one. A 6 x 8 sphere gets 40
            // + 40 = 80 triangles.
            if (r > 0) out << "f " << corner(a) << ' ' << corner(d) << ' ' << corner(b) << '\n';
            if (r + 1 < rings) out << "f " << corner(b) << ' ' << corner(d) << ' ' << corner(c) << '\n';
        }
}

// Every corner position of `model`'s meshes, three a triangle.
std::vector<glm::vec3> facesOf(const Model& model) {
    SurfaceCapture capture;
    TessSettings plain;
    // With tessellation off the model's own triangles come back, not refined ones.
    plain.tessellationShader() = false;
    return capture.capture(const_cast<Model&>(model), plain, Surface::Phong, plain.uniforms(), Transformations{})
        .positions();
}

class BestAlphaTest : public test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's files.
        folder = fs::temp_directory_path() / ("best-alpha-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        // The overload taking an error code does not throw, so a failed clean-up cannot fail the
        // test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

TEST_F(BestAlphaTest, TheSearchFindsTheMinimumOfAFineSweepAndTheDistanceHasOneMinimum) {
    struct Case {
        const char* name;
        void (*writeCoarse)(const fs::path&);
        void (*writeDense)(const fs::path&);
        // Chooses both how the coarse file is loaded and the patch type: false keeps its quads as
        // quad patches.
        bool triangulate;
        Surface surface;
        int32_t level;
    };
    const Case cases[] = {
        {"coarse sphere, Phong, level 6", [](const fs::path& f) { writeSphere(f, 6, 8); },
         [](const fs::path& f) { writeSphere(f, 48, 64); }, true, Surface::Phong, 6},
        {"coarse sphere, PN, level 4", [](const fs::path& f) { writeSphere(f, 5, 6); },
         [](const fs::path& f) { writeSphere(f, 48, 64); }, true, Surface::PN, 4},
        {"coarse torus quads, Phong, level 5", [](const fs::path& f) { test::writeTorusObj(f, 8, 6); },
         [](const fs::path& f) { test::writeTorusObj(f, 64, 48); }, false, Surface::Phong, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the two files of the case before it.
        c.writeCoarse(folder / "coarse.obj");
        c.writeDense(folder / "dense.obj");
        Model coarse = loadObjModel((folder / "coarse.obj").string(), c.triangulate);
        // The reference is triangulated even for the quad case, because facesOf returns three
        // corners a triangle.
        const Model dense = loadObjModel((folder / "dense.obj").string(), true);
        const std::vector<glm::vec3> reference = facesOf(dense);

        TessSettings settings;
        settings.patchType() = c.triangulate ? PatchType::Triangles : PatchType::Quads;
        settings.tessLevelOuter() = c.level;
        settings.tessLevelInner() = c.level;
        TessUniforms record = settings.uniforms();
        SurfaceCapture capture;
        AlphaEnds ends;
        // Two captures, at alpha 0 and alpha 1, serve the whole case: the sweeps and the search
        // take the surfaces in between from ends.
        record.alpha = 0.0f;
        ends.curved = capture.capture(coarse, settings, c.surface, record, Transformations{}).positions();
        record.alpha = 1.0f;
        ends.flat = capture.capture(coarse, settings, c.surface, record, Transformations{}).positions();

        // The sweeps and the search use the same sample count, so their distances can be compared.
        constexpr std::size_t samples = 20000;
        // The start value lies far above a distance between these small models, so the first step
        // replaces it.
        double sweepBest = 0.0, sweepRms = 1e30;
        std::vector<double> sweep;
        // 26 values of alpha, 0.04 apart, with both ends included.
        for (int step = 0; step <= 25; ++step) {
            const double alpha = step / 25.0;
            sweep.push_back(measureDistance(ends.at(static_cast<float>(alpha)), reference, samples).rms());
            if (sweep.back() < sweepRms) {
                sweepRms = sweep.back();
                sweepBest = alpha;
            }
        }
        // One minimum: falling up to it, rising after it (beyond the samples' noise).
        const auto lowest = static_cast<std::size_t>(std::lround(sweepBest * 25.0));
        // Starts at 1 because each value is compared with the one before it. The 1% slack absorbs
        // sampling noise.
        for (std::size_t i = 1; i < sweep.size(); ++i) {
            const double alpha = static_cast<double>(i) / 25.0;
            if (i <= lowest) {
                EXPECT_LE(sweep[i], sweep[i - 1] * 1.01) << "alpha " << alpha;
            } else {
                EXPECT_GE(sweep[i], sweep[i - 1] * 0.99) << "alpha " << alpha;
            }
        }

        // Finer, 0.01 apart, round the coarse sweep's minimum.
        const double coarseBest = sweepBest;
        // Reaches 0.05 to either side, just past the neighbouring coarse steps at 0.04.
        for (int step = -5; step <= 5; ++step) {
            // Steps from coarseBest, since sweepBest may move while this loop runs.
            const double alpha = coarseBest + 0.01 * step;
            if (alpha < 0.0 || alpha > 1.0) continue;
            const double rms = measureDistance(ends.at(static_cast<float>(alpha)), reference, samples).rms();
            if (rms < sweepRms) {
                sweepRms = rms;
                sweepBest = alpha;
            }
        }
        const BestAlpha best = searchBestAlpha(ends, reference, samples);
        // The tolerance is two steps of the finer sweep.
        EXPECT_NEAR(best.alpha, sweepBest, 0.02);
        // One-sided: the search may beat the sweep, but may not be more than 1% worse.
        EXPECT_LE(best.distance.rms(), sweepRms * 1.01);
        // The search has to be cheaper than the 26 measurements of the coarse sweep alone.
        EXPECT_LT(best.evaluations, 20);
    }
}

} // namespace
} // namespace quorvel
