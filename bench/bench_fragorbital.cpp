// Qorix-FO on a synthetic molecule of N basis functions split into two fragments of N/2: each
// fragment has a valid overlap matrix and orthonormal MOs of its own, the molecule's overlap
// matrix holds the fragments' blocks, and the molecule's MOs mix the FOs of both fragments by a
// rotation, so they are orthonormal too and the mapping check passes. Measures, beside the time
// of one N x N dgemm on all cores:
//  - the FO basis transformation from the matrices in memory (the three wave-function checks,
//    the block inverse, L, F^T S F and the compositions);
//  - the whole analysis run of Qorix-FO on its intermediate files (Qorix-S replaced by a
//    program that does nothing), with its peak memory.
// Usage: bench_fragorbital [N] [path of Qorix-FO]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/matrix.hpp"
#include "fragorbital/fo_transformation.hpp"
#include "synthetic_system.hpp"

using namespace qorix;
using namespace qorix::fragorbital;


using qorix::bench::seconds_since;

namespace {

constexpr double kCos = 0.8, kSin = 0.6;

struct Synthetic {
  int n = 0, half = 0;
  Matrix s, f, c;  // molecule overlap (fragment blocks), block-diagonal FOs, molecule MOs
};

Synthetic build(int n) {
  Synthetic sys;
  sys.n = n;
  sys.half = n / 2;
  const auto order = static_cast<std::size_t>(n), h = static_cast<std::size_t>(sys.half);
  sys.s = Matrix(order, order);
  sys.f = Matrix(order, order);
  Matrix block_s, block_c;
  bench::build_system(h, block_s, block_c);
  for (std::size_t k = 0; k < 2; ++k) {  // both fragments alike: the same block twice
    for (std::size_t j = 1; j <= h; ++j)
      for (std::size_t i = 1; i <= h; ++i) {
        sys.s(k * h + i, k * h + j) = block_s(i, j);
        sys.f(k * h + i, k * h + j) = block_c(i, j);
      }
  }
  // C = F Q with the rotation Q = [[cos, -sin], [sin, cos]] between the fragments' FOs.
  sys.c = Matrix(order, order);
  for (std::size_t j = 1; j <= h; ++j)
    for (std::size_t i = 1; i <= order; ++i) {
      sys.c(i, j) = kCos * sys.f(i, j) + kSin * sys.f(i, h + j);
      sys.c(i, h + j) = -kSin * sys.f(i, j) + kCos * sys.f(i, h + j);
    }
  return sys;
}

void write_c(const char* name, int nbf, int occupied, const Matrix& m, std::size_t offset) {
  std::FILE* file = std::fopen(name, "w");
  std::fprintf(file, " synthetic\nsynthetic\n#p\nsynthetic.log\n6.52\n   1   1  17\n");
  std::fprintf(file, "%6d%6d%6d%6d%6d%6d%6d\n", nbf, nbf, occupied, 0, occupied, 0, 0);
  for (int j = 1; j <= nbf; ++j)
    for (int i = 1; i <= nbf; ++i)
      std::fprintf(file, "%.15E\n", m(offset + static_cast<std::size_t>(i), offset + static_cast<std::size_t>(j)));
  std::fclose(file);
}

void write_o(const char* name, int nbf, const Matrix& s, std::size_t offset) {
  std::FILE* file = std::fopen(name, "w");
  for (int i = 1; i < nbf; ++i)
    for (int j = i + 1; j <= nbf; ++j)
      std::fprintf(file, "%12.9f\n", s(offset + static_cast<std::size_t>(i), offset + static_cast<std::size_t>(j)));
  std::fclose(file);
}

void write_e_and_g(const std::string& suffix, int nbf) {
  std::FILE* e = std::fopen(("INPUT.e" + suffix).c_str(), "w");
  std::FILE* g = std::fopen(("INPUT.g" + suffix).c_str(), "w");
  std::fprintf(e, "-100.0\n0.00000\n");
  for (int i = 1; i <= nbf; ++i) {
    std::fprintf(e, "%5d %12.5f\n", i, -20.0 + 40.0 * i / nbf);
    std::fprintf(g, "%8d   na \n", i);
  }
  std::fclose(e);
  std::fclose(g);
}

void write_inputs(const Synthetic& sys) {
  // The molecule's coefficients in the same metric: its full matrices from offset 0.
  write_c("INPUT.c", sys.n, sys.n / 2, sys.c, 0);
  write_o("INPUT.o", sys.n, sys.s, 0);
  write_e_and_g("", sys.n);
  for (int k = 1; k <= 2; ++k) {
    const std::size_t offset = static_cast<std::size_t>((k - 1) * sys.half);
    const std::string number = std::to_string(k);
    write_c(("INPUT.c" + number).c_str(), sys.half, sys.half / 2, sys.f, offset);
    write_o(("INPUT.o" + number).c_str(), sys.half, sys.s, offset);
    write_e_and_g(number, sys.half);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) / 2 * 2 : 2000;
  const std::string program =
      argc > 2 ? argv[2]
               : (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "Qorix-FO")
                     .string();
  use_all_blas_threads();
  auto start = std::chrono::steady_clock::now();
  Synthetic sys = build(n);
  std::printf("set-up of the synthetic system: %.1f s\n", seconds_since(start));
  const double dgemm = bench::dgemm_seconds(static_cast<std::size_t>(sys.n));
  use_all_blas_threads();  // as Qorix-FO runs
  std::printf("one %d x %d dgemm: %.3f s\n", n, n, dgemm);

  const auto folder = std::filesystem::temp_directory_path() / ("bench-fragorbital-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  {
    CalculationTable table;
    table.nf = 2;
    table.calc.assign(3, Calculation{});
    table.calc[0].basis_count = n;
    table.calc[0].spin_sets = 1;
    table.calc[1].basis_count = table.calc[2].basis_count = sys.half;
    Options options;
    options.opts[kOptOverlapMode] = 1;
    Outputs out;
    out.console = TextWriter("console.txt");
    out.report = TextWriter("report.txt");
    out.scratch.open_all();
    TextWriter& report = out.report;
    start = std::chrono::steady_clock::now();
    Matrix overlap_mo = overlap_times_mo(sys.s, sys.c);
    check_molecule_orbitals(1, table, sys.c, overlap_mo, options, out);
    Matrix overlap_fo = overlap_times_fo(table, sys.s, sys.f);
    check_fragment_orbitals(1, sys.f, overlap_fo, options, out);
    const Matrix fo_overlap = fo_overlap_matrix(table, options, sys.f, std::move(overlap_fo));
    const Matrix lcfo = lcfo_matrix(table, options, sys.f, sys.c, report);
    Matrix fo_overlap_lcfo = fo_overlap_times_lcfo(table, options, sys.f, std::move(overlap_mo), lcfo);
    check_lcfo(1, lcfo, fo_overlap_lcfo, options, out);
    const Matrix composition = fo_compositions(options, lcfo, fo_overlap, std::move(fo_overlap_lcfo));
    const double transformation = seconds_since(start);
    std::printf("FO basis transformation in memory: %.3f s = %.2f dgemm-times\n", transformation,
                transformation / dgemm);
    out.scratch.close_all();
  }

  start = std::chrono::steady_clock::now();
  write_inputs(sys);
  std::printf("writing the intermediate files: %.1f s\n", seconds_since(start));
  sys = Synthetic();
  {
    std::FILE* stand_in = std::fopen("Qorix-S", "w");
    std::fprintf(stand_in, "#!/bin/sh\nexit 0\n");
    std::fclose(stand_in);
    std::filesystem::permissions("Qorix-S", std::filesystem::perms::owner_all);
  }
  const bench::MeasuredRun run = bench::run_measured(program);
  if (!run.started) {
    std::printf("cannot start %s\n", program.c_str());
    return 1;
  }
  const double whole = run.seconds;
  const double peak_doubles = run.peak_kb * 1024.0 / (8.0 * n * static_cast<double>(n));
  std::printf("whole analysis run of Qorix-FO: %.3f s = %.2f dgemm-times, peak memory %.0f MB = %.2f N^2 doubles\n",
              whole, whole / dgemm, run.peak_kb / 1024.0, peak_doubles);
  std::FILE* record = std::fopen("jobstat.txt", "r");
  char line[64] = "";
  if (record) {
    if (!std::fgets(line, sizeof line, record)) line[0] = '\0';
    std::fclose(record);
  }
  std::printf("status record: %s", line[0] ? line : "(none)\n");
  std::filesystem::current_path("/");
  std::filesystem::remove_all(folder);
  return 0;
}
