#include "platform/memory.hpp"

#include <unistd.h>

#include <limits>

namespace qorix::platform {

std::size_t physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
  if (pages <= 0 || page_size <= 0) return kUnknown;
  const auto p = static_cast<std::size_t>(pages), s = static_cast<std::size_t>(page_size);
  return p > kUnknown / s ? kUnknown : p * s;
}

}  // namespace qorix::platform
