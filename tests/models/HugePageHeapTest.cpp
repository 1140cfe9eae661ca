// The GLIBC_TUNABLES value the viewer restarts with.
#include "model_loading/HugePageHeap.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

struct TunablesCase {
    const char* name;
    const char* current; // null: unset
    std::string expected; // empty: leave the variable and do not restart
};

const std::string thresholds = "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=33554432";
const std::string defaults = "glibc.malloc.arena_max=1:" + thresholds;

class HugePageHeapTest : public ::testing::TestWithParam<TunablesCase> {};

TEST_P(HugePageHeapTest, TunablesValue) {
    EXPECT_EQ(tunablesWithHugePageHeap(GetParam().current), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HugePageHeapTest,
    ::testing::Values(
        TunablesCase{"Unset", nullptr, "glibc.malloc.hugetlb=1:" + defaults},
        TunablesCase{"Empty", "", "glibc.malloc.hugetlb=1:" + defaults},
        // The user's other tunables are kept, a number of heaps and the
        // thresholds too.
        TunablesCase{"OthersKept", "glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1:" + defaults},
        TunablesCase{"UsersArenasKept", "glibc.malloc.arena_max=4",
                     "glibc.malloc.arena_max=4:glibc.malloc.hugetlb=1:" + thresholds},
        TunablesCase{"UsersThresholdsKept", "glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=0",
                     "glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=0:glibc.malloc.hugetlb=1:"
                     "glibc.malloc.arena_max=1"},
        TunablesCase{"UsersTrimThresholdKept", "glibc.malloc.trim_threshold=0",
                     "glibc.malloc.trim_threshold=0:glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1:"
                     "glibc.malloc.mmap_threshold=33554432"},
        // Set already (by the restart itself, so it never loops) or chosen by
        // the user, even to switch it off: left alone.
        TunablesCase{"AfterTheRestart", "glibc.malloc.hugetlb=1", ""},
        TunablesCase{"UserTurnedItOff", "glibc.malloc.check=3:glibc.malloc.hugetlb=0", ""}),
    [](const ::testing::TestParamInfo<TunablesCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace quorvel
