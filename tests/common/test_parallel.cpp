#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/parallel.hpp"
#include "platform/memory.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

using qorix::BackgroundTask;
using qorix::kWorkPerThread;
using qorix::parallel_ranges;
using qorix::pool_threads_started;
using qorix::text_workers;
using qorix::threads_for_work;

// Work enough for every thread there is.
constexpr double kAllThreads = 1e15;

TEST(ThreadsForWork, OneThreadForEveryStepOfWorkUpToTheMost) {
  struct Case {
    double work;
    int most, expected;
  };
  const double step = kWorkPerThread;
  for (const Case c : {Case{0, 8, 1}, Case{1, 8, 1}, Case{step, 8, 1}, Case{2 * step - 1, 8, 1},
                       Case{2 * step, 8, 2}, Case{3.5 * step, 8, 3}, Case{8 * step, 8, 8},
                       Case{100 * step, 8, 8}, Case{100 * step, 3, 3}, Case{100 * step, 1, 1},
                       Case{100 * step, 0, 1}, Case{-step, 8, 1}, Case{std::nan(""), 8, 1}})
    EXPECT_EQ(threads_for_work(c.work, c.most), c.expected) << "work " << c.work << ", most " << c.most;
}

TEST(ParallelRanges, APassBelowTwoStepsOfWorkRunsOnTheCallerWithoutThePool) {
  // However many items or cores: one range, on the calling thread, and no thread started.
  const int started = pool_threads_started();
  const std::thread::id caller = std::this_thread::get_id();
  for (const double work : {0.0, 1000.0, 2 * kWorkPerThread - 1}) {
    int calls = 0;
    parallel_ranges(100000, 1, work, [&](std::size_t first, std::size_t last) {
      ++calls;
      EXPECT_EQ(std::this_thread::get_id(), caller);
      EXPECT_EQ(first, 0u);
      EXPECT_EQ(last, 100000u);
    });
    EXPECT_EQ(calls, 1) << "work " << work;
  }
  EXPECT_EQ(pool_threads_started(), started);
}

TEST(ParallelRanges, ALargerPassTakesOneRangeForEveryThreadItPaysFor) {
  // The pool grows to the threads a pass needs beside the caller, never beyond the cores.
  struct Case {
    double work;
    std::size_t count, min_range;
    int threads;  // before the cap of text_workers()
  };
  const double step = kWorkPerThread;
  for (const Case c : {Case{2 * step, 1000, 1, 2}, Case{3.9 * step, 1000, 1, 3}, Case{6 * step, 1000, 1, 6},
                       Case{kAllThreads, 1000, 1, 1000}, Case{kAllThreads, 3, 1, 3},
                       Case{kAllThreads, 1000, 400, 2}, Case{kAllThreads, 1000, 1000, 1}}) {
    const int expected = std::min(c.threads, text_workers());
    const int started = pool_threads_started();
    std::mutex mutex;
    std::vector<std::size_t> firsts;
    parallel_ranges(c.count, c.min_range, c.work, [&](std::size_t first, std::size_t) {
      std::lock_guard lock(mutex);
      firsts.push_back(first);
    });
    EXPECT_EQ(firsts.size(), static_cast<std::size_t>(expected)) << "work " << c.work << ", count " << c.count;
    EXPECT_EQ(pool_threads_started(), std::max(started, expected - 1)) << "work " << c.work;
  }
}

TEST(ParallelRanges, ResultsAreTheSameInlineAndPooled) {
  // Sums per block of a fixed size, each into its own place, as the passes of the programs form
  // them: the bits must not depend on whether the pass ran inline or on every thread.
  constexpr std::size_t kBlocks = 64, kBlock = 1000;
  std::vector<double> values(kBlocks * kBlock);
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = std::sin(double(k)) * std::exp(double(k % 37) - 18);
  auto block_sums = [&](double work) {
    std::vector<double> sums(kBlocks);
    std::atomic<int> ranges{0};
    parallel_ranges(kBlocks, 1, work, [&](std::size_t first, std::size_t last) {
      ++ranges;
      for (std::size_t b = first; b < last; ++b)
        for (std::size_t k = b * kBlock; k < (b + 1) * kBlock; ++k) sums[b] += values[k] * values[k];
    });
    return std::make_pair(sums, ranges.load());
  };
  const auto [inline_sums, inline_ranges] = block_sums(0);
  const auto [pooled_sums, pooled_ranges] = block_sums(kAllThreads);
  EXPECT_EQ(inline_ranges, 1);
  EXPECT_EQ(pooled_ranges, text_workers());
  for (std::size_t b = 0; b < kBlocks; ++b) EXPECT_EQ(inline_sums[b], pooled_sums[b]) << "block " << b;
}

