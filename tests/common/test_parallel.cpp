#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/parallel.hpp"

namespace {

using qorix::parallel_ranges;

TEST(ParallelRanges, CoverEveryIndexOnceInConsecutiveRanges) {
  struct Case {
    std::size_t count, min_range;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{7, 100}, Case{1000, 1}, Case{1001, 37}, Case{50000, 4096}}) {
    std::vector<std::atomic<int>> visits(c.count);
    parallel_ranges(c.count, c.min_range, [&](std::size_t first, std::size_t last) {
      ASSERT_LE(first, last);
      for (std::size_t k = first; k < last; ++k) ++visits[k];
    });
    for (std::size_t k = 0; k < c.count; ++k) ASSERT_EQ(visits[k], 1) << "count " << c.count << ", index " << k;
  }
}

TEST(ParallelRanges, TheEarliestFaultIsTheOneReported) {
  // Every range past the first half fails; the earliest failing index must come back, as a
  // single pass would have met it.
  const std::size_t count = 4096;
  try {
    parallel_ranges(count, 16, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k)
        if (k >= count / 2) throw std::runtime_error(std::to_string(k));
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& fault) {
    EXPECT_STREQ(fault.what(), "2048");
  }
}

}  // namespace
