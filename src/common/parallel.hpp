#pragma once
// Text work split across the machine's cores: parsing and formatting of the large files, where
// each range of records can be handled on its own and the results land in places known in
// advance, so that the outcome never depends on how many threads ran.
#include <cstddef>
#include <functional>

namespace qorix {

// Threads the text work may use: every core the process may run on (the programs run one at a
// time), fewer under an address-space limit that leaves no room for their stacks and heaps.
int text_workers();

// Calls body(first, last) for consecutive ranges that together cover [0, count), each at least
// min_range long (except the last), on up to text_workers() threads, and returns when all are
// done. An exception thrown by any range is rethrown here; when several ranges throw, the one
// of the earliest range wins, so that a fault is reported as a single-threaded pass would have
// met it first. Runs on the calling thread alone when count is below 2 * min_range.
void parallel_ranges(std::size_t count, std::size_t min_range,
                     const std::function<void(std::size_t first, std::size_t last)>& body);

}  // namespace qorix
