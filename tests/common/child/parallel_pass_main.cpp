// Runs the suite's own parallel work as the programs do, under the thread settings a test gives
// it: a pass on the calling thread's side and two pieces of background work that run passes of
// their own, as the converter parses windows while it reads the next. Prints the most threads
// the process ran at once, seen from inside every range, and the text workers allowed.
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "common/parallel.hpp"

namespace {

int process_threads() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(tasks);
  return count;
}

std::atomic<int> g_most{0};

void note_threads() {
  const int now = process_threads();
  int most = g_most.load();
  while (now > most && !g_most.compare_exchange_weak(most, now)) {
  }
}

// A pass with work enough for every thread there is, each range long enough for the others to
// have started.
void full_pass() {
  qorix::parallel_ranges(1000, 1, 1e15, [](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) note_threads();
  });
}

}  // namespace

int main() {
  note_threads();
  {
    qorix::BackgroundTask first(full_pass);
    qorix::BackgroundTask second(full_pass);
    full_pass();
    first.wait();
    second.wait();
  }
  full_pass();
  note_threads();
  std::printf("threads %d workers %d\n", g_most.load(), qorix::text_workers());
  return 0;
}
