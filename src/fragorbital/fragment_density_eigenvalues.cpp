/*
 * Multiplies the rows of two adjacent fragments into their density block, diagonalizes its leading
 * square part and lists the eigenvalues.
 */
#include "fragorbital/fragment_density_eigenvalues.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "common/linear_algebra.hpp"

namespace qorix::fragorbital {

Matrix FUKUI(std::size_t n, std::size_t p, std::size_t q, std::size_t m, const Matrix& x,
             TextWriter& report) {
  if (p + q > n || m > n || x.rows() < n || x.cols() < n)
    throw std::invalid_argument("FUKUI: the fragment blocks do not fit the matrix");
  // Both fragments' rows of the first m columns, in one product.
  Matrix block(p, q);
  // Advancing the data pointer by p skips the first fragment's rows, so the second factor starts
  // at row p + 1.
  gemm_raw(Op::kNone, Op::kTranspose, p, q, m, 4.0, x.data(), x.rows(), x.data() + p, x.rows(), 0.0,
           block.data(), block.rows());

  const std::size_t order = std::min(p, q);
  Matrix work(order, order), vectors;
  // The solver gets its own square copy, so the returned block stays whole: p = 3 and q = 5 give a
  // 3 x 3 copy.
  for (std::size_t j = 1; j <= order; ++j)
    for (std::size_t i = 1; i <= order; ++i) work(i, j) = block(i, j);
  std::vector<double> eigenvalues;
  JACOBI(order, work, eigenvalues, vectors);

  report.end_line();
  report.write_free(" EIGENVALUES OF THE DENSITY MATRIX BETWEEN TWO FRAGMENTS");
  for (std::size_t k = 0; k < eigenvalues.size(); ++k)
    report.line(fmt::I(static_cast<long long>(k + 1), 5) + ": " + fmt::F(eigenvalues[k], 12, 5));
  return block;
}

}  // namespace qorix::fragorbital
