// The products and the BLAS threads: the one part of the matrices that needs BLAS, in the library
// that only the programs that multiply link (the storage is in matrix.cpp). The hook below that
// settles the BLAS threads runs in every program that links this file, and only there.
#include "common/matrix.hpp"

#include <cblas.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "common/parallel.hpp"
#include "platform/lifetime.hpp"
#include "platform/memory.hpp"

// The threaded OpenBLAS stops its worker threads here (it starts them again on the next threaded
// call). Declared weak: a BLAS without it simply keeps its threads.
extern "C" int blas_thread_shutdown_(void) __attribute__((weak));
// The threaded OpenBLAS reads its settings from the environment again here.
extern "C" void openblas_read_env(void) __attribute__((weak));

namespace qorix {
namespace {

// What start_blas settled; products are made from the program's own thread, but the counts are
// atomic so that a product made on another thread reads them safely.
std::atomic<int> g_allowed{0};         // 0 until settled
std::atomic<int> g_scope_threads{1};   // 1, or g_allowed inside AllBlasThreads / after use_all
// BLAS itself runs on one thread between calls: its workers start only for a call whose work
// pays for them (and, once stopped, again only then), so that a small job never has them
// spinning beside its own work.
std::atomic<bool> g_may_stop_workers{true};
// Set when the workers sleep soon after each call (shorten_worker_spin): once the workers BLAS
// started while it was loaded are stopped, the later ones need not be.
std::atomic<bool> g_short_spin{false};
std::atomic<bool> g_stopped_once{false};
std::atomic<bool> g_buffer_ready{false};

BlasThreadInputs this_process() {
  BlasThreadInputs inputs;
  inputs.openblas_num_threads = std::getenv(platform::kBlasThreadsVariable);
  inputs.omp_num_threads = std::getenv(platform::kOmpThreadsVariable);
  inputs.cores = platform::usable_cores();
  inputs.address_space_limit = platform::address_space_limit();
  inputs.thread_stack_bytes = platform::thread_stack_bytes();
  return inputs;
}

// A program that never called start_blas (a test, a benchmark) settles here, at its first use,
// before any count is handed to BLAS: BLAS still has the count it started with.
int allowed_threads() {
  int allowed = g_allowed.load();
  if (allowed == 0) {
    allowed = std::min(blas_thread_count(this_process()), std::max(openblas_get_num_threads(), 1));
    g_allowed.store(allowed);
  }
  return allowed;
}

// Set once the workers have been stopped, until a product starts them again.
std::atomic<bool> g_workers_stopped{false};

// OpenBLAS starts every worker again at any change of the count after they were stopped, a count
// of one included: they were stopped at one, so one needs no change.
void set_blas_threads(int threads) {
  if (threads == 1 && g_workers_stopped.load()) return;
  openblas_set_num_threads(threads);
  g_workers_stopped.store(false);
}

// The calling thread's work buffer is mapped at its first product, and BLAS tries for ever when
// it cannot be: under an address-space limit the room is looked at first, and a product without
// it is a lack of memory like any other.
bool take_work_buffer() {
  if (g_buffer_ready.load()) return true;
  constexpr std::size_t kMargin = std::size_t{1} << 20;
  if (platform::address_space_limit() != static_cast<std::size_t>(-1) &&
      !platform::address_space_free(kBlasBufferBytes + kMargin))
    return false;
  const double one = 1.0;
  double result = 0.0;
  cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, 1, 1, 1, 1.0, &one, 1, &one, 1, 0.0,
              &result, 1);
  g_buffer_ready.store(true);
  return true;
}

}  // namespace

BlasCallThreads::BlasCallThreads(double work) {
  if (!take_work_buffer()) throw std::bad_alloc();
  const int scope = g_scope_threads.load();
  if (scope <= 1) return;
  const int wanted = threads_for_work(work, scope);
  if (wanted > 1) {
    set_blas_threads(wanted);
    raised_ = true;
  }
}

BlasCallThreads::~BlasCallThreads() {
  if (raised_) set_blas_threads(1);
}

