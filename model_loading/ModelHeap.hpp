// The heap a large model is parsed and built in.
#pragma once

namespace quorvel {

// Blocks up to this size come from the heap and go back to it: every block of
// a scan-sized model's parse and vertex data; larger ones (a
// multi-million-triangle model's arrays) still get mappings of their own.
inline constexpr int modelHeapBlockLimit = 32 << 20;

// The room the heap keeps at its top while the viewer starts: the start-up
// models' parse and import and the first frame's drawing (the driver's
// buffers) all fit in it, so that they all find memory asked for huge pages.
// It is address space only: memory counts once it is written.
inline constexpr int modelHeapStartupRoom = 256 << 20;

// Which malloc settings useModelHeap makes, given the process's
// GLIBC_TUNABLES (null when unset): each one the user set there already
// (glibc applied it at start) is left to them.
struct ModelHeapSettings {
    bool oneArena = true;      // M_ARENA_MAX 1
    bool mmapThreshold = true; // M_MMAP_THRESHOLD modelHeapBlockLimit
    bool trimThreshold = true; // M_TRIM_THRESHOLD modelHeapBlockLimit

    bool operator==(const ModelHeapSettings&) const = default;
};
ModelHeapSettings modelHeapSettingsFor(const char* tunables);

// Sets malloc up for models, in this process only (nothing is passed to child
// processes). One heap for every thread: a file parsed or a picture decoded on
// the second core gets memory the process has faulted in already, where a
// heap of the thread's own would be given back and faulted in again (4 KiB at
// a time) for every model. Fixed thresholds: the blocks a parse frees as its
// arrays grow (each a mapping of its own under malloc's sliding threshold,
// unmapped and mapped afresh on every growth) stay in the heap for the next
// ones and for the vertex data, and up to modelHeapBlockLimit of free memory
// at the heap's top is kept for the next model rather than given back and
// faulted in again. And the heap grows by modelHeapStartupRoom beyond what it
// needs, grows so once now, and is asked for transparent huge pages (see
// adviseModelHeap); endModelHeapStartup makes the room smaller. Returns false in sanitizer builds (their allocator
// has settings of its own; nothing is set) or when malloc refused a setting.
// Call it first thing in main, before any thread exists: the number of heaps
// is fixed once a second thread allocates.
bool useModelHeap();

// Asks the kernel to back the heap, as far as it reaches now, with
// transparent huge pages, so that a model's memory is faulted in 2 MiB at a
// time rather than 4 KiB: on a virtual machine the faults cost more than
// building the meshes, and while a model is parsed on the second core they
// slowed the window's creation on the first. A heap that grows maps new
// memory the advice does not cover, hence the room useModelHeap keeps at its
// top; called as a parse or an import starts, it covers that room. Does
// nothing unless useModelHeap set the heap up.
void adviseModelHeap();

// Once the first frame is presented: from now on the heap grows by
// modelHeapBlockLimit beyond what it needs, and gives back free memory at its
// top beyond that much, as its trim threshold says (the start-up room would
// keep up to modelHeapStartupRoom of it).
void endModelHeapStartup();

} // namespace quorvel
