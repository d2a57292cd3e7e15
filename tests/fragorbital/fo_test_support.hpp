#pragma once
// Writing into a file and reading back what a report writer produced, for the Qorix-FO tests.
#include <functional>
#include <string>

#include "common/fortran_format.hpp"
#include "test_support.hpp"

namespace qorix::testing {

// The text that `write` puts into a fresh writer (the test runs inside a TempDir).
inline std::string written_text(const std::function<void(TextWriter&)>& write,
                                const std::string& name = "written.txt") {
  {
    TextWriter out(name);
    write(out);
  }
  return read_file(name);
}

}  // namespace qorix::testing
