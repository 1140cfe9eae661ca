// The minimum of a one-parameter function by golden-section search, for
// choosing the tessellation's blend (alpha) that brings the refined surface
// nearest to its reference: each evaluation is a whole distance measurement,
// so the search keeps their number near log(range / tolerance).
#pragma once

#include <cmath>
#include <functional>
#include <stdexcept>

namespace quorvel {

// The x in [low, high] where `f` is least, for `f` unimodal there (falling,
// then rising; either part may be empty), found to within `tolerance`.
// Both ends are evaluated as well, and an end is returned exactly when it is
// lower than every point tried inside: a distance as a function of alpha
// often has its minimum at 0 or 1. On ties the earlier-tried point wins,
// `low` first. `evaluations`, when given, receives the number of calls to `f`
// (2 + about 1.44 log2((high - low) / tolerance)). Throws std::runtime_error
// for a reversed or non-finite range or a tolerance that is not positive.
inline double goldenSectionMinimum(const std::function<double(double)>& f, double low, double high, double tolerance,
                                   int* evaluations = nullptr) {
    if (!(std::isfinite(low) && std::isfinite(high) && low <= high))
        throw std::runtime_error("the search range must be finite, from low to high");
    if (!(tolerance > 0.0)) throw std::runtime_error("the search tolerance must be positive");

    int calls = 0;
    const auto value = [&](double x) {
        ++calls;
        return f(x);
    };
    double bestX = low, best = value(low);
    if (high > low) {
        const double atHigh = value(high);
        if (atHigh < best) bestX = high, best = atHigh;
    }
    const auto consider = [&](double x, double fx) {
        if (fx < best) bestX = x, best = fx;
    };

    // 1 / golden ratio: each step keeps this fraction of the bracket and
    // reuses one of its two inner points.
    const double shrink = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = low, b = high;
    if (b - a > tolerance) {
        double x1 = b - shrink * (b - a), x2 = a + shrink * (b - a);
        double f1 = value(x1), f2 = value(x2);
        consider(x1, f1);
        consider(x2, f2);
        while (b - a > tolerance) {
            if (f1 <= f2) {
                b = x2;
                x2 = x1, f2 = f1;
                x1 = b - shrink * (b - a);
                f1 = value(x1);
                consider(x1, f1);
            } else {
                a = x1;
                x1 = x2, f1 = f2;
                x2 = a + shrink * (b - a);
                f2 = value(x2);
                consider(x2, f2);
            }
        }
    }
    if (evaluations) *evaluations = calls;
    return bestX;
}

} // namespace quorvel
