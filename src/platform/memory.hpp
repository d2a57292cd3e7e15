#pragma once
// The machine's memory as a program may plan with it.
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

}  // namespace qorix::platform
