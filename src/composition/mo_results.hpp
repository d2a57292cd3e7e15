#pragma once
// Per-MO results of every fragment or fragment pair, [(f-1) * nmo + (m-1)], kept from the MO loop
// for the later sections: thousands of MOs and atoms make them matrices in size, so they start
// unwritten and are cleared on all cores.
#include <cstddef>
#include <vector>

#include "common/unfilled_allocator.hpp"

namespace qorix::composition {

using MoResults = std::vector<double, UnfilledAllocator<double>>;

// Makes the results `count` zeros.
void clear_results(MoResults& results, std::size_t count);

}  // namespace qorix::composition
