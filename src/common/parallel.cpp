#include "common/parallel.hpp"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace qorix {

int text_workers() {
  static const int workers = std::max(1u, std::thread::hardware_concurrency());
  return workers;
}

void parallel_ranges(std::size_t count, std::size_t min_range,
                     const std::function<void(std::size_t, std::size_t)>& body) {
  if (count == 0) return;
  const std::size_t least = std::max<std::size_t>(min_range, 1);
  const std::size_t parts =
      std::min<std::size_t>(static_cast<std::size_t>(text_workers()), std::max<std::size_t>(count / least, 1));
  if (parts <= 1) {
    body(0, count);
    return;
  }
  std::vector<std::exception_ptr> faults(parts);
  auto run_part = [&](std::size_t part) {
    const std::size_t first = count * part / parts, last = count * (part + 1) / parts;
    try {
      body(first, last);
    } catch (...) {
      faults[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(parts - 1);
  try {
    for (std::size_t part = 1; part < parts; ++part) threads.emplace_back(run_part, part);
  } catch (...) {
    // No thread to be had: the ranges not started run here, in order.
    for (std::size_t part = threads.size() + 1; part < parts; ++part) run_part(part);
  }
  run_part(0);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& fault : faults)
    if (fault) std::rethrow_exception(fault);
}

}  // namespace qorix
