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

// The variables a user (or a batch system's job script) sets to the cores granted on a shared
// node: OpenBLAS's own, and the OpenMP one it falls back on.
inline constexpr const char* kBlasThreadsVariable = "OPENBLAS_NUM_THREADS";
inline constexpr const char* kOmpThreadsVariable = "OMP_NUM_THREADS";

// The first positive whole number of such a variable's value (OMP_NUM_THREADS may list one per
// nesting level, "2,1"); 0 when there is none: unset, 0, or no number.
int thread_count_value(const char* text);

// The threads the suite may run at once, its own workers and the products' alike:
// OPENBLAS_NUM_THREADS, else OMP_NUM_THREADS, else every core; never more than the cores.
int granted_threads(const char* openblas_num_threads, const char* omp_num_threads, int cores);
// The same from the variables as the user set them (also in a new start whose values are not yet
// put back, see restart_with_environment) and the cores of this process.
int granted_threads();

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