TEST(ParallelRanges, CoverEveryIndexOnceInConsecutiveRanges) {
  struct Case {
    std::size_t count, min_range;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{7, 100}, Case{1000, 1}, Case{1001, 37}, Case{50000, 4096}}) {
    std::vector<std::atomic<int>> visits(c.count);
    parallel_ranges(c.count, c.min_range, kAllThreads, [&](std::size_t first, std::size_t last) {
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
    parallel_ranges(count, 16, kAllThreads, [&](std::size_t first, std::size_t last) {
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
    parallel_ranges(kOuter, 1, kAllThreads, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k)
        parallel_ranges(kInner, 10, kAllThreads, [&](std::size_t a, std::size_t b) {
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

TEST(BackgroundTask, RunsItsBodyOnceAndHandsBackItsFault) {
  struct Case {
    const char* name;
    bool throws;
  };
  for (const Case c : {Case{"normal", false}, Case{"fault", true}}) {
    std::atomic<int> runs{0};
    std::vector<std::atomic<int>> visits(1000);
    BackgroundTask task([&] {
      ++runs;
      // A pass of its own from inside, as a window parsed in the background makes.
      parallel_ranges(visits.size(), 1, kAllThreads, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) ++visits[k];
      });
      if (c.throws) throw std::runtime_error(c.name);
    });
    if (c.throws) {
      EXPECT_THROW(task.wait(), std::runtime_error) << c.name;
    } else {
      EXPECT_NO_THROW(task.wait()) << c.name;
    }
    task.wait();  // once fetched, a later wait is a plain return
    EXPECT_EQ(runs, 1) << c.name;
    for (std::size_t k = 0; k < visits.size(); ++k) ASSERT_EQ(visits[k], 1) << c.name << ", index " << k;
  }
}

// The passes and the background work of a program run on no more threads at once than the user
// grants: OPENBLAS_NUM_THREADS, else OMP_NUM_THREADS, else every core. Counted in a program of
// its own, since a process settles its count once.
TEST(ParallelRanges, NoMoreThreadsThanTheUserGrants) {
  const int cores = qorix::platform::usable_cores();
  struct Case {
    const char* name;
    std::optional<std::string> openblas, omp;
    int threads;
  };
  const Case cases[] = {
      {"nothing set", std::nullopt, std::nullopt, cores},
      {"OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1", "1", "1", 1},
      {"OPENBLAS_NUM_THREADS=1", "1", std::nullopt, 1},
      {"OMP_NUM_THREADS=1", std::nullopt, "1", 1},
      {"OMP_NUM_THREADS=2,1", std::nullopt, "2,1", std::min(2, cores)},
      {"OPENBLAS_NUM_THREADS=3 before OMP_NUM_THREADS=1", "3", "1", std::min(3, cores)},
  };
  for (const Case& c : cases) {
    qorix::testing::ScopedVariable openblas("OPENBLAS_NUM_THREADS", c.openblas);
    qorix::testing::ScopedVariable omp("OMP_NUM_THREADS", c.omp);
    const auto run = qorix::testing::run_program(QORIX_PARALLEL_PASS_CHILD, {});
    ASSERT_TRUE(run.finished && run.exit_status == 0) << c.name << "\n" << run.output;
    int threads = 0, workers = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str(), "threads %d workers %d", &threads, &workers), 2)
        << c.name << "\n" << run.output;
    EXPECT_EQ(workers, c.threads) << c.name;
    // Work enough for every thread: the pool grows to the count, and not beyond.
    EXPECT_EQ(threads, c.threads) << c.name;
  }
}

}  // namespace
