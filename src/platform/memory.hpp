#pragma once
// The machine's memory and cores as a program may plan with them, and the address space the
// system grants the process.
#include <cstddef>

namespace qorix::platform {

// The physical memory of the machine in bytes (the largest value std::size_t holds when it cannot
// be told). An array larger than this could be reserved on a system that promises more memory
// than it has, and the program would then be stopped by the system when it first writes to it.
std::size_t physical_memory_bytes();

// Asks for the whole 2 MB pages inside the block to be huge pages, before its first touch: on
// virtual machines the first touch of every 4 KB page is a costly fault, so large arrays and
// buffers fill several times faster on huge pages. Only advice: without it nothing changes.
void advise_huge_pages(void* data, std::size_t bytes);

// The cores this process may run on (a batch system's slot may grant fewer than the machine has).
int usable_cores();

// The address-space limit of the process in bytes (a batch system's per-slot `ulimit -v`), the
// largest value std::size_t holds when there is none. Every mapping counts against it, also
// the parts of a thread's stack or buffer that are never touched.
std::size_t address_space_limit();

// The address space a thread started with default attributes takes for its stack.
std::size_t thread_stack_bytes();

// How many threads (the calling one among them) may run when each thread beside the calling one
// takes `bytes_per_thread` of address space and all of those together at most `1/share` of the
// limit; never more than `wanted`, never fewer than one. Without a limit: `wanted`.
int threads_within_limit(int wanted, std::size_t bytes_per_thread, std::size_t limit,
                         std::size_t share);

// Whether a block of this many bytes can be mapped now: reserved and given back at once.
bool address_space_free(std::size_t bytes);

}  // namespace qorix::platform
