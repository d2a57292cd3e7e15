// Composition loop on synthetic data: N basis functions, N MOs orthonormal in the metric of a
// valid overlap matrix (unit diagonal, positive definite), atoms of 10 basis functions each.
// "kernel" times the population kernel and the block sums alone; "program" writes the
// intermediate files of that system into a scratch folder and runs the built Qorix-S on them as
// a job would, MPA (the default) and MMPA, with its wall time and its own peak memory. Every
// figure stands beside one N x N dgemm on every core, measured in the same run.
// Usage: bench_composition [N] [mpa|mmpa|both|program|all]   (default 4000 all)
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The synthetic calculation: its counts, its fragments and its overlap matrix.
struct BenchSystem {
  int nbf = 0, nmo = 0;
  std::array<int, 2> nocc{};
  Fragments fragments;
  Matrix overlap;
};

void run_method(const BenchSystem& st, const Matrix& c, int method) {
  PopulationKernel kernel(method, st.fragments, st.overlap, false);
  CompositionBlock block;
  const auto n = static_cast<std::size_t>(st.nbf);
  double worst = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int first = 0; first < st.nmo; first += 200) {
    const int width = std::min(200, st.nmo - first);
    kernel.analyse(c.data() + static_cast<std::size_t>(first) * n, width);
    for (int k0 = 0; k0 < width; k0 += kBlockWidth) {
      const int bw = std::min(kBlockWidth, width - k0);
      block.reset(st.fragments.nf, st.fragments.nsh, st.fragments.pair_count, bw);
      for (int col = 1; col <= bw; ++col) {
        double norm = 0;
        for (int i = 0; i < st.nbf; ++i) {
          block.at(st.fragments.owner[static_cast<std::size_t>(i)], 0, col) += kernel.term(i, k0 + col - 1);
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

namespace fs = std::filesystem;

void write_text(const char* path, const std::string& text) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

template <class... Values>
void append(std::string& out, const char* format, Values... values) {
  char record[64];
  const int length = std::snprintf(record, sizeof record, format, values...);
  out.append(record, static_cast<std::size_t>(std::max(length, 0)));
}

// The intermediate files of a restricted Gaussian calculation with these orbitals: MPA in the
// header, every atom a fragment, s functions only.
void write_intermediate_files(const BenchSystem& st, const Matrix& c) {
  const auto n = static_cast<std::size_t>(st.nbf);
  std::string text = " %chk=bench.chk\n   synthetic system\n#p pop=full\n\n6.52\n   1   1  18\n";
  append(text, "%6d%6d%6d%6d%6d%6d%6d\n", st.nbf, st.nmo, st.nocc[0], 0, st.nocc[1], 0, 0);
  text.reserve(text.size() + n * n * 16);
  for (std::size_t x = 0; x < n * n; ++x) append(text, "%15.9f\n", c.data()[x]);
  write_text("INPUT.c", text);
  text.clear();
  text.reserve(n * n * 13 / 2);
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = i + 1; j <= n; ++j) append(text, "%12.9f\n", st.overlap(i, j));
  write_text("INPUT.o", text);
  std::string energies = "  -1234.56789012\n 0.00000\n", symmetry, map = "   2\n", shells, elements, labels;
  for (int m = 1; m <= st.nmo; ++m) {
    append(energies, "%5d %8.3f\n", m, -10.0 + 20.0 * m / st.nmo);
    append(symmetry, "%8d   A  \n", m);
  }
  for (int i = 1; i <= st.nbf; ++i) {
    append(map, "%8d%7d\n", i, st.fragments.owner[static_cast<std::size_t>(i - 1)]);
    append(shells, "%8d%7d\n", i, 0);
    elements += "C \n";
    append(labels, " %dS(C%d)\n", i % 10 + 1, st.fragments.owner[static_cast<std::size_t>(i - 1)]);
  }
  write_text("INPUT.e", energies);
  write_text("INPUT.g", symmetry);
  write_text("INPUT.ind", map);
  write_text("INPUT.aa", shells);
  write_text("INPUT.ab", elements);
  write_text("INPUT.ao", labels);
}

void run_program(const BenchSystem& st, const Matrix& c, double dgemm) {
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
  const fs::path folder = fs::temp_directory_path() / ("qorix-bench-s-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path home = fs::current_path();
  fs::current_path(folder);
  write_intermediate_files(st, c);
  const double n2 = 8.0 * st.nbf * static_cast<double>(st.nbf);
  for (const char* method : {"MPA", "MMPA"}) {
    write_text("qorixpar.txt", std::string(method) == "MMPA" ? "MMPA=ON\n" : "");
    write_text("jobstat.txt", "   0   0   0  18   1\n");
    const qorix::bench::MeasuredRun run = qorix::bench::run_measured((bin / "Qorix-S").string());
    std::FILE* status = std::fopen("jobstat.txt", "rb");
    char record[64] = {};
    if (status) {
      if (!std::fgets(record, sizeof record, status)) record[0] = '\0';
      std::fclose(status);
    }
    if (!run.started || std::string(record).substr(0, 4) != "   0") {
      std::printf("Qorix-S %s failed: jobstat.txt reads \"%s\"\n", method, record);
      continue;
    }
    std::printf("Qorix-S program, %-4s N=%d: %.3f s = %.2f dgemm-times, peak %.1f MB = %.2f N^2 doubles\n",
                method, st.nbf, run.seconds, run.seconds / dgemm, run.peak_kb / 1024.0,
                run.peak_kb * 1024.0 / n2);
  }
  fs::current_path(home);
  fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
  const std::string which = argc > 2 ? argv[2] : "all";
  Matrix c;
  BenchSystem st;
  const auto setup = std::chrono::steady_clock::now();
  build_system(static_cast<std::size_t>(n), st.overlap, c);
  std::printf("set-up of the synthetic system: %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - setup).count());
  st.nbf = st.nmo = n;
  st.nocc = {n / 2, n / 2};
  st.fragments.nf = (n + 9) / 10;
  st.fragments.nsh = 1;
  st.fragments.owner.resize(static_cast<std::size_t>(n));
  st.fragments.angular.assign(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) st.fragments.owner[static_cast<std::size_t>(i)] = i / 10 + 1;
  const double dgemm = qorix::bench::dgemm_seconds(static_cast<std::size_t>(n));
  std::printf("one %d x %d dgemm on every core: %.3f s\n", n, n, dgemm);
  // The kernel takes every core for its products, as in Qorix-S.
  if (which == "mpa" || which == "both" || which == "all") run_method(st, c, kMpa);
  if (which == "mmpa" || which == "both" || which == "all") run_method(st, c, kMmpa);
  if (which == "program" || which == "all") run_program(st, c, dgemm);
  std::printf("peak memory %.0f MB = %.2f N^2 doubles\n", peak_rss_mb(),
              peak_rss_mb() * 1024.0 * 1024.0 / (8.0 * n * static_cast<double>(n)));
  return 0;
}
