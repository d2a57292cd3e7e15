// Composition loop on synthetic data: N basis functions, N MOs orthonormal in the metric of a
// valid overlap matrix (unit diagonal, positive definite), atoms of 10 basis functions each.
// Usage: bench_composition [N] [mpa|mmpa|both]
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "common/matrix.hpp"
#include "synthetic_system.hpp"
#include "composition/populations.hpp"
#include "composition/table.hpp"

using namespace qorix;
using namespace qorix::composition;
using qorix::bench::build_system;
using qorix::bench::peak_rss_mb;

namespace {

void run_method(RunState& st, const Matrix& c, int method) {
  st.method = method;
  st.opt(kSlotMethod) = method;
  PopulationKernel kernel(st, false);
  CompositionBlock block;
  const auto n = static_cast<std::size_t>(st.nbf);
  double worst = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int first = 0; first < st.nmo; first += 200) {
    const int width = std::min(200, st.nmo - first);
    kernel.analyse(c.data() + static_cast<std::size_t>(first) * n, width);
    for (int k0 = 0; k0 < width; k0 += kBlockWidth) {
      const int bw = std::min(kBlockWidth, width - k0);
      block.reset(st.nf, st.nsh, st.pair_count, bw);
      for (int col = 1; col <= bw; ++col) {
        double norm = 0;
        for (int i = 0; i < st.nbf; ++i) {
          block.at(st.owner[static_cast<std::size_t>(i)], 0, col) += kernel.term(i, k0 + col - 1);
          norm += kernel.term(i, k0 + col - 1);
        }
        worst = std::max(worst, std::fabs(norm - 1.0));
      }
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-5s N=%d: %.2f s for %d MOs, largest |norm - 1| = %.2e\n",
              method == kMpa ? "MPA" : "MMPA", st.nbf, seconds, st.nmo, worst);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
  const std::string which = argc > 2 ? argv[2] : "both";
  Matrix c;
  RunState st;
  const auto setup = std::chrono::steady_clock::now();
  build_system(static_cast<std::size_t>(n), st.overlap, c);
  std::printf("set-up of the synthetic system: %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - setup).count());
  st.nbf = st.nmo = n;
  st.nocc = {n / 2, n / 2};
  st.nf = (n + 9) / 10;
  st.nsh = 1;
  st.owner.resize(static_cast<std::size_t>(n));
  st.angular.assign(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) st.owner[static_cast<std::size_t>(i)] = i / 10 + 1;
  std::printf("one %d x %d dgemm on every core: %.3f s\n", n, n, qorix::bench::dgemm_seconds(static_cast<std::size_t>(n)));
  use_all_blas_threads();  // as Qorix-S runs
  if (which != "mmpa") run_method(st, c, kMpa);
  if (which != "mpa") run_method(st, c, kMmpa);
  std::printf("peak memory %.0f MB = %.2f N^2 doubles\n", peak_rss_mb(),
              peak_rss_mb() * 1024.0 * 1024.0 / (8.0 * n * static_cast<double>(n)));
  return 0;
}
