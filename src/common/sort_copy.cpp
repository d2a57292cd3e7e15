/*
 * Sorts paired arrays in place and streams text lines, keeping nothing between calls.
 */
#include "common/sort_copy.hpp"

#include <cmath>
#include <string_view>

namespace qorix {

void SORT(int n, double* values, int* companions) {
  for (int j = 1; j < n; ++j) {
    const double x = values[j];
    const int k = companions[j];
    int i = j - 1;
    // Equal magnitudes shift too, so 2, -2 becomes -2, 2; testing i first avoids reading
    // values[-1].
    while (i >= 0 && std::fabs(values[i]) >= std::fabs(x)) {
      values[i + 1] = values[i];
      companions[i + 1] = companions[i];
      --i;
    }
    values[i + 1] = x;
    companions[i + 1] = k;
  }
}

void RRWW(TextReader& source, TextWriter& target) {
  // Views the reader's buffer, so it is written before the next read.
  std::string_view line;
  while (source.next(line)) target.line(fmt::trim_right(line));
}

}  // namespace qorix
