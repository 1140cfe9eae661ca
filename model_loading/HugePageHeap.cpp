#include "model_loading/HugePageHeap.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace quorvel {

namespace {

constexpr const char* hugePageTunable = "glibc.malloc.hugetlb";
constexpr const char* arenaTunable = "glibc.malloc.arena_max";
constexpr const char* mmapThresholdTunable = "glibc.malloc.mmap_threshold";
constexpr const char* trimThresholdTunable = "glibc.malloc.trim_threshold";
// 32 MiB: every block of a scan-sized model's parse and vertex data comes
// from the heap and goes back to it, larger ones (a multi-million-triangle
// model's arrays) still get mappings of their own.
constexpr const char* heapBlockLimit = "33554432";

// "always" or "madvise" selected: malloc's advice is honoured.
bool kernelOffersHugePages() {
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(file, modes);
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

bool sanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace

std::string tunablesWithHugePageHeap(const char* current) {
    const std::string tunables = current != nullptr ? current : "";
    if (tunables.find(hugePageTunable) != std::string::npos) return {};
    std::string setting = std::string(hugePageTunable) + "=1";
    const auto addUnlessSet = [&](const char* name, const char* value) {
        if (tunables.find(name) == std::string::npos) setting += std::string(":") + name + "=" + value;
    };
    addUnlessSet(arenaTunable, "1");
    addUnlessSet(mmapThresholdTunable, heapBlockLimit);
    addUnlessSet(trimThresholdTunable, heapBlockLimit);
    return tunables.empty() ? setting : tunables + ":" + setting;
}

void restartWithHugePageHeap(char** argv) {
    if (sanitizedBuild() || argv == nullptr || argv[0] == nullptr) return;
    const char* current = std::getenv("GLIBC_TUNABLES");
    const std::string tunables = tunablesWithHugePageHeap(current);
    if (tunables.empty() || !kernelOffersHugePages()) return;
    const std::string previous = current != nullptr ? current : "";
    if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Still here: the restart failed; carry on as before.
    if (current != nullptr)
        setenv("GLIBC_TUNABLES", previous.c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
}

} // namespace quorvel
