// The guard against slow frames as pure functions: the tessellator's triangle
// counts, the prediction for the views, the cap that makes it fit, and the
// stateful guard that engages at once and lifts its cap step by step.
#include "app/LevelGuard.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include <string>
#include <vector>

namespace quorvel {
namespace {

TEST(LevelGuard, OddSpacingRoundsLevelsUpToOddSegmentCounts) {
    const std::vector<std::pair<float, int32_t>> cases = {
        {-1.0f, 0}, {0.0f, 0}, {0.5f, 1}, {1.0f, 1}, {1.2f, 3}, {2.0f, 3}, {3.0f, 3},
        {4.0f, 5},  {16.0f, 17}, {62.5f, 63}, {63.0f, 63}, {64.0f, 63}, {100.0f, 63},
    };
    for (const auto& [level, segments] : cases) EXPECT_EQ(oddSegments(level), segments) << "level " << level;
}

TEST(LevelGuard, PatchTriangleCountsFollowTheTessellatorsRings) {
    struct TriangleCase {
        std::array<float, 3> outer;
        float inner;
        uint64_t triangles;
    };
    const TriangleCase triangleCases[] = {
        {{1, 1, 1}, 0, 1},       // the defaults: the patch as it is
        {{1, 1, 1}, 1, 1},
        {{0, 4, 4}, 4, 0},       // an outer level of 0 discards the patch
        {{2, 2, 2}, 1, 13},      // inner 1 with finer edges counts as 3 segments
        {{3, 3, 3}, 3, 13},
        {{1, 1, 1}, 5, 25},
        {{16, 16, 16}, 16, 433}, // 249,408 for the pawn's 288 patches in two views
        {{64, 64, 64}, 64, 5953},
    };
    for (const TriangleCase& c : triangleCases)
        EXPECT_EQ(trianglePatchPrimitives(c.outer, c.inner), c.triangles) << c.outer[0] << " / " << c.inner;

    struct QuadCase {
        std::array<float, 4> outer;
        std::array<float, 2> inner;
        uint64_t triangles;
    };
    const QuadCase quadCases[] = {
        {{1, 1, 1, 1}, {0, 0}, 2},
        {{1, 1, 1, 1}, {1, 1}, 2},
        {{4, 4, 0, 4}, {4, 4}, 0},
        {{1, 1, 1, 1}, {3, 3}, 10},
        {{1, 1, 1, 1}, {3, 1}, 10},
        {{3, 5, 3, 5}, {5, 3}, 30}, // a regular 5 x 3 grid
        {{16, 16, 16, 16}, {16, 16}, 578},
        {{64, 64, 64, 64}, {64, 64}, 7938},
    };
    for (const QuadCase& c : quadCases)
        EXPECT_EQ(quadPatchPrimitives(c.outer, c.inner), c.triangles) << c.outer[0] << " / " << c.inner[0];
}

TessUniforms fixedLevels(int32_t outer, int32_t inner) {
    TessUniforms u;
    u.tessLevelOuter = outer;
    u.tessLevelInner = inner;
    return u;
}

TessUniforms distanceLevels(int32_t minLevel, int32_t maxLevel) {
    TessUniforms u;
    u.levelMode = static_cast<int32_t>(LevelMode::Distance);
    u.minTessLvl = minLevel;
    u.maxTessLvl = maxLevel;
    return u;
}

TessUniforms screenLevels(float cap) {
    TessUniforms u;
    u.levelMode = static_cast<int32_t>(LevelMode::Screen);
    u.levelCap = cap;
    return u;
}

TEST(LevelGuard, PredictionCountsEveryPatchAtTheLevelsInEffect) {
    struct Case {
        const char* name;
        uint64_t patches;
        int32_t patchType;
        TessUniforms uniforms;
        uint64_t primitives;
    };
    const Case cases[] = {
        {"defaults, pawn in two views", 576, 0, TessUniforms{}, 576},
        {"fixed 16", 576, 0, fixedLevels(16, 16), 249408},
        {"fixed 64", 576, 0, fixedLevels(64, 64), 3428928},
        {"quads fixed 64", 288, 1, fixedLevels(64, 64), 288 * 7938},
        {"distance: the larger level bounds it", 10, 0, distanceLevels(1, 5), 10 * 37},
        {"distance: levels given the wrong way round", 10, 0, distanceLevels(5, 1), 10 * 37},
        {"screen: up to 64", 10, 0, screenLevels(64.0f), 10 * 5953},
        {"screen: up to a cap of 16", 10, 1, screenLevels(16.0f), 10 * 578},
        {"no patches", 0, 0, fixedLevels(64, 64), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(predictPrimitives(c.patches, static_cast<PatchType>(c.patchType), c.uniforms), c.primitives) << c.name;
}

TEST(LevelGuard, TheCapIsTheLargestLevelThatFitsTheBudget) {
    struct Case {
        const char* name;
        uint64_t patches;
        int32_t patchType;
        TessUniforms uniforms;
        double msPerPrimitive;
        std::optional<int32_t> cap;
    };
    const Case cases[] = {
        // 576 patches at 0.0035 ms: 71,428 primitives fit, 124 per patch; 9 gives 121, 11 gives 181.
        {"defaults never engage", 576, 0, TessUniforms{}, guardStartMillisecondsPerPrimitive, std::nullopt},
        {"fixed 8 fits", 576, 0, fixedLevels(8, 8), guardStartMillisecondsPerPrimitive, std::nullopt},
        {"fixed 64 at the start estimate", 576, 0, fixedLevels(64, 64), guardStartMillisecondsPerPrimitive, 9},
        {"fixed 16 at the start estimate", 576, 0, fixedLevels(16, 16), guardStartMillisecondsPerPrimitive, 9},
        {"fixed 64 measured at 5 us", 576, 0, fixedLevels(64, 64), 0.005, 7}, // 50,000 fit: 73 per patch
        {"fixed 16 measured fast enough", 576, 0, fixedLevels(16, 16), 0.001, std::nullopt},
        {"fixed 64 measured at 1 us", 576, 0, fixedLevels(64, 64), 0.001, 17}, // 433 x 576 = 249,408 fits
        {"quads fixed 64", 288, 1, fixedLevels(64, 64), guardStartMillisecondsPerPrimitive, 11}, // 242 per patch
        {"distance up to 64", 576, 0, distanceLevels(1, 64), guardStartMillisecondsPerPrimitive, 9},
        {"screen levels", 576, 0, screenLevels(64.0f), guardStartMillisecondsPerPrimitive, 9},
        {"nothing fits: level 1", 1000000, 0, fixedLevels(4, 4), guardStartMillisecondsPerPrimitive, 1},
        {"nothing fits, already at level 1", 1000000, 0, TessUniforms{}, guardStartMillisecondsPerPrimitive,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<int32_t> cap = fittingCap(c.patches, static_cast<PatchType>(c.patchType), c.uniforms, c.msPerPrimitive);
        EXPECT_EQ(cap, c.cap);
        if (cap && *cap > 1) {
            const double capped =
                static_cast<double>(predictPrimitives(c.patches, static_cast<PatchType>(c.patchType), capLevels(c.uniforms, *cap)));
            EXPECT_LE(capped * c.msPerPrimitive, guardBudgetMilliseconds);
        }
    }
}

TEST(LevelGuard, CappingLimitsEveryLevelAndLeavesTheRestAlone) {
    TessUniforms u = fixedLevels(64, 3);
    u.minTessLvl = 2;
    u.maxTessLvl = 40;
    u.levelCap = 64.0f;
    u.alpha = 0.25f;
    u.pixelsPerSegment = 4.0f;
    const TessUniforms capped = capLevels(u, 9);
    EXPECT_EQ(capped.tessLevelOuter, 9);
    EXPECT_EQ(capped.tessLevelInner, 3);
    EXPECT_EQ(capped.minTessLvl, 2);
    EXPECT_EQ(capped.maxTessLvl, 9);
    EXPECT_EQ(capped.levelCap, 9.0f);
    EXPECT_EQ(capped.alpha, 0.25f);
    EXPECT_EQ(capped.pixelsPerSegment, 4.0f);
    EXPECT_EQ(cappedLevelsText(9), "levels capped at 9 to stay interactive");
}

TessSettings pawnAt(int32_t level) {
    TessSettings settings;
    settings.tessLevelOuter() = settings.tessLevelInner() = level;
    return settings;
}

TEST(LevelGuard, AStandInIsAskedForOnlyWhenEvenLevelOneIsOverTheBudget) {
    struct Case {
        const char* name;
        uint64_t patches; // over both views
        int32_t patchType;
        double msPerPrimitive;
        std::optional<uint64_t> triangles;
    };
    // A stand-in fills half of the 250 ms in each of two views: 62.5 ms / (ms per primitive).
    const Case cases[] = {
        {"no model", 0, 0, guardStartMillisecondsPerPrimitive, std::nullopt},
        {"35,000 triangles fit at level 1", 70000, 0, guardStartMillisecondsPerPrimitive, std::nullopt},
        {"40,000 triangles do not", 80000, 0, guardStartMillisecondsPerPrimitive, 17857},
        {"exactly the budget still fits", 250000, 0, 0.001, std::nullopt},
        {"just over it", 250002, 0, 0.001, 62500},
        {"17,000 quads fit: two primitives each", 34000, 1, guardStartMillisecondsPerPrimitive, std::nullopt},
        {"20,000 quads do not", 40000, 1, guardStartMillisecondsPerPrimitive, 17857},
        {"2 million triangles measured at 2 us", 4000000, 0, 0.002, 31250},
        {"a very slow renderer still gets a shape", 4000000, 0, 0.5, minimumStandInTriangles},
        {"a fast renderer draws 2 million triangles itself", 4000000, 0, 0.00005, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<uint64_t> triangles =
            standInTriangles(c.patches, static_cast<PatchType>(c.patchType), c.msPerPrimitive);
        EXPECT_EQ(triangles, c.triangles);
        if (triangles && *triangles > minimumStandInTriangles) {
            EXPECT_LE(static_cast<double>(*triangles * guardViewCount) * c.msPerPrimitive,
                      standInBudgetShare * guardBudgetMilliseconds);
        }
    }
}

TEST(LevelGuard, TheStandInsLineTakesThePlaceOfTheCapsLine) {
    EXPECT_EQ(standInShownText(17857), "showing a simplified copy (17857 triangles) to stay interactive");
    LevelGuard guard;
    guard.uniformsToUpload(pawnAt(64), 576);
    ASSERT_TRUE(guard.cap());
    guard.setStandInText(standInPendingText());
    EXPECT_EQ(guard.statusText(), standInPendingText());
    guard.setStandInText(standInShownText(1200));
    EXPECT_EQ(guard.statusText(), "showing a simplified copy (1200 triangles) to stay interactive");
    guard.setStandInText({});
    EXPECT_EQ(guard.statusText(), "levels capped at 9 to stay interactive");
}

TEST(LevelGuard, EngagesOnTheFirstFrameAndNeverChangesTheSettings) {
    LevelGuard guard;
    const TessSettings settings = pawnAt(64);
    const TessUniforms upload = guard.uniformsToUpload(settings, 576);
    EXPECT_EQ(upload.tessLevelOuter, 9);
    EXPECT_EQ(upload.tessLevelInner, 9);
    EXPECT_EQ(settings.uniforms().tessLevelOuter, 64);
    EXPECT_EQ(guard.cap(), 9);
    EXPECT_EQ(guard.statusText(), "levels capped at 9 to stay interactive");
}

TEST(LevelGuard, StaysOutOfTheWayWhereTheSettingsFitOrNoLevelCouldBeLowered) {
    struct Case {
        const char* name;
        TessSettings settings;
        uint64_t patches;
    };
    TessSettings plain = pawnAt(64);
    plain.tessellationShader() = false;
    const Case cases[] = {
        {"defaults", TessSettings{}, 576},
        {"fixed 8", pawnAt(8), 576},
        {"tessellation off", plain, 576},
        // Over the budget even at level 1, already the level in effect: a cap
        // of 1 would change nothing, so none is claimed.
        {"a large model at the defaults", TessSettings{}, 1000000},
        {"a large model at level 1", pawnAt(1), 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelGuard guard;
        for (int frame = 0; frame < 3; ++frame) {
            const TessUniforms upload = guard.uniformsToUpload(c.settings, c.patches);
            EXPECT_EQ(std::memcmp(&upload, &c.settings.uniforms(), sizeof upload), 0) << "frame " << frame;
            EXPECT_FALSE(guard.cap()) << "frame " << frame;
            EXPECT_EQ(guard.statusText(), "") << "frame " << frame;
        }
    }
}

TEST(LevelGuard, AModelTooLargeForAnyLevelIsCappedAtOne) {
    LevelGuard guard;
    const TessUniforms upload = guard.uniformsToUpload(pawnAt(4), 1000000);
    EXPECT_EQ(upload.tessLevelOuter, 1);
    EXPECT_EQ(upload.tessLevelInner, 1);
    EXPECT_EQ(guard.statusText(), "levels capped at 1 to stay interactive");
}

TEST(LevelGuard, LiftsTheCapStepByStepAsMeasurementsShowRoomAndLowersItAtOnce) {
    LevelGuard guard;
    const TessSettings settings = pawnAt(64);
    guard.uniformsToUpload(settings, 576);
    ASSERT_EQ(guard.cap(), 9);

    // Small frames say nothing about the cost per primitive.
    guard.recordFrame(500.0, LevelGuard::minimumMeasuredPrimitives - 1);
    EXPECT_EQ(guard.millisecondsPerPrimitive(), guardStartMillisecondsPerPrimitive);

    // Measured at 0.5 microseconds per primitive: 500,000 fit, a cap of 23
    // (793 per patch) and no more. One step is a quarter of the cap.
    std::vector<int32_t> caps;
    for (int frame = 0; frame < 12; ++frame) {
        guard.recordFrame(50.0, 100000);
        guard.uniformsToUpload(settings, 576);
        caps.push_back(guard.cap().value_or(0));
    }
    const std::vector<int32_t> expected = {11, 13, 16, 20, 23, 23, 23, 23, 23, 23, 23, 23};
    EXPECT_EQ(caps, expected);

    // Slower frames: the time per primitive is the mean of the recent ones, and
    // the cap drops at once to what fits.
    for (std::size_t i = 0; i < LevelGuard::measuredFrames; ++i) guard.recordFrame(500.0, 100000);
    EXPECT_DOUBLE_EQ(guard.millisecondsPerPrimitive(), 0.005);
    guard.uniformsToUpload(settings, 576);
    EXPECT_EQ(guard.cap(), 7);

    // Settings that fit again: the cap climbs and then goes.
    const TessSettings fitting = pawnAt(4);
    int frames = 0;
    while (guard.cap() && frames < 10) {
        guard.uniformsToUpload(fitting, 576);
        ++frames;
    }
    EXPECT_FALSE(guard.cap());
    EXPECT_EQ(guard.statusText(), "");
}

TEST(LevelGuard, SwitchedOffItHandsOnTheSettingsAndDropsTheCap) {
    LevelGuard guard;
    const TessSettings settings = pawnAt(64);
    guard.uniformsToUpload(settings, 576);
    ASSERT_TRUE(guard.cap());
    guard.enabled() = false;
    const TessUniforms upload = guard.uniformsToUpload(settings, 576);
    EXPECT_EQ(upload.tessLevelOuter, 64);
    EXPECT_FALSE(guard.cap());
    EXPECT_EQ(guard.statusText(), "");
}

} // namespace
} // namespace quorvel
