#include "bondorder/spare_matrix_routines.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace qorix::bondorder {

void SCHMIDT(std::size_t n, const Matrix& a, Matrix& b) {
  // The rows are worked on as the columns of q, so each projection is a product over
  // contiguous memory.
  Matrix q(n, n);
  TRANSA(n, a, q);
  std::vector<double> squared_length(n + 1, 0.0), coefficients(n, 0.0);
  const double resolution = static_cast<double>(n) * std::numeric_limits<double>::epsilon();
  for (std::size_t k = 1; k <= n; ++k) {
    double* row = q.column(k);
    double original = 0.0;
    for (std::size_t m = 0; m < n; ++m) original += row[m] * row[m];
    if (k > 1) {
      // Projections on the rows before, taken with the unchanged row k of a.
      gemm_raw(Op::kTranspose, Op::kNone, k - 1, 1, n, 1.0, q.data(), n, row, n, 0.0,
               coefficients.data(), n);
      for (std::size_t j = 1; j < k; ++j) coefficients[j - 1] /= -squared_length[j];
      gemm_raw(Op::kNone, Op::kNone, n, 1, k - 1, 1.0, q.data(), n, coefficients.data(), n, 1.0,
               row, n);
    }
    double length = 0.0;
    for (std::size_t m = 0; m < n; ++m) length += row[m] * row[m];
    // A row within rounding of the span of the rows before it has no direction of its own.
    if (!(length > resolution * resolution * original) || length == 0.0)
      throw QorixError(kErrDependentVectors,
                       "\nRow " + std::to_string(k) +
                           " cannot be orthonormalised: it lies in the span of the rows before it.");
    squared_length[k] = length;
  }
  for (std::size_t i = 1; i <= n; ++i) {
    const double norm = 1.0 / std::sqrt(squared_length[i]);
    const double* row = q.column(i);
    for (std::size_t m = 1; m <= n; ++m) b(i, m) = row[m - 1] * norm;
  }
}

void MOCHECK(TextWriter& report, std::size_t k, std::size_t n, const Matrix& c, const Matrix& s) {
  double total = 0.0;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= n; ++j) {
      if (c(k, i) == 0.0 || c(k, j) == 0.0 || s(j, i) == 0.0) continue;
      const double product = c(k, i) * c(k, j) * s(j, i);
      total += product;
      report << fmt::F(c(k, i), 10, 5) << fmt::F(c(k, j), 10, 5) << fmt::F(s(j, i), 11, 7) << "=";
      report.write_free(product, total);
    }
  }
}

void NEW(std::size_t n, const Matrix& x, const Matrix& y) {
  Matrix product(n, n);
  MULABC(n, y, x, product);
}

}  // namespace qorix::bondorder
