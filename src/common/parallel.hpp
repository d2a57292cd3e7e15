#pragma once
// Work split across the machine's cores: passes whose items can each be handled on their own and
// whose results land in places known in advance, so that the outcome never depends on how many
// threads ran.
#include <cstddef>
#include <functional>
#include <memory>

namespace qorix {

// A pass, or a product, gains from another thread only when each thread gets at least this much
// work: some tens of microseconds of one core in a product, more in a plain loop. Below it,
// waking a thread and handing it its share cost more than they save, and on a machine shared
// with other jobs far more. Work is counted in multiply-adds, or for other work in steps of
// about the same cost: an element stored or copied, a byte of text read or parsed.
inline constexpr double kWorkPerThread = double(std::size_t{1} << 20);

// The work of a byte of text scanned, parsed or formatted: about a nanosecond of one core, as
// much as a few multiply-adds of a plain loop.
inline constexpr double kWorkPerTextByte = 4;

// Threads that `work` units pay for: one for every kWorkPerThread units, at least 1 and at most
// `most`.
int threads_for_work(double work, int most);

// Threads the passes may use, the calling one among them: as many as the user grants the
// products (platform::granted_threads: on a shared node the cores a batch system gave the job,
// else every core the process may run on; the programs run one at a time), fewer under an
// address-space limit that leaves no room for their stacks and heaps. No thread the suite starts
// goes beyond it.
int text_workers();

// Threads a pass of `work` units runs on: threads_for_work(work, text_workers()).
int pass_threads(double work);

// Calls body(first, last) for consecutive ranges that together cover [0, count), each at least
// min_range long (except the last), on up to pass_threads(work) threads, the calling thread
// among them, and returns when all are done. A pass that pays for one thread only (or whose
// count is below 2 * min_range) runs on the calling thread alone: no thread of the pool is
// started or woken for it. The pool's threads are started at the first pass that needs them,
// never before, and only as many as it needs. An exception thrown by any range is rethrown
// here; when several ranges throw, the one of the earliest range wins, so that a fault is
// reported as a single-threaded pass would have met it first.
void parallel_ranges(std::size_t count, std::size_t min_range, double work,
                     const std::function<void(std::size_t first, std::size_t last)>& body);

// One piece of work run beside the calling thread on a thread of the same pool (a window of
// text parsed while the next is read), so that it counts against text_workers() as every other
// thread does. Where the pool may have no thread beside the caller (text_workers() is 1, or no
// thread can be started) the body runs here, at once, before the constructor returns.
class BackgroundTask {
 public:
  explicit BackgroundTask(std::function<void()> body);
  // Waits for the body; one no thread has taken yet is run here. Its exception is rethrown.
  void wait();
  // Waits as wait() does; an exception not fetched by wait() is dropped.
  ~BackgroundTask();
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The threads the pool has started so far (it never stops them).
int pool_threads_started();

}  // namespace qorix
