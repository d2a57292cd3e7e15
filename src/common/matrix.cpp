// The storage of the matrices and the copies within them, which need no BLAS: the converter keeps
// its orbitals in these matrices and the intermediate-file reader fills them. The products and the
// BLAS threads are in matrix_products.cpp, which only the programs that multiply link.
#include "common/matrix.hpp"

#include <algorithm>
#include <stdexcept>

#include "common/parallel.hpp"
#include "platform/memory.hpp"

namespace qorix {

void Matrix::fill(double value) {
  constexpr std::size_t kRange = std::size_t{1} << 20;
  double* data = data_.data();
  parallel_ranges(data_.size(), kRange, double(data_.size()),
                  [&](std::size_t first, std::size_t last) { std::fill(data + first, data + last, value); });
}

void Matrix::resize(std::size_t rows, std::size_t cols, double fill) {
  rows_ = rows;
  cols_ = cols;
  const std::size_t count = rows * cols;
  if (count > data_.capacity()) {
    // A fresh block, advised before its first touch (the fill below).
    decltype(data_)().swap(data_);
    data_.reserve(count);
    // Large matrices (the orbital arrays of thousands of basis functions) live on huge pages.
    platform::advise_huge_pages(data_.data(), count * sizeof(double));
  }
  data_.resize(count);
  this->fill(fill);
}

Matrix Matrix::identity(std::size_t n) {
  Matrix m(n, n);
  for (std::size_t i = 1; i <= n; ++i) m(i, i) = 1.0;
  return m;
}

void mirror_triangle(Triangle from, std::size_t n, double* c, std::size_t ldc) {
  // Block by block, so that both the read and the write stay in cache. The block columns of
  // the triangle go to the threads in pairs from both ends, each pair about as much work.
  constexpr std::size_t kBlock = 64;
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  auto block_column = [&](std::size_t jb) {
    for (std::size_t ib = jb; ib < n; ib += kBlock)
      for (std::size_t j = jb; j < std::min(n, jb + kBlock); ++j)
        for (std::size_t i = std::max(ib, j + 1); i < std::min(n, ib + kBlock); ++i) {
          if (from == Triangle::kUpper) {
            c[j * ldc + i] = c[i * ldc + j];
          } else {
            c[i * ldc + j] = c[j * ldc + i];
          }
        }
  };
  constexpr std::size_t kLeastPairs = 4;
  // Work: the elements of one triangle, each copied once.
  parallel_ranges((blocks + 1) / 2, kLeastPairs, double(n) * double(n) / 2, [&](std::size_t first, std::size_t last) {
    for (std::size_t pair = first; pair < last; ++pair) {
      block_column(pair * kBlock);
      if (blocks - 1 - pair != pair) block_column((blocks - 1 - pair) * kBlock);
    }
  });
}

void TRANSA(std::size_t n, const Matrix& a, Matrix& b) {
  if (&a == &b) throw std::invalid_argument("TRANSA: the result must be another matrix");
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t i = 1; i <= n; ++i) b(i, j) = a(j, i);
}

}  // namespace qorix
