// The new-guess run of Qorix-FO: a synthetic system of N basis functions split into two fragments
// of N/2, each with N/2 orbitals orthonormal in the metric of its own valid overlap matrix and a
// quarter of them occupied; GAMESS(US) files, so the guess is the $VEC group. Measures, beside the
// time of one N x N dgemm on all cores:
//  - the text of the guess file alone (the orbital lines of N orbitals of N coefficients);
//  - the whole Qorix-FO program on the fragments' intermediate files, with its peak memory.
// Usage: bench_fragorbital_guess [N] [path of Qorix-FO]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/matrix.hpp"
#include "fragorbital/guess_wave_functions.hpp"
#include "synthetic_system.hpp"

using namespace qorix;
using namespace qorix::fragorbital;


using qorix::bench::seconds_since;

namespace {

void write_fragment_files(int k, const Matrix& s, const Matrix& c, int occupied) {
  const std::size_t n = s.rows();
  const std::string suffix = std::to_string(k);
  std::FILE* file = std::fopen(("INPUT.c" + suffix).c_str(), "w");
  std::fprintf(file, " $DATA\nfragment %d\nRHF\nfragm%d.log\n6.52\n   1   1  17\n", k, k);
  std::fprintf(file, "%6zu%6zu%6d%6d%6d%6d%6d\n", n, n, occupied, 0, occupied, 0, 0);
  for (std::size_t v = 0; v < n * n; ++v) std::fprintf(file, "%.15E\n", c.data()[v]);
  std::fclose(file);
  file = std::fopen(("INPUT.o" + suffix).c_str(), "w");
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) std::fprintf(file, "%12.9f\n", s.data()[j * n + i]);
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::string program = argc > 2 ? argv[2]
                                       : (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                                          "bin" / "Qorix-FO").string();
  use_all_blas_threads();
  const std::size_t half = static_cast<std::size_t>(n / 2);

  auto start = std::chrono::steady_clock::now();
  Matrix s, c;
  bench::build_system(half, s, c);
  std::printf("set-up of the synthetic fragments: %.1f s\n", seconds_since(start));
  const double dgemm = bench::dgemm_seconds(static_cast<std::size_t>(n));
  use_all_blas_threads();  // as Qorix-FO runs
  std::printf("one %d x %d dgemm: %.3f s\n", n, n, dgemm);

  const auto folder = std::filesystem::temp_directory_path() / ("bench-fo-guess-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);

  // The guess file's text alone: N orbitals of N coefficients in the $VEC layout.
  {
    GuessOrbitals orbitals{Matrix(static_cast<std::size_t>(n), static_cast<std::size_t>(n)),
                           std::vector<int>(static_cast<std::size_t>(n), 1)};
    for (std::size_t j = 0; j < 2; ++j)
      for (std::size_t col = 1; col <= half; ++col)
        for (std::size_t mu = 1; mu <= half; ++mu) orbitals.coefficients(j * half + mu, j * half + col) = c(mu, col);
    start = std::chrono::steady_clock::now();
    TextWriter out("text-only.dat");
    NEWGUESSGAMESS(out, orbitals);
    out.close();
    const double text = seconds_since(start);
    std::printf("text of the guess file alone: %.3f s = %.2f dgemm-times\n", text, text / dgemm);
  }

  start = std::chrono::steady_clock::now();
  const int occupied = static_cast<int>(half / 4);
  write_fragment_files(1, s, c, occupied);
  write_fragment_files(2, s, c, occupied);
  std::printf("writing the fragments' intermediate files: %.1f s\n", seconds_since(start));
  s = Matrix();
  c = Matrix();

  const bench::MeasuredRun run = bench::run_measured(program);
  if (!run.started) {
    std::printf("cannot start %s\n", program.c_str());
    return 1;
  }
  const double whole = run.seconds;
  const double peak_doubles = run.peak_kb * 1024.0 / (8.0 * n * static_cast<double>(n));
  std::printf("whole new-guess run of Qorix-FO: %.3f s = %.2f dgemm-times, peak memory %.0f MB = %.2f N^2 doubles\n",
              whole, whole / dgemm, run.peak_kb / 1024.0, peak_doubles);
  std::printf("guess file written: %s\n", std::filesystem::exists(kGamessGuessFile) ? "yes" : "no");
  std::filesystem::current_path("/");
  std::filesystem::remove_all(folder);
  return 0;
}
