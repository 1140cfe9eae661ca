// The golden-section search against a fine sweep of the same functions:
// minima inside, at either end, near an end, and no minimum at all (flat).
#include "model_loading/GoldenSection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

namespace quorvel {
namespace {

// The x of a sweep of a million steps with the lowest value (the first on ties).
double sweptMinimum(const std::function<double(double)>& f, double low, double high) {
    constexpr int steps = 1'000'000;
    double bestX = low, best = f(low);
    for (int i = 1; i <= steps; ++i) {
        const double x = low + (high - low) * double(i) / steps;
        if (f(x) < best) bestX = x, best = f(x);
    }
    return bestX;
}

TEST(GoldenSection, FindsTheSweptMinimum) {
    struct Case {
        const char* name;
        std::function<double(double)> f;
        double low, high, tolerance;
        double exactly; // NaN unless the search must return exactly this end
    };
    const double none = std::nan("");
    const Case cases[] = {
        {"parabola inside", [](double x) { return (x - 0.37) * (x - 0.37); }, 0.0, 1.0, 1e-4, none},
        {"parabola on a wide range", [](double x) { return 3.0 + (x + 12.5) * (x + 12.5); }, -40.0, 25.0, 1e-3, none},
        {"rising: minimum at low", [](double x) { return x; }, 0.0, 1.0, 1e-4, 0.0},
        {"falling: minimum at high", [](double x) { return 2.0 - x * x; }, 0.0, 1.0, 1e-4, 1.0},
        {"minimum near low", [](double x) { return std::abs(x - 0.004); }, 0.0, 1.0, 1e-4, none},
        {"minimum near high", [](double x) { return std::pow(0.9993 - x, 2.0); }, 0.0, 1.0, 1e-4, none},
        {"flat: low", [](double) { return 1.5; }, 0.0, 1.0, 1e-4, 0.0},
        {"an empty range", [](double x) { return x; }, 0.5, 0.5, 1e-4, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int evaluations = 0;
        const double x = goldenSectionMinimum(c.f, c.low, c.high, c.tolerance, &evaluations);
        if (!std::isnan(c.exactly))
            EXPECT_EQ(x, c.exactly);
        else
            EXPECT_NEAR(x, sweptMinimum(c.f, c.low, c.high), c.tolerance);
        // Two ends, two inner points, then one evaluation per shrink by the golden ratio.
        const double range = c.high - c.low;
        const int bound = 4 + (range > 0.0 ? int(std::ceil(std::log(range / c.tolerance) / std::log(1.618))) : 0);
        EXPECT_LE(evaluations, bound);
    }
}

TEST(GoldenSection, RejectsABadRangeOrTolerance) {
    const auto f = [](double x) { return x * x; };
    EXPECT_THROW(goldenSectionMinimum(f, 1.0, 0.0, 1e-3), std::runtime_error);
    EXPECT_THROW(goldenSectionMinimum(f, 0.0, INFINITY, 1e-3), std::runtime_error);
    EXPECT_THROW(goldenSectionMinimum(f, 0.0, 1.0, 0.0), std::runtime_error);
}

} // namespace
} // namespace quorvel
