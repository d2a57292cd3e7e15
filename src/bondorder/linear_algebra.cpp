/*
 * Sorts short lists in place and reports the lowest overlap eigenvalues, holding only a small
 * sorted list while it scans the rest.
 */
#include "bondorder/linear_algebra.hpp"

#include <vector>

#include "bondorder/error_exit.hpp"

namespace qorix::bondorder {

// The shared eigen-solver ends the run with the code whose message Qorix-L prints for it.
static_assert(kErrJacobiUnconverged == kErrEigenvalues);

void SORT(std::span<double> values) {
  for (std::size_t j = 1; j < values.size(); ++j) {
    const double x = values[j];
    std::size_t i = j;
    while (i > 0 && values[i - 1] > x) {
      values[i] = values[i - 1];
      --i;
    }
    values[i] = x;
  }
}

void SORTS(TextWriter& report, std::span<const double> values) {
  report.end_line();
  report.write_free("The lowest eigenvalues of the overlap matrix:");
  report.write_free(std::string(45, '-'));
  const std::size_t m = std::min<std::size_t>(6, values.size());
  std::vector<double> lowest(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(m));
  SORT(lowest);
  for (std::size_t k = m; k < values.size(); ++k) {
    // The last kept value is the largest, so only a smaller one may replace it: 2.5 against 1 2 3
    // 4 5 6 gives 1 2 2.5 3 4 5. An empty input never gets here.
    if (values[k] < lowest.back()) {
      lowest.back() = values[k];
      SORT(lowest);
    }
  }
  for (double value : lowest) report.write_free(value);
  report.end_line();
}

}  // namespace qorix::bondorder
