#pragma once
// Dense column-major double matrices with 1-based element access. Every product of order N^3 in
// the suite goes through the BLAS calls below.
#include <cstddef>
#include <vector>

#include "common/unfilled_allocator.hpp"

namespace qorix {

class Matrix {
 public:
  Matrix() = default;
  Matrix(std::size_t rows, std::size_t cols, double fill = 0.0) { resize(rows, cols, fill); }

  std::size_t rows() const { return rows_; }
  std::size_t cols() const { return cols_; }
  // 1-based, column-major: (i, j) is row i of column j.
  double& operator()(std::size_t i, std::size_t j) { return data_[(j - 1) * rows_ + (i - 1)]; }
  double operator()(std::size_t i, std::size_t j) const { return data_[(j - 1) * rows_ + (i - 1)]; }
  double* data() { return data_.data(); }
  const double* data() const { return data_.data(); }
  double* column(std::size_t j) { return data_.data() + (j - 1) * rows_; }
  const double* column(std::size_t j) const { return data_.data() + (j - 1) * rows_; }
  void fill(double value);
  void resize(std::size_t rows, std::size_t cols, double fill = 0.0);
  static Matrix identity(std::size_t n);

 private:
  std::size_t rows_ = 0, cols_ = 0;
  std::vector<double, UnfilledAllocator<double>> data_;
};

enum class Op { kNone, kTranspose };

// C = alpha * op(A) * op(B) + beta * C (cblas_dgemm). C must already have the result's shape.
void gemm(const Matrix& a, Op op_a, const Matrix& b, Op op_b, Matrix& c, double alpha = 1.0,
          double beta = 0.0);
// Raw form for panels and sub-blocks: column-major with leading dimensions.
void gemm_raw(Op op_a, Op op_b, std::size_t m, std::size_t n, std::size_t k, double alpha,
              const double* a, std::size_t lda, const double* b, std::size_t ldb, double beta,
              double* c, std::size_t ldc);
// Solves T X = B in place (B becomes X) for the n x n triangle of t (lower or upper part, its
// diagonal taken as 1 when unit_diagonal) and m right-hand sides (cblas_dtrsm, left side).
enum class Triangle { kLower, kUpper };
void trsm_raw(Triangle triangle, bool unit_diagonal, std::size_t n, std::size_t m, const double* t,
              std::size_t ldt, double* b, std::size_t ldb);
// Copies the strict lower (from kLower) or upper triangle of the n x n matrix c onto the other
// one, so that c becomes symmetric; in cache-sized blocks, on all cores for large matrices.
void mirror_triangle(Triangle from, std::size_t n, double* c, std::size_t ldc);
// C = alpha * A * A^T + beta * C on the full symmetric result (op kTranspose: A^T * A).
void syrk(const Matrix& a, Op op, Matrix& c, double alpha = 1.0, double beta = 0.0);
// Raw form: C (n x n, leading dimension ldc) = alpha * op(A) op(A)^T + beta * C, where op(A) is
// n x k; both triangles of C are filled. For the leading columns of a larger matrix.
void syrk_raw(Op op, std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda,
              double beta, double* c, std::size_t ldc);
// y = alpha * op(A) x + beta * y
void gemv(const Matrix& a, Op op, const double* x, double* y, double alpha = 1.0, double beta = 0.0);

// b = a^T for the leading n x n corner; b must be another matrix than a.
void TRANSA(std::size_t n, const Matrix& a, Matrix& b);
// c = a * b for the leading n x n corners; c must be another matrix than a and b.
void MULABC(std::size_t n, const Matrix& a, const Matrix& b, Matrix& c);

// The analysis programs that multiply large matrices let BLAS use every core; the others stay
// on one thread so that idle BLAS threads do not spin beside the parsing. One thread also stops
// the BLAS worker threads, so that none is left running beside the program's own work.
void use_all_blas_threads();
void use_one_blas_thread();

// Every core for the products of one scope, one thread again (and no idle workers) after it.
class AllBlasThreads {
 public:
  AllBlasThreads();
  ~AllBlasThreads();
  AllBlasThreads(const AllBlasThreads&) = delete;
  AllBlasThreads& operator=(const AllBlasThreads&) = delete;
};

// Products that the program's own workers form side by side, each its own: BLAS on one thread
// (its idle workers stopped) for the scope, so that its threads do not compete with the
// program's; the earlier setting again after it.
class OneBlasThreadPerWorker {
 public:
  OneBlasThreadPerWorker();
  ~OneBlasThreadPerWorker();
  OneBlasThreadPerWorker(const OneBlasThreadPerWorker&) = delete;
  OneBlasThreadPerWorker& operator=(const OneBlasThreadPerWorker&) = delete;

 private:
  int threads_;
};

}  // namespace qorix
