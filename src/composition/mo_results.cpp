/*
 * Brings a result array to a given length with every element zero, replacing its memory only when
 * the present capacity is too small.
 */
#include "composition/mo_results.hpp"

#include <algorithm>

#include "common/parallel.hpp"
#include "platform/memory.hpp"

namespace qorix::composition {

void clear_results(MoResults& results, std::size_t count) {
  if (count > results.capacity()) {
    // The swap frees the old block before the larger one is reserved, so both never coexist and no
    // stale values are copied.
    MoResults().swap(results);
    results.reserve(count);
    platform::advise_huge_pages(results.data(), count * sizeof(double));
  }
  results.resize(count);
  double* data = results.data();
  parallel_ranges(count, std::size_t{1} << 18, double(count),
                  [&](std::size_t first, std::size_t last) { std::fill(data + first, data + last, 0.0); });
}

}  // namespace qorix::composition