namespace {

using ProductThreads = BlasCallThreads;

double as_work(std::size_t a, std::size_t b, std::size_t c) {
  return double(a) * double(b) * double(c);
}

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

void gemm_raw(Op op_a, Op op_b, std::size_t m, std::size_t n, std::size_t k, double alpha,
              const double* a, std::size_t lda, const double* b, std::size_t ldb, double beta,
              double* c, std::size_t ldc) {
  if (m == 0 || n == 0) return;
  ProductThreads threads(as_work(m, n, k));
  cblas_dgemm(CblasColMajor, blas_op(op_a), blas_op(op_b), static_cast<blasint>(m),
              static_cast<blasint>(n), static_cast<blasint>(k), alpha, a, leading(lda), b,
              leading(ldb), beta, c, leading(ldc));
}

void trsm_raw(Triangle triangle, bool unit_diagonal, std::size_t n, std::size_t m, const double* t,
              std::size_t ldt, double* b, std::size_t ldb) {
  if (n == 0 || m == 0) return;
  ProductThreads threads(as_work(n, n, m) / 2);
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
  {
    ProductThreads threads(as_work(n, n, k) / 2);
    cblas_dsyrk(CblasColMajor, CblasUpper, blas_op(op), static_cast<blasint>(n),
                static_cast<blasint>(k), alpha, a, leading(lda), beta, c, leading(ldc));
  }
  // Callers index both triangles.
  mirror_triangle(Triangle::kUpper, n, c, ldc);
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
  ProductThreads threads(as_work(a.rows(), a.cols(), 1));
  cblas_dgemv(CblasColMajor, blas_op(op), static_cast<blasint>(a.rows()),
              static_cast<blasint>(a.cols()), alpha, a.data(), leading(a.rows()), x, 1, beta, y, 1);
}

void MULABC(std::size_t n, const Matrix& a, const Matrix& b, Matrix& c) {
  if (&a == &c || &b == &c) throw std::invalid_argument("MULABC: the result must be another matrix");
  if (n == 0) return;
  gemm_raw(Op::kNone, Op::kNone, n, n, n, 1.0, a.data(), a.rows(), b.data(), b.rows(), 0.0,
           c.data(), c.rows());
}

int blas_thread_count(const BlasThreadInputs& inputs) {
  const int granted =
      platform::granted_threads(inputs.openblas_num_threads, inputs.omp_num_threads, inputs.cores);
  // A thread beside the calling one maps its buffer and its stack at once; together they may take
  // an eighth of the limit, and the suite's own workers another eighth (common/parallel), so that
  // most of the room stays for the matrices.
  constexpr std::size_t kShareOfLimit = 8;
  return platform::threads_within_limit(granted, kBlasBufferBytes + inputs.thread_stack_bytes,
                                        inputs.address_space_limit, kShareOfLimit);
}

namespace {

// Runs before OpenBLAS is initialised. Under an address-space limit the program starts again at
// once with OPENBLAS_NUM_THREADS set to the count the limit leaves room for, the one setting
// OpenBLAS reads before it starts its threads; a new start at this point costs one exec and
// no thread. Without a limit OpenBLAS starts what the user's settings say, and so does the
// program.
void settle_blas_threads_before_load(int /*argc*/, char** argv, char** envp) {
  BlasThreadInputs inputs;
  inputs.address_space_limit = platform::address_space_limit();
  if (inputs.address_space_limit == static_cast<std::size_t>(-1)) return;
  inputs.openblas_num_threads = platform::environment_value(envp, platform::kBlasThreadsVariable);
  inputs.omp_num_threads = platform::environment_value(envp, platform::kOmpThreadsVariable);
  inputs.cores = platform::usable_cores();
  inputs.thread_stack_bytes = platform::thread_stack_bytes();
  const int chosen = blas_thread_count(inputs);
  if (platform::thread_count_value(inputs.openblas_num_threads) == chosen) return;
  char value[16];
  const auto [end, error] = std::to_chars(value, value + sizeof value - 1, chosen);
  *end = '\0';
  platform::restart_with_environment(argv, envp, platform::kBlasThreadsVariable, value);
}
QORIX_RUN_BEFORE_LIBRARIES(settle_blas_threads_before_load);

constexpr const char* kSpinVariable = "OPENBLAS_THREAD_TIMEOUT";
constexpr const char* kShortSpin = "18";  // 2^18 cycles: some 0.1 ms

// OpenBLAS's idle workers spin for 2^28 cycles (about a tenth of a second) after each threaded
// call before they sleep: in a job of short products far apart that spinning is most of the CPU
// time it takes. Unless the user chose the setting, they sleep after some 0.1 ms instead, and
// then need not be stopped after a group of products and started again, with their buffers, for
// the next. The library takes the setting only from the environment, when it starts its workers
// again; the environment is put back as it was for the programs this one starts.
void shorten_worker_spin() {
  if (!openblas_read_env || !blas_thread_shutdown_ || std::getenv(kSpinVariable)) return;
  if (::setenv(kSpinVariable, kShortSpin, 1) != 0) return;
  openblas_read_env();
  ::unsetenv(kSpinVariable);
  g_short_spin.store(true);
}

}  // namespace

void start_blas(BlasStart start) {
  platform::restore_after_restart(platform::kBlasThreadsVariable);
  const int chosen = blas_thread_count(this_process());
  const int started = std::max(openblas_get_num_threads(), 1);
  if (started > chosen) {
    // The program could not be started again with fewer threads: threads beyond the room may
    // be trying for their buffers for ever. The products stay on the calling thread, the
    // workers are never waited for, and the program ends without waiting for them either.
    g_allowed.store(1);
    g_may_stop_workers.store(false);
  } else {
    g_allowed.store(chosen);
  }
  take_work_buffer();
  // The workers BLAS started while it was loaded are stopped whatever the program does: the
  // first product that pays for them starts them again, with the shorter spin.
  if (g_may_stop_workers.load()) shorten_worker_spin();
  use_one_blas_thread();
  if (start == BlasStart::kAllThreads) use_all_blas_threads();
}

int blas_threads_allowed() { return allowed_threads(); }

void use_all_blas_threads() { g_scope_threads.store(allowed_threads()); }

void use_one_blas_thread() {
  allowed_threads();
  g_scope_threads.store(1);
  set_blas_threads(1);
  // The workers of the last product would spin for a while yet, taking the cores (and, in a
  // virtual machine, system time) from the parsing and writing that follow: they are stopped,
  // and the next product on every core starts them again.
  if (blas_thread_shutdown_ && g_may_stop_workers.load() && !g_workers_stopped.load() &&
      !(g_short_spin.load() && g_stopped_once.load())) {
    blas_thread_shutdown_();
    g_workers_stopped.store(true);
    g_stopped_once.store(true);
  }
}

AllBlasThreads::AllBlasThreads() { use_all_blas_threads(); }
AllBlasThreads::~AllBlasThreads() { use_one_blas_thread(); }

OneBlasThreadPerWorker::OneBlasThreadPerWorker() : threads_(g_scope_threads.load()) { use_one_blas_thread(); }
OneBlasThreadPerWorker::~OneBlasThreadPerWorker() { g_scope_threads.store(threads_); }

}  // namespace qorix
