#include "common/matrix.hpp"

#include <cblas.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "common/parallel.hpp"
#include "platform/memory.hpp"

// The threaded OpenBLAS stops its worker threads here (it starts them again on the next threaded
// call). Declared weak: a BLAS without it simply keeps its threads.
extern "C" int blas_thread_shutdown_(void) __attribute__((weak));

namespace qorix {
namespace {

// The programs are single-threaded by design; BLAS threads would only compete with the
// program for the cores and spin between calls.
const bool kOneBlasThread = [] {
  use_one_blas_thread();
  return true;
}();

CBLAS_TRANSPOSE blas_op(Op op) { return op == Op::kTranspose ? CblasTrans : CblasNoTrans; }

// BLAS wants a leading dimension of at least 1 even for empty matrices.
blasint leading(std::size_t rows) { return static_cast<blasint>(std::max<std::size_t>(rows, 1)); }

std::size_t op_rows(const Matrix& m, Op op) { return op == Op::kTranspose ? m.cols() : m.rows(); }
std::size_t op_cols(const Matrix& m, Op op) { return op == Op::kTranspose ? m.rows() : m.cols(); }

void scale(Matrix& c, double beta) {
  if (beta == 0.0) {
    c.fill(0.0);
  } else if (beta != 1.0) {
    double* p = c.data();
    for (std::size_t i = 0, n = c.rows() * c.cols(); i < n; ++i) p[i] *= beta;
  }
}

}  // namespace

void Matrix::fill(double value) {
  constexpr std::size_t kRange = std::size_t{1} << 20;
  double* data = data_.data();
  parallel_ranges(data_.size(), kRange,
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

void gemm_raw(Op op_a, Op op_b, std::size_t m, std::size_t n, std::size_t k, double alpha,
              const double* a, std::size_t lda, const double* b, std::size_t ldb, double beta,
              double* c, std::size_t ldc) {
  if (m == 0 || n == 0) return;
  cblas_dgemm(CblasColMajor, blas_op(op_a), blas_op(op_b), static_cast<blasint>(m),
              static_cast<blasint>(n), static_cast<blasint>(k), alpha, a, leading(lda), b,
              leading(ldb), beta, c, leading(ldc));
}

void trsm_raw(Triangle triangle, bool unit_diagonal, std::size_t n, std::size_t m, const double* t,
              std::size_t ldt, double* b, std::size_t ldb) {
  if (n == 0 || m == 0) return;
  cblas_dtrsm(CblasColMajor, CblasLeft, triangle == Triangle::kLower ? CblasLower : CblasUpper,
              CblasNoTrans, unit_diagonal ? CblasUnit : CblasNonUnit, static_cast<blasint>(n),
              static_cast<blasint>(m), 1.0, t, static_cast<blasint>(ldt), b,
              static_cast<blasint>(ldb));
}

void gemm(const Matrix& a, Op op_a, const Matrix& b, Op op_b, Matrix& c, double alpha,
          double beta) {
  std::size_t m = op_rows(a, op_a), k = op_cols(a, op_a), n = op_cols(b, op_b);
  if (op_rows(b, op_b) != k || c.rows() != m || c.cols() != n)
    throw std::invalid_argument("gemm: matrix shapes do not match");
  if (m == 0 || n == 0) return;
  if (k == 0) {
    scale(c, beta);
    return;
  }
  gemm_raw(op_a, op_b, m, n, k, alpha, a.data(), a.rows(), b.data(), b.rows(), beta, c.data(),
           c.rows());
}

void syrk_raw(Op op, std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda,
              double beta, double* c, std::size_t ldc) {
  if (n == 0) return;
  if (k == 0) {
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t i = 0; i < n; ++i) c[j * ldc + i] = beta == 0.0 ? 0.0 : beta * c[j * ldc + i];
    return;
  }
  cblas_dsyrk(CblasColMajor, CblasUpper, blas_op(op), static_cast<blasint>(n),
              static_cast<blasint>(k), alpha, a, leading(lda), beta, c, leading(ldc));
  // Callers index both triangles.
  mirror_triangle(Triangle::kUpper, n, c, ldc);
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
  parallel_ranges((blocks + 1) / 2, kLeastPairs, [&](std::size_t first, std::size_t last) {
    for (std::size_t pair = first; pair < last; ++pair) {
      block_column(pair * kBlock);
      if (blocks - 1 - pair != pair) block_column((blocks - 1 - pair) * kBlock);
    }
  });
}

void syrk(const Matrix& a, Op op, Matrix& c, double alpha, double beta) {
  std::size_t n = op_rows(a, op), k = op_cols(a, op);
  if (c.rows() != n || c.cols() != n) throw std::invalid_argument("syrk: result shape does not match");
  if (n == 0) return;
  if (k == 0) {
    scale(c, beta);
    return;
  }
  syrk_raw(op, n, k, alpha, a.data(), a.rows(), beta, c.data(), c.rows());
}

void gemv(const Matrix& a, Op op, const double* x, double* y, double alpha, double beta) {
  std::size_t out = op_rows(a, op);
  if (out == 0) return;
  if (a.rows() == 0 || a.cols() == 0) {
    for (std::size_t i = 0; i < out; ++i) y[i] = beta == 0.0 ? 0.0 : beta * y[i];
    return;
  }
  cblas_dgemv(CblasColMajor, blas_op(op), static_cast<blasint>(a.rows()),
              static_cast<blasint>(a.cols()), alpha, a.data(), leading(a.rows()), x, 1, beta, y, 1);
}

void TRANSA(std::size_t n, const Matrix& a, Matrix& b) {
  if (&a == &b) throw std::invalid_argument("TRANSA: the result must be another matrix");
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t i = 1; i <= n; ++i) b(i, j) = a(j, i);
}

void MULABC(std::size_t n, const Matrix& a, const Matrix& b, Matrix& c) {
  if (&a == &c || &b == &c) throw std::invalid_argument("MULABC: the result must be another matrix");
  if (n == 0) return;
  gemm_raw(Op::kNone, Op::kNone, n, n, n, 1.0, a.data(), a.rows(), b.data(), b.rows(), 0.0,
           c.data(), c.rows());
}

void use_all_blas_threads() { openblas_set_num_threads(openblas_get_num_procs()); }

void use_one_blas_thread() {
  openblas_set_num_threads(1);
  // The workers of the last product would spin for a while yet, taking the cores (and, in a
  // virtual machine, system time) from the parsing and writing that follow: they are stopped,
  // and the next product on every core starts them again.
  if (blas_thread_shutdown_) blas_thread_shutdown_();
}

AllBlasThreads::AllBlasThreads() { use_all_blas_threads(); }
AllBlasThreads::~AllBlasThreads() { use_one_blas_thread(); }

OneBlasThreadPerWorker::OneBlasThreadPerWorker() : threads_(openblas_get_num_threads()) {
  use_one_blas_thread();
}
OneBlasThreadPerWorker::~OneBlasThreadPerWorker() {
  if (threads_ > 1) openblas_set_num_threads(threads_);
}

}  // namespace qorix
