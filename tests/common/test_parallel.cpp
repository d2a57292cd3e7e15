#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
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

TEST(ParallelRanges, CallsFromInsideRangesAndFromSeveralThreadsAllEnd) {
  // Ranges that split their own work again, started from several threads at once: every call
  // must end with every index visited once, whatever the workers are busy with.
  constexpr std::size_t kOuter = 64, kInner = 1000;
  std::vector<std::atomic<int>> visits(4 * kOuter * kInner);
  auto split_twice = [&](std::size_t base) {
    parallel_ranges(kOuter, 1, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k)
        parallel_ranges(kInner, 10, [&](std::size_t a, std::size_t b) {
          for (std::size_t j = a; j < b; ++j) ++visits[base + k * kInner + j];
        });
    });
  };
  std::vector<std::thread> callers;
  for (std::size_t t = 1; t < 4; ++t) callers.emplace_back(split_twice, t * kOuter * kInner);
  split_twice(0);
  for (std::thread& caller : callers) caller.join();
  for (std::size_t k = 0; k < visits.size(); ++k) ASSERT_EQ(visits[k], 1) << "index " << k;
}

}  // namespace
