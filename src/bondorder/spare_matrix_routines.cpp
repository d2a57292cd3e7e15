/*
 * Collects dense-matrix tools that work on the same arrays as a run but are independent of each
 * other. They orthonormalise rows, pair two orbital sets, diagonalise a density matrix, list the
 * terms of an MO norm and sort MOs into classes. No state is kept between calls: inputs and
 * results pass through the arguments, and printed output goes to the report. Where a vector has no
 * usable direction, the routine throws instead of dividing by a length or eigenvalue at rounding
 * level.
 */
#include "bondorder/spare_matrix_routines.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bondorder/error_exit.hpp"
#include "bondorder/inputs.hpp"
#include "bondorder/linear_algebra.hpp"
#include "bondorder/matrix_print.hpp"
#include "common/error.hpp"

namespace qorix::bondorder {

// Rows are first made orthogonal and only scaled at the end. For rows (3, 4) and (4, 3) the
// product is 24 and the first squared length 25, so 0.96 times row 1 is taken off, leaving (1.12,
// -0.84) with squared length 1.96; scaling gives (0.6, 0.8) and (0.8, -0.6). b must already be n x
// n.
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
      // Earlier rows are not yet of unit length, hence the division by their squared length. The
      // minus sign turns the accumulating product below into a subtraction.
      for (std::size_t j = 1; j < k; ++j) coefficients[j - 1] /= -squared_length[j];
      gemm_raw(Op::kNone, Op::kNone, n, 1, k - 1, 1.0, q.data(), n, coefficients.data(), n, 1.0,
               row, n);
    }
    // Both sides of the test are squared lengths, so the relative resolution is squared too. The
    // negated comparison also rejects a NaN, and a row of zeros fails because 0 > 0 is false.
    double length = 0.0;
    for (std::size_t m = 0; m < n; ++m) length += row[m] * row[m];
    // A row within rounding of the span of the rows before it has no direction of its own.
    if (!(length > resolution * resolution * original) || length == 0.0)
      throw QorixError(kErrDependentVectors,
                       "\nRow " + std::to_string(k) +
                           " cannot be orthonormalised: it lies in the span of the rows before it.");
    squared_length[k] = length;
  }
  // b is written only after all rows have passed the test, so an error leaves it unchanged.
  for (std::size_t i = 1; i <= n; ++i) {
    const double norm = 1.0 / std::sqrt(squared_length[i]);
    const double* row = q.column(i);
    for (std::size_t m = 1; m <= n; ++m) b(i, m) = row[m - 1] * norm;
  }
}

void MOCHECK(TextWriter& report, std::size_t k, std::size_t n, const Matrix& c, const Matrix& s) {
  double total = 0.0;
  // Runs over the full square, so an off-diagonal pair appears in both orders and the final sum is
  // the norm of the MO, 1 if it is normalised. With coefficients 0.6 and 0.8 and a unit overlap
  // matrix, the lines show 0.36 and 0.64 with running sums 0.36 and 1.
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

void CORRESPONDING(TextWriter& report, TextWriter& console, int overlap_mode, std::size_t n,
                   std::size_t mo_count, Matrix& s, Matrix& a, const Matrix& b) {
  Matrix x(n, n), y(n, n), z(n, n), w(n, n);
  MULABC(n, s, b, x);
  gemm(x, Op::kNone, x, Op::kTranspose, y);  // S B B^T S
  console.end_line();
  console.write_free("Processing the S(AB) matrix...");
  std::vector<double> d;
  JACOBI(n, y, d, z);
  report.end_line();
  // Written before the eigenvalues are tested, so the report already holds them if the loop below
  // throws.
  for (std::size_t k = 1; k <= n; ++k) report.write_free(static_cast<long long>(k), d[k - 1]);
  double largest = 0.0;
  for (double value : d) largest = std::max(largest, std::fabs(value));
  // The limit scales with the largest eigenvalue: for n = 100 it is about 2.2e-14 of it. If all
  // eigenvalues are zero the limit is zero as well and the first one is rejected.
  const double resolution = static_cast<double>(n) * std::numeric_limits<double>::epsilon() * largest;
  w.fill(0.0);
  for (std::size_t k = 1; k <= n; ++k) {
    // S B B^T S is positive semi-definite; a value at rounding level means a missing direction.
    if (!(d[k - 1] > resolution))
      throw QorixError(kErrDependentVectors,
                       "\nThe corresponding orbitals cannot be formed: eigenvalue " +
                           std::to_string(k) + " of S(AB) is zero.");
    w(k, k) = std::sqrt(1.0 / d[k - 1]);
  }
  // The work matrices are reused from here, so the order matters. w becomes S B Z d^(-1/2), x then
  // holds the transformed b set and w the transformed a set; the last product is w^T S x.
  MULABC(n, z, w, y);
  MULABC(n, x, y, w);
  MULABC(n, b, w, x);
  MULABC(n, a, z, w);
  READS(overlap_mode, static_cast<int>(n), s);
  MULABC(n, s, x, z);
  TRANSA(n, w, a);
  MULABC(n, a, z, s);
  report.end_line();
  report.write_free(" The overlap matrix for corresponding orbitals:");
  report.end_line();
  PECHAT(report, 1, mo_count, 1, mo_count, s);
}

void NATURAL(TextWriter& report, TextWriter& console, std::size_t n, const Matrix& p) {
  // JACOBI gets a copy because p is the caller's and const. S takes no part, so the eigenvalues
  // are occupation numbers only for an orthonormal basis.
  Matrix copy = p, vectors;
  console.end_line();
  console.write_free("Processing the density matrix...");
  std::vector<double> eigenvalues;
  JACOBI(n, copy, eigenvalues, vectors);
  report.end_line();
  report.write_free(" EIGENVALUES OF THE DENSITY MATRIX");
  for (std::size_t i = 1; i <= n; ++i)
    report.line(fmt::I(static_cast<long long>(i), 5) + ": " + fmt::F(eigenvalues[i - 1], 12, 5));
  report.end_line();
  report.write_free(" EIGENVECTORS OF THE DENSITY MATRIX");
  PECHAT(report, 1, n, 1, n, vectors);
}

void NEW(std::size_t n, const Matrix& x, const Matrix& y) {
  Matrix product(n, n);
  MULABC(n, y, x, product);
}

void DENSYMM(TextWriter& report, TextWriter& console, int spin, SymmetryTypes& types,
             const Matrix& mos, std::size_t mo_count) {
  console.end_line();
  console.write_free("Trying to idenfity orbital symmetry...");
  DensityClasses classes = density_product_classes(mos, mo_count, 1e-10);
  // Element 0 of class_of is the number of classes. Testing it before the move leaves types
  // unchanged when the error is thrown.
  if (classes.class_of[0] > kMaxSymmetryTypes)
    throw QorixError(kErrSymmetryTypes, "");
  types.type_of = std::move(classes.class_of);
  report.write_free("D*D max=", classes.largest_between);
  report.write_free("D*D min=", classes.smallest_within);
  types.labels.clear();
  for (int t = 1; t <= kMaxSymmetryTypes; ++t)
    types.labels.push_back((spin == 1 ? "alp" : "bet") + fmt::I(t, 2));
}

}  // namespace qorix::bondorder
