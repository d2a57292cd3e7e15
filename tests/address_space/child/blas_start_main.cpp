// Starts BLAS as the analysis programs do and prints what was settled: the threads allowed for
// the products, the threads the process runs (BLAS started that many while it was loaded), the
// text workers and OPENBLAS_NUM_THREADS as the programs it starts would see it. A product on
// the allowed threads follows, so that a thread or buffer that could not be had shows as a hang.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/matrix.hpp"
#include "common/parallel.hpp"
#include "platform/lifetime.hpp"

namespace {

int process_threads() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  int threads = 0;
  while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, "Threads:", 8) == 0) threads = std::atoi(line + 8);
  if (status != nullptr) std::fclose(status);
  return threads;
}

}  // namespace

int main() {
  // Counted before start_blas, which stops the workers until a product needs them.
  const int threads = process_threads();
  qorix::start_blas(qorix::BlasStart::kAllThreads);
  const char* variable = std::getenv("OPENBLAS_NUM_THREADS");
  const std::size_t n = 400;
  qorix::Matrix a(n, n, 0.5), b(n, n, 0.25), c(n, n);
  qorix::gemm(a, qorix::Op::kNone, b, qorix::Op::kNone, c);
  std::printf("allowed %d threads %d workers %d variable %s product %g\n",
              qorix::blas_threads_allowed(), threads, qorix::text_workers(),
              variable != nullptr ? variable : "(unset)", c(n, n));
  qorix::platform::end_program(0);
}
