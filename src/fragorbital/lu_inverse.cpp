#include "fragorbital/lu_inverse.hpp"

#include <cmath>
#include <algorithm>
#include <utility>

#include "common/error.hpp"
#include "fragorbital/error_exit.hpp"

namespace qorix::fragorbital {

void LUDCMP(Matrix& a, int n, std::vector<int>& permutation, TextWriter& report) {
  constexpr double kTiny = 1.0e-30;
  const auto order = static_cast<std::size_t>(n);
  permutation.assign(order, 0);
  std::vector<double> scale(order + 1);
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int k = 1; k <= n; ++k) big = std::max(big, std::fabs(a(i, k)));
    if (big == 0.0) {
      report.write_free("The singular matrix! Cannot obtain the inverse matrix.");
      throw QorixError(kErrSingular, "");
    }
    scale[static_cast<std::size_t>(i)] = 1.0 / big;
  }
  // Row i of the finished columns, kept row by row so that every inner sum walks contiguous
  // memory; the sums still run k = 1, 2, ... as in the column form.
  std::vector<double> rows(order * order);
  auto row = [&](int i) { return rows.data() + static_cast<std::size_t>(i - 1) * order - 1; };
  for (int j = 1; j <= n; ++j) {
    double* col = a.column(static_cast<std::size_t>(j)) - 1;  // col[i] = a(i, j)
    for (int i = 1; i < j; ++i) {
      const double* r = row(i);
      double sum = col[i];
      for (int k = 1; k < i; ++k) sum -= r[k] * col[k];
      col[i] = sum;
    }
    double big = 0.0;
    int pivot = j;
    for (int i = j; i <= n; ++i) {
      const double* r = row(i);
      double sum = col[i];
      for (int k = 1; k < j; ++k) sum -= r[k] * col[k];
      col[i] = sum;
      const double figure = scale[static_cast<std::size_t>(i)] * std::fabs(sum);
      if (figure >= big) {  // equal figures: the later row
        big = figure;
        pivot = i;
      }
    }
    if (pivot != j) {
      for (int k = 1; k <= n; ++k) std::swap(a(pivot, k), a(j, k));
      std::swap_ranges(row(pivot) + 1, row(pivot) + 1 + order, row(j) + 1);
      scale[static_cast<std::size_t>(pivot)] = scale[static_cast<std::size_t>(j)];
    }
    permutation[static_cast<std::size_t>(j - 1)] = pivot;
    if (col[j] == 0.0) col[j] = kTiny;
    if (j < n) {
      const double factor = 1.0 / col[j];
      for (int i = j + 1; i <= n; ++i) col[i] *= factor;
    }
    for (int i = 1; i <= n; ++i) row(i)[j] = col[i];
  }
}

void LUBKSB(const Matrix& a, int n, const std::vector<int>& permutation, double* b) {
  double* x = b - 1;  // x[i] = b(i)
  int first = 0;
  for (int i = 1; i <= n; ++i) {
    const int p = permutation[static_cast<std::size_t>(i - 1)];
    double value = x[p];
    x[p] = x[i];
    if (first != 0) {
      for (int k = first; k < i; ++k) value -= a(i, k) * x[k];
    } else if (value != 0.0) {
      first = i;
    }
    x[i] = value;
  }
  for (int i = n; i >= 1; --i) {
    double value = x[i];
    for (int k = i + 1; k <= n; ++k) value -= a(i, k) * x[k];
    x[i] = value / a(i, i);
  }
}

void INVERS(int n, Matrix& a, Matrix& y, TextWriter& report) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) y(i, j) = 0.0;
    y(j, j) = 1.0;
  }
  std::vector<int> permutation;
  LUDCMP(a, n, permutation, report);
  // All n right-hand sides at once: the row exchanges on the unit matrix, then the unit lower
  // and the upper triangle (what LUBKSB does column by column, as two triangular solves).
  for (int i = 1; i <= n; ++i) {
    const int p = permutation[static_cast<std::size_t>(i - 1)];
    if (p != i)
      for (int j = 1; j <= n; ++j) std::swap(y(i, j), y(p, j));
  }
  const auto order = static_cast<std::size_t>(n);
  trsm_raw(Triangle::kLower, true, order, order, a.data(), a.rows(), y.data(), y.rows());
  trsm_raw(Triangle::kUpper, false, order, order, a.data(), a.rows(), y.data(), y.rows());
}

}  // namespace qorix::fragorbital
