// Multi-center indices and the Lowdin analysis of Qorix-L on synthetic closed-shell systems (a
// valid S, orthonormal MOs, half of them occupied), each beside the time of one N x N dgemm of
// the same run:
//  - N basis functions on N/33 centers (60 for N = 2000), MULTI-CENTER=4: the three- and
//    four-center sections;
//  - 300 basis functions on 12 centers, MULTI-CENTER=6: all four sections;
//  - the Lowdin analysis of N basis functions (LOWDIN=ALWAYS): S^(1/2), the Lowdin step with
//    Qorix.alpha, and the Lowdin-basis bond orders.
// Usage: bench_bondorder_multicenter [N] [one]   ("one": BLAS on one thread instead of all cores)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bondorder/inputs.hpp"
#include "bondorder/lowdin.hpp"
#include "bondorder/multicenter.hpp"
#include "common/matrix.hpp"
#include "synthetic_system.hpp"

using namespace qorix;
using namespace qorix::bondorder;

using qorix::bench::seconds_since;

namespace {

struct System {
  Matrix s, c, ps;
  std::vector<int> owner;
  std::vector<std::string> labels;
  int centers = 0;
};

// P S of the closed-shell density P = 2 C_occ C_occ^T, centers of equal size.
System build(std::size_t n, int centers) {
  System sys;
  bench::build_system(n, sys.s, sys.c);
  const std::size_t occupied = n / 2;
  Matrix sc(n, occupied);
  gemm_raw(Op::kNone, Op::kNone, n, occupied, n, 1.0, sys.s.data(), n, sys.c.data(), n, 0.0, sc.data(), n);
  sys.ps.resize(n, n);
  gemm_raw(Op::kNone, Op::kTranspose, n, n, occupied, 2.0, sys.c.data(), n, sc.data(), n, 0.0,
           sys.ps.data(), n);
  sys.centers = centers;
  for (std::size_t i = 0; i < n; ++i)
    sys.owner.push_back(static_cast<int>(i * static_cast<std::size_t>(centers) / n) + 1);
  sys.labels.assign(static_cast<std::size_t>(centers), "C ");
  return sys;
}

double multicenter_seconds(const System& sys, int order) {
  MulticenterCall call;
  call.highest_order = order;
  call.centers = sys.centers;
  call.electrons = static_cast<int>(sys.owner.size() / 2);
  call.owner = &sys.owner;
  call.ps = &sys.ps;
  call.labels = &sys.labels;
  TextWriter console("console.txt"), report("report.txt");
  const auto start = std::chrono::steady_clock::now();
  MULTIC(call, console, report);
  report.close();
  return seconds_since(start);
}

double lowdin_seconds(const System& sys) {
  const auto n = static_cast<int>(sys.owner.size());
  Header header;
  header.nbf = header.nmo = n;
  header.nel = {n / 2, n / 2};
  Matrix occupation;
  build_occupation(header, occupation);
  Fragments fragments;
  fragments.owner = sys.owner;
  fragments.count = sys.centers;
  fragments.symbols = sys.labels;
  FragmentResults results;
  results.nbf = static_cast<std::size_t>(n);
  results.populations.assign(results.nbf * 4, 0.0);
  TextWriter console("console.txt"), report("report.txt");
  const auto start = std::chrono::steady_clock::now();
  int option = 1;
  LowdinScratch scratch;
  SONEHALF(option, false, false, sys.s, scratch, report, console);
  lowdin_step(1, sys.c, occupation, fragments, false, scratch, results, report);
  BONDPR(scratch, 1, sys.centers, sys.labels, report);
  report.close();
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 2000;
  const auto folder =
      std::filesystem::temp_directory_path() / ("bench-multicenter-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);

  const double dgemm = bench::dgemm_seconds(n);
  std::printf("one %zu x %zu dgemm: %.3f s\n", n, n, dgemm);
  if (!(argc > 2 && std::string(argv[2]) == "one")) use_all_blas_threads();  // as Qorix-L runs
  {
    const System sys = build(n, static_cast<int>((n + 32) / 33));
    const double t = multicenter_seconds(sys, 4);
    std::printf("3- and 4-center sections, N = %zu on %d centers: %.3f s = %.2f dgemm-times\n", n,
                sys.centers, t, t / dgemm);
    const double lowdin = lowdin_seconds(sys);
    std::printf("Lowdin analysis, N = %zu (S^(1/2), Lowdin step with Qorix.alpha, bond orders): "
                "%.3f s = %.2f dgemm-times\n",
                n, lowdin, lowdin / dgemm);
  }
  {
    const System ring = build(300, 12);
    const double t = multicenter_seconds(ring, 6);
    std::printf("3- to 6-center sections, N = 300 on 12 centers: %.3f s (goal: under 1 s)\n", t);
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(folder);
  return 0;
}
