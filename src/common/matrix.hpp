#pragma once
// Dense column-major double matrices with 1-based element access. Every product of order N^3 in
// the suite goes through the BLAS calls below. The storage and the copies (Matrix,
// mirror_triangle, TRANSA) are in the library every program links; the products and the BLAS
// threads are in the numeric library, which only the programs that multiply link, so that the
// others neither load BLAS nor start its threads.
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

// BLAS threads. OpenBLAS starts its worker threads while it is loaded, before main, as many as
// OPENBLAS_NUM_THREADS (else OMP_NUM_THREADS, else the core count) says, and every thread maps a
// work buffer of its own at once; the thread that calls a product maps one at its first
// product. Under an address-space limit (a batch slot's `ulimit -v`) a thread whose buffer
// cannot be mapped tries again for ever, and the program waits for it at the next product or
// at its end. So the thread count is settled at the start of every program that loads BLAS.

// The address space OpenBLAS maps for one thread's work buffer (128 MiB on x86-64, measured as
// the growth of the address space at a thread's start and at the first product of a thread).
inline constexpr std::size_t kBlasBufferBytes = std::size_t{128} << 20;

// What the thread count is chosen from: the environment's values (nullptr when unset), the
// cores the process may use, its address-space limit (the largest std::size_t without one) and
// the stack of a thread.
struct BlasThreadInputs {
  const char* openblas_num_threads = nullptr;
  const char* omp_num_threads = nullptr;
  int cores = 1;
  std::size_t address_space_limit = static_cast<std::size_t>(-1);
  std::size_t thread_stack_bytes = std::size_t{8} << 20;
};

// The threads the user grants (platform::granted_threads: OPENBLAS_NUM_THREADS, else
// OMP_NUM_THREADS, else every core; the suite's own workers follow the same count), and under an
// address-space limit no more threads beside the calling one than an eighth of the limit holds
// at a buffer and a stack each (so one thread when little room is left).
int blas_thread_count(const BlasThreadInputs& inputs);

enum class BlasStart {
  kAllThreads,  // products are the program's main work: every thread allowed from the start
  kOneThread,   // products in a few steps only (AllBlasThreads around them)
};

// The first call of a program that loads BLAS, before anything else: settles the thread count
// from the environment, the cores and the address-space limit. Under a limit the program has
// already been started again before BLAS was loaded, with OPENBLAS_NUM_THREADS at the count the
// limit leaves room for; here the user's own value goes back into the environment for the
// programs this one starts. The program takes the buffer of its own thread now, while the room
// is there.
void start_blas(BlasStart start);

// The threads allowed by start_blas for the products (the chosen count, at most as many as BLAS
// started).
int blas_threads_allowed();

// The products of the programs that multiply large matrices may use every allowed thread; the
// others stay on one thread so that idle BLAS threads do not spin beside the parsing. One thread
// also stops the BLAS worker threads, so that none is left running beside the program's own
// work. Whatever was chosen here, a product takes only the threads its work pays for
// (threads_for_work), and the BLAS workers start only for a product that takes more than one.
void use_all_blas_threads();
void use_one_blas_thread();

// Every allowed thread for the products of one scope, one thread again (and no idle workers)
// after it.
class AllBlasThreads {
 public:
  AllBlasThreads();
  ~AllBlasThreads();
  AllBlasThreads(const AllBlasThreads&) = delete;
  AllBlasThreads& operator=(const AllBlasThreads&) = delete;
};

// A BLAS or LAPACK call that the routines above do not make: for the scope, as many BLAS threads
// as `work` multiply-adds pay for (threads_for_work), within what use_all_blas_threads allows;
// for a solver made of many steps, the work of one step. The calling thread's buffer is taken
// first (std::bad_alloc when there is no room for it).
class BlasCallThreads {
 public:
  explicit BlasCallThreads(double work);
  ~BlasCallThreads();
  BlasCallThreads(const BlasCallThreads&) = delete;
  BlasCallThreads& operator=(const BlasCallThreads&) = delete;

 private:
  bool raised_ = false;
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
