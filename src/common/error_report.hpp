#pragma once
// The frame every analysis program's error routine shares: the detail lines an error carries and
// the guard around the routine's status record.
#include <exception>
#include <string>
#include <string_view>

#include "common/fortran_format.hpp"

namespace qorix {

// Marks a detail line of fixed layout: it is written as it stands, without the free-format blank.
inline constexpr char kFixedLayoutLine = '\x1f';
inline std::string fixed_layout_line(std::string_view text) {
  return std::string(1, kFixedLayoutLine).append(text);
}

// Writes the detail lines an error carries in its message: lines separated by '\n', an empty
// piece giving an empty line, free format unless marked by fixed_layout_line.
void write_error_detail(TextWriter& console, std::string_view detail);

// Runs an error routine that ends with the status record; when that record cannot be written
// the console says so, since the job end would otherwise report a stale outcome.
template <class Routine>
void run_error_routine(TextWriter& console, Routine&& routine) {
  try {
    routine();
  } catch (const std::exception& failure) {
    console.write_free("The status record could not be written: ", failure.what());
  }
  console.flush();
}

}  // namespace qorix
