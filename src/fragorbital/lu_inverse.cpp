#include "fragorbital/lu_inverse.hpp"

#include <cmath>
#include <algorithm>
#include <utility>

#include "common/error.hpp"
#include "fragorbital/error_exit.hpp"

namespace qorix::fragorbital {
namespace {

constexpr double kTiny = 1.0e-30;
// Panels this narrow are eliminated column by column; wider ones are split in two, and the
// right half is brought up to date by one triangular solve and one product (the recursive form
// of the blocked LU), so that nearly all of the work runs in the matrix module on all cores.
constexpr std::size_t kLeafWidth = 16;

struct Factorization {
  Matrix& a;
  std::size_t n;
  std::vector<double>& scale;  // scale[i-1]: 1 / the largest magnitude of row i, kept in step
  std::vector<int>& permutation;

  double* at(std::size_t i, std::size_t j) { return a.column(j) + (i - 1); }

  // The pivot of column j among rows j..n: the largest scaled figure, equal figures resolving
  // to the later row. The rows are exchanged over all n columns, so that the factors to the
  // left and the columns still to come see the same row order.
  void pivot(std::size_t j) {
    const double* col = a.column(j);
    double big = 0.0;
    std::size_t p = j;
    for (std::size_t i = j; i <= n; ++i) {
      const double figure = scale[i - 1] * std::fabs(col[i - 1]);
      if (figure >= big) {
        big = figure;
        p = i;
      }
    }
    if (p != j) {
      for (std::size_t k = 1; k <= n; ++k) std::swap(a(p, k), a(j, k));
      scale[p - 1] = scale[j - 1];
    }
    permutation[j - 1] = static_cast<int>(p);
  }

  // Columns j0 .. j0+width-1, up to date with every column left of j0.
  void factor(std::size_t j0, std::size_t width) {
    if (width <= kLeafWidth) {
      const std::size_t last = j0 + width - 1;
      for (std::size_t j = j0; j <= last; ++j) {
        pivot(j);
        double* col = a.column(j) - 1;  // col[i] = a(i, j)
        if (col[j] == 0.0) col[j] = kTiny;
        const double factor = 1.0 / col[j];
        for (std::size_t i = j + 1; i <= n; ++i) col[i] *= factor;
        for (std::size_t k = j + 1; k <= last; ++k) {
          double* target = a.column(k) - 1;
          const double u = target[j];
          if (u != 0.0)
            for (std::size_t i = j + 1; i <= n; ++i) target[i] -= col[i] * u;
        }
      }
      return;
    }
    const std::size_t left = width / 2, right = width - left;
    const std::size_t j1 = j0 + left;
    factor(j0, left);
    const std::size_t ld = a.rows();
    trsm_raw(Triangle::kLower, true, left, right, at(j0, j0), ld, at(j0, j1), ld);
    if (j1 <= n)
      gemm_raw(Op::kNone, Op::kNone, n - j1 + 1, right, left, -1.0, at(j1, j0), ld, at(j0, j1), ld,
               1.0, at(j1, j1), ld);
    factor(j1, right);
  }
};

}  // namespace

void LUDCMP(Matrix& a, int n, std::vector<int>& permutation, TextWriter& report) {
  const auto order = static_cast<std::size_t>(n);
  permutation.assign(order, 0);
  std::vector<double> scale(order);
  for (std::size_t i = 1; i <= order; ++i) {
    double big = 0.0;
    for (std::size_t k = 1; k <= order; ++k) big = std::max(big, std::fabs(a(i, k)));
    if (big == 0.0) {
      report.write_free("The singular matrix! Cannot obtain the inverse matrix.");
      throw QorixError(kErrSingular, "");
    }
    scale[i - 1] = 1.0 / big;
  }
  if (order == 0) return;
  Factorization{a, order, scale, permutation}.factor(1, order);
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

void solve_with_factors(const Matrix& a, int n, const std::vector<int>& permutation,
                        std::size_t columns, double* b, std::size_t ldb) {
  const auto order = static_cast<std::size_t>(n);
  for (std::size_t i = 1; i <= order; ++i) {
    const auto p = static_cast<std::size_t>(permutation[i - 1]);
    if (p != i)
      for (std::size_t j = 0; j < columns; ++j) std::swap(b[j * ldb + i - 1], b[j * ldb + p - 1]);
  }
  trsm_raw(Triangle::kLower, true, order, columns, a.data(), a.rows(), b, ldb);
  trsm_raw(Triangle::kUpper, false, order, columns, a.data(), a.rows(), b, ldb);
}

void INVERS(int n, Matrix& a, Matrix& y, TextWriter& report) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) y(i, j) = 0.0;
    y(j, j) = 1.0;
  }
  std::vector<int> permutation;
  LUDCMP(a, n, permutation, report);
  solve_with_factors(a, n, permutation, static_cast<std::size_t>(n), y.data(), y.rows());
}

}  // namespace qorix::fragorbital
