#include "common/parallel.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/memory.hpp"

namespace qorix {
namespace {

// One call of parallel_ranges: its ranges are handed out one at a time, to the pool's workers
// and to the calling thread alike, until none is left.
struct Job {
  Job(std::size_t count, std::size_t parts, const std::function<void(std::size_t, std::size_t)>& body)
      : count(count), parts(parts), body(body), faults(parts) {}

  void run_part(std::size_t part) {
    const std::size_t first = count * part / parts, last = count * (part + 1) / parts;
    try {
      body(first, last);
    } catch (...) {
      faults[part] = std::current_exception();
    }
  }

  const std::size_t count, parts;
  const std::function<void(std::size_t, std::size_t)>& body;
  std::vector<std::exception_ptr> faults;
  std::size_t next = 0, done = 0;  // guarded by the pool's mutex
  std::condition_variable finished;
};

// Workers started when a pass first needs them and then kept: on virtual machines starting a
// thread costs a good part of a millisecond, which passes made thousands of times a run (every
// window of a log, every block of a report) would pay again and again. Idle workers sleep; they
// never spin, and a pass wakes only as many as it has ranges for.
class Pool {
 public:
  static Pool& instance() {
    // Never destroyed: a program may end (std::exit) while workers sleep in it.
    static Pool* pool = new Pool;
    return *pool;
  }

  void run(Job& job) {
    std::unique_lock lock(mutex_);
    offer(job, job.parts - 1);
    finish(job, lock);
  }

  // Hands the job to the workers alone; false when there is no worker to take it.
  bool hand_over(Job& job) {
    std::lock_guard lock(mutex_);
    return offer(job, job.parts);
  }

  // Waits for a job handed over; what no worker has taken yet is run here.
  void wait_for(Job& job) {
    std::unique_lock lock(mutex_);
    finish(job, lock);
  }

  int started() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(workers_);
  }

 private:
  // Queues the job for up to `helpers` workers, starting them as far as text_workers() allows;
  // false when there is none. Called with the mutex held.
  bool offer(Job& job, std::size_t helpers) {
    start_workers(std::min<std::size_t>(helpers, static_cast<std::size_t>(text_workers() - 1)));
    if (workers_ == 0) return false;
    queue_.push_back(&job);
    for (std::size_t k = 0; k < std::min(helpers, workers_); ++k) wake_.notify_one();
    return true;
  }

  // The calling thread takes ranges too, so a call made from inside a range (or while every
  // worker is busy elsewhere) still ends. Called with the mutex held.
  void finish(Job& job, std::unique_lock<std::mutex>& lock) {
    while (job.next < job.parts) run_next(job, lock);
    job.finished.wait(lock, [&] { return job.done == job.parts; });
  }

  // Called with the mutex held.
  void start_workers(std::size_t wanted) {
    if (workers_ >= wanted || out_of_threads_) return;
    try {
      for (; workers_ < wanted; ++workers_) std::thread([this] { work(); }).detach();
    } catch (const std::system_error&) {
      // Fewer threads to be had: the ones started (perhaps none) and the callers do the work.
      out_of_threads_ = true;
    }
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      run_next(*queue_.front(), lock);
    }
  }

  // Runs the job's next range with the mutex released; called with it held.
  void run_next(Job& job, std::unique_lock<std::mutex>& lock) {
    const std::size_t part = job.next++;
    if (job.next == job.parts) {
      const auto queued = std::find(queue_.begin(), queue_.end(), &job);
      if (queued != queue_.end()) queue_.erase(queued);
    }
    lock.unlock();
    job.run_part(part);
    lock.lock();
    if (++job.done == job.parts) job.finished.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job*> queue_;  // jobs with ranges not yet handed out
  std::size_t workers_ = 0;  // started, detached, never stopped
  bool out_of_threads_ = false;
};

}  // namespace

int text_workers() {
  // Each worker maps its stack, and at its first allocation the C library reserves a heap of its
  // own (64 MiB on 64-bit systems) for it. Under an address-space limit those reservations are
  // taken from the matrices; the workers beside the calling thread may take an eighth of the
  // limit, as many as fit in it.
  constexpr std::size_t kThreadHeapBytes = std::size_t{64} << 20;
  constexpr std::size_t kShareOfLimit = 8;
  static const int workers =
      platform::threads_within_limit(platform::granted_threads(), platform::thread_stack_bytes() + kThreadHeapBytes,
                                     platform::address_space_limit(), kShareOfLimit);
  return workers;
}

int threads_for_work(double work, int most) {
  if (most <= 1 || !(work >= 2 * kWorkPerThread)) return 1;
  return work >= double(most) * kWorkPerThread ? most : static_cast<int>(work / kWorkPerThread);
}

int pass_threads(double work) { return threads_for_work(work, text_workers()); }

void parallel_ranges(std::size_t count, std::size_t min_range, double work,
                     const std::function<void(std::size_t, std::size_t)>& body) {
  if (count == 0) return;
  const std::size_t least = std::max<std::size_t>(min_range, 1);
  const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(pass_threads(work)),
                                                  std::max<std::size_t>(count / least, 1));
  if (parts <= 1) {
    body(0, count);
    return;
  }
  Job job(count, parts, body);
  Pool::instance().run(job);
  for (const std::exception_ptr& fault : job.faults)
    if (fault) std::rethrow_exception(fault);
}

struct BackgroundTask::State {
  explicit State(std::function<void()> work)
      : body([work = std::move(work)](std::size_t, std::size_t) { work(); }), job(1, 1, body) {}
  const std::function<void(std::size_t, std::size_t)> body;
  Job job;
  bool waited = false;
};

BackgroundTask::BackgroundTask(std::function<void()> body)
    : state_(std::make_unique<State>(std::move(body))) {
  Pool& pool = Pool::instance();
  if (!pool.hand_over(state_->job)) pool.wait_for(state_->job);
}

void BackgroundTask::wait() {
  if (state_->waited) return;
  Pool::instance().wait_for(state_->job);
  state_->waited = true;
  if (const std::exception_ptr fault = std::exchange(state_->job.faults[0], nullptr))
    std::rethrow_exception(fault);
}

BackgroundTask::~BackgroundTask() {
  try {
    wait();
  } catch (...) {
    // Not fetched: the owner has a fault of its own on its way.
  }
}

int pool_threads_started() { return Pool::instance().started(); }

}  // namespace qorix
