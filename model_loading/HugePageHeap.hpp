// The heap a large model is parsed and built in.
#pragma once

#include <string>

namespace quorvel {

// The GLIBC_TUNABLES value that asks glibc's malloc for transparent huge
// pages, for one heap shared by every thread and for fixed 32 MiB mapping and
// trim thresholds, given the value the process has now (null when unset);
// empty when the value already says something about huge pages (the user's
// choice, or a restart that happened already) and must stay as it is. A
// number of heaps or a threshold the user chose is kept.
std::string tunablesWithHugePageHeap(const char* current);

// Restarts the process image once, with the same arguments, so that malloc
// asks the kernel for transparent huge pages (glibc reads its tunables only
// at start). A large model's parse and its vertex buffers then fault their
// memory in 2 MiB steps rather than 4 KiB ones: on a virtual machine the page
// faults were most of what an import costs beyond the parse. With the fixed
// thresholds, the blocks a parse frees as its arrays grow (each a mapping of
// its own under malloc's sliding threshold, unmapped and mapped afresh on
// every growth) stay in the heap for the next ones and for the vertex
// buffers, and up to 32 MiB of free memory at the heap's top is kept for the
// next model rather than given back and faulted in again. With one heap,
// a file parsed or a picture decoded on the second core gets memory the
// process has faulted in already, where a heap of the thread's own would be
// given back and faulted in again (4 KiB at a time) for every model. Returns, and
// the process goes on with the heap as it is, when the setting is in effect
// or was chosen by the user, when the kernel offers no transparent huge pages,
// in sanitizer builds (their allocator does not read it) and when the restart
// fails. Call it first thing in main, before any thread or window exists.
void restartWithHugePageHeap(char** argv);

} // namespace quorvel
