/*
 * Asks the system what memory, cores and address space this process may plan with, and turns the
 * answers into thread counts. A size that cannot be told and a limit that is not set both become
 * the largest std::size_t, which threads_within_limit takes as no limit. The user's variables pass
 * through thread_count_value into granted_threads, which caps them at the cores. Nothing is
 * cached, so each call asks anew.
 */
#include "platform/memory.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/lifetime.hpp"

namespace qorix::platform {

std::size_t physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
  if (pages <= 0 || page_size <= 0) return kUnknown;
  const auto p = static_cast<std::size_t>(pages), s = static_cast<std::size_t>(page_size);
  // The division tests for overflow before the product is formed, since p * s would wrap silently.
  return p > kUnknown / s ? kUnknown : p * s;
}

void advise_huge_pages(void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Rounds the start up and the end down to 2 MB: a block from 3 MB to 9 MB advises 4 MB to 8 MB,
  // while one from 1 MB to 3 MB holds no whole page and is skipped.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

int usable_cores() {
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0) {
    const int count = CPU_COUNT(&cores);
    if (count > 0) return count;
  }
  // hardware_concurrency may return 0 when it cannot tell, hence the floor of one.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int thread_count_value(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  int value = 0;
  // Parsing stops at the first character that is no digit, so "2,1" gives 2. A number too large
  // for int sets the error and counts as none.
  const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
  return error == std::errc() && value > 0 ? value : 0;
}

int granted_threads(const char* openblas_num_threads, const char* omp_num_threads, int cores) {
  const int usable = std::max(cores, 1);
  int wanted = thread_count_value(openblas_num_threads);
  if (wanted == 0) wanted = thread_count_value(omp_num_threads);
  return wanted == 0 ? usable : std::min(wanted, usable);
}

int granted_threads() {
  return granted_threads(user_value(kBlasThreadsVariable), user_value(kOmpThreadsVariable),
                         usable_cores());
}

std::size_t address_space_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= std::numeric_limits<std::size_t>::max())
    return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t thread_stack_bytes() {
  pthread_attr_t attributes;
  std::size_t bytes = 0;
  if (::pthread_getattr_default_np(&attributes) == 0) {
    ::pthread_attr_getstacksize(&attributes, &bytes);
    ::pthread_attr_destroy(&attributes);
  }
  if (bytes == 0) bytes = std::size_t{8} << 20;  // the usual default
  // The guard page beside every stack is mapped too.
  return bytes + static_cast<std::size_t>(::sysconf(_SC_PAGE_SIZE));
}

int threads_within_limit(int wanted, std::size_t bytes_per_thread, std::size_t limit,
                         std::size_t share) {
  const int at_least_one = std::max(wanted, 1);
  if (limit == std::numeric_limits<std::size_t>::max() || bytes_per_thread == 0) return at_least_one;
  // With a limit of 8 GiB, a share of 8 and 72 MiB per thread, 1024 / 72 leaves 14 threads beside
  // the calling one, 15 in all. The minimum is taken before the cast, so a huge quotient cannot
  // overflow int.
  const std::size_t beside = limit / std::max<std::size_t>(share, 1) / bytes_per_thread;
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(at_least_one), beside + 1));
}

bool address_space_free(std::size_t bytes) {
  // PROT_NONE and MAP_NORESERVE claim addresses without committing memory. A size of zero makes
  // mmap fail and gives false.
  void* block = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) return false;
  ::munmap(block, bytes);
  return true;
}

}  // namespace qorix::platform
