#include "model_loading/ModelHeap.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace quorvel {

namespace {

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

// Whether the colon-separated list sets `name` (as "name=value").
bool setsTunable(std::string_view tunables, std::string_view name) {
    while (!tunables.empty()) {
        const std::size_t colon = tunables.find(':');
        const std::string_view entry = tunables.substr(0, colon);
        if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=')
            return true;
        if (colon == std::string_view::npos) break;
        tunables.remove_prefix(colon + 1);
    }
    return false;
}

// Where malloc's heap begins; null until useModelHeap.
std::atomic<char*> heapStart{nullptr};

void* volatile grown = nullptr; // keeps the compiler from leaving out the block that grows the heap

} // namespace

ModelHeapSettings modelHeapSettingsFor(const char* tunables) {
    const std::string_view set = tunables != nullptr ? tunables : "";
    ModelHeapSettings settings;
    settings.oneArena = !setsTunable(set, "glibc.malloc.arena_max");
    settings.mmapThreshold = !setsTunable(set, "glibc.malloc.mmap_threshold");
    settings.trimThreshold = !setsTunable(set, "glibc.malloc.trim_threshold");
    return settings;
}

bool useModelHeap() {
    if (sanitizedBuild()) return false;
    const ModelHeapSettings settings = modelHeapSettingsFor(std::getenv("GLIBC_TUNABLES"));
    bool accepted = true;
    if (settings.oneArena) accepted = mallopt(M_ARENA_MAX, 1) == 1 && accepted;
    if (settings.mmapThreshold) accepted = mallopt(M_MMAP_THRESHOLD, modelHeapBlockLimit) == 1 && accepted;
    if (settings.trimThreshold) accepted = mallopt(M_TRIM_THRESHOLD, modelHeapBlockLimit) == 1 && accepted;
    accepted = mallopt(M_TOP_PAD, modelHeapStartupRoom) == 1 && accepted;
    // No thread yet: the heap is the only arena, so its size tells its start.
    heapStart = static_cast<char*>(sbrk(0)) - mallinfo2().arena;
    // The heap grows now, with its room on top, so that the first model
    // finds it there already covered by the advice.
    grown = std::malloc(1 << 20);
    std::free(grown);
    adviseModelHeap();
    return accepted;
}

void endModelHeapStartup() {
    if (heapStart.load() != nullptr) mallopt(M_TOP_PAD, modelHeapBlockLimit);
}

void adviseModelHeap() {
    char* const start = heapStart.load();
    if (start == nullptr) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Fails where the kernel has no transparent huge pages: the heap then
    // stays as it is.
    if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace quorvel
