// The malloc settings the viewer makes for its models: which ones, given the
// user's GLIBC_TUNABLES, and that they take effect.
#include "model_loading/ModelHeap.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

struct TunablesCase {
    const char* name;
    const char* tunables; // null: unset
    ModelHeapSettings expected;
};

void PrintTo(const TunablesCase& c, std::ostream* out) { *out << c.name; }

class ModelHeapSettingsTest : public ::testing::TestWithParam<TunablesCase> {};

TEST_P(ModelHeapSettingsTest, TheUsersOwnTunablesAreLeftToThem) {
    EXPECT_EQ(modelHeapSettingsFor(GetParam().tunables), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelHeapSettingsTest,
    ::testing::Values(TunablesCase{"Unset", nullptr, {true, true, true}},
                      TunablesCase{"Empty", "", {true, true, true}},
                      TunablesCase{"OthersOnly", "glibc.malloc.check=3:glibc.malloc.hugetlb=1", {true, true, true}},
                      TunablesCase{"UsersArenas", "glibc.malloc.arena_max=4", {false, true, true}},
                      TunablesCase{"UsersThresholds",
                                   "glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=0",
                                   {true, false, false}},
                      TunablesCase{"UsersTrimThresholdLast", "glibc.malloc.check=3:glibc.malloc.trim_threshold=0",
                                   {true, true, false}},
                      // Only a whole name counts.
                      TunablesCase{"LongerName", "glibc.malloc.arena_max_x=4:xglibc.malloc.mmap_threshold=1",
                                   {true, true, true}}),
    [](const ::testing::TestParamInfo<TunablesCase>& param) { return std::string(param.param.name); });

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

void* volatile kept = nullptr; // keeps the compiler from leaving out a malloc and its free

// How many heaps malloc has once a second thread has allocated.
int heapsAfterAThreadAllocates() {
    std::thread([] {
        kept = std::malloc(1000);
        std::free(kept);
    }).join();
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    int heaps = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++heaps;
    std::free(text);
    return heaps;
}

enum Placement { mappedApart = 1, keptInTheHeap = 2, givenBack = 3 };

// Where a block of `bytes` (written to, then freed) went, when the heap had no
// free room left at its top.
int placementOf(std::size_t bytes) {
    malloc_trim(0);
    const std::size_t mappings = mallinfo2().hblks;
    char* block = static_cast<char*>(std::malloc(bytes));
    std::memset(block, 1, bytes);
    kept = block;
    const bool apart = mallinfo2().hblks > mappings;
    std::free(block);
    if (apart) return mappedApart;
    return mallinfo2().keepcost >= bytes ? keptInTheHeap : givenBack;
}

// The heap as the viewer has it once its first frame is presented.
bool viewersHeapAfterTheStart() {
    if (!useModelHeap()) return false;
    endModelHeapStartup();
    return true;
}

// 1 when every mapping of the heap is asked for transparent huge pages
// ("hg" among its VmFlags), 0 when one is not (or there is none).
int heapAdvised() {
    std::ifstream smaps("/proc/self/smaps");
    bool inHeap = false;
    int heapMappings = 0;
    for (std::string line; std::getline(smaps, line);) {
        const std::size_t dash = line.find('-');
        if (dash != std::string::npos && dash > 0 && line.find(':') > dash && std::isxdigit(line[0])) {
            inHeap = line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0;
            heapMappings += inHeap ? 1 : 0;
        } else if (inHeap && line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") == std::string::npos) {
            return 0;
        }
    }
    return heapMappings > 0 ? 1 : 0;
}

// Grows the heap past the room kept at its top (that of the start-up): blocks
// of 30 MiB, kept.
void growTheHeap() {
    static std::vector<void*> blocks;
    for (int i = 0; i < 10; ++i) blocks.push_back(std::malloc(30 << 20));
}

bool kernelOffersHugePages() {
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(file, modes);
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

// Each case runs in a process started afresh (no other test's threads or
// heaps in it); the exit code is what it measured.
class ModelHeapEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (sanitized) GTEST_SKIP() << "a sanitizer's allocator ignores mallopt";
        if (!(modelHeapSettingsFor(std::getenv("GLIBC_TUNABLES")) == ModelHeapSettings{}))
            GTEST_SKIP() << "GLIBC_TUNABLES sets the heap: its settings win";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(ModelHeapEffectTest, EveryThreadAllocatesFromTheOneHeap) {
    EXPECT_EXIT(std::exit(useModelHeap() ? heapsAfterAThreadAllocates() : 0), ::testing::ExitedWithCode(1), "");
    // Without it the thread gets a heap of its own: the count tells them apart.
    EXPECT_EXIT(std::exit(heapsAfterAThreadAllocates()), ::testing::ExitedWithCode(2), "");
}

TEST_F(ModelHeapEffectTest, BlocksUpTo32MiBComeFromTheHeapAndStayThereWhenFreed) {
    constexpr std::size_t mib = 1 << 20;
    EXPECT_EXIT(std::exit(viewersHeapAfterTheStart() ? placementOf(16 * mib) : 0),
                ::testing::ExitedWithCode(keptInTheHeap), "");
    EXPECT_EXIT(std::exit(viewersHeapAfterTheStart() ? placementOf(40 * mib) : 0),
                ::testing::ExitedWithCode(mappedApart), "");
    // malloc's own thresholds map a block of 16 MiB apart.
    EXPECT_EXIT(std::exit(placementOf(16 * mib)), ::testing::ExitedWithCode(mappedApart), "");
}

// The free memory at the heap's top once blocks of 48 MiB in all were freed
// there: 1 when at most 33 MiB of it is kept, 2 when more.
int keptAfterFreeing48MiB() {
    std::vector<void*> blocks;
    for (int i = 0; i < 3; ++i) {
        blocks.push_back(std::malloc(16 << 20));
        std::memset(blocks.back(), 1, 16 << 20);
    }
    for (auto at = blocks.rbegin(); at != blocks.rend(); ++at) std::free(*at);
    return mallinfo2().keepcost <= (33u << 20) ? 1 : 2;
}

TEST_F(ModelHeapEffectTest, AfterTheStartTheHeapKeepsAtMost32MiBFreeAtItsTop) {
    EXPECT_EXIT(std::exit(viewersHeapAfterTheStart() ? keptAfterFreeing48MiB() : 9), ::testing::ExitedWithCode(1), "");
    // While it starts, the room is kept.
    EXPECT_EXIT(std::exit(useModelHeap() ? keptAfterFreeing48MiB() : 9), ::testing::ExitedWithCode(2), "");
}

TEST_F(ModelHeapEffectTest, TheHeapIsAskedForHugePagesAndAgainOnceItGrew) {
    if (!kernelOffersHugePages()) GTEST_SKIP() << "the kernel offers no transparent huge pages";
    EXPECT_EXIT(std::exit(useModelHeap() ? heapAdvised() : 9), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            if (!useModelHeap()) std::exit(9);
            growTheHeap();
            adviseModelHeap();
            std::exit(heapAdvised());
        },
        ::testing::ExitedWithCode(1), "");
    // The memory a growth maps is not covered until the advice is given again.
    EXPECT_EXIT(
        {
            if (!useModelHeap()) std::exit(9);
            growTheHeap();
            std::exit(heapAdvised());
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace quorvel
