// Qorix-L on a synthetic closed-shell calculation: N basis functions on N/10 atoms, N MOs
// orthonormal in the metric of a valid overlap matrix, N/2 of them occupied, default options
// (multi-center indices off). Measures, beside the time of one N x N dgemm on all cores:
//  - the analysis from the matrices in memory (wave-function check, densities, (P*S), valences,
//    two-center table, overlap and gross populations, attribute and pseudobond files);
//  - the whole program on its intermediate files, with its peak memory.
// Usage: bench_bondorder [N] [path of Qorix-L]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bondorder/run_state.hpp"
#include "bondorder/spin_bond_orders.hpp"
#include "bondorder/valences.hpp"
#include "bondorder/inputs.hpp"
#include "common/matrix.hpp"
#include "synthetic_system.hpp"

using namespace qorix;
using namespace qorix::bondorder;


using qorix::bench::seconds_since;

namespace {

void write_inputs(const Header& header, const Matrix& s, const Matrix& c, int atoms_size) {
  const std::size_t n = s.rows();
  std::FILE* file = std::fopen("INPUT.c", "w");
  std::fprintf(file, "%%chk=synthetic.chk\nsynthetic\n#p\nsynthetic.log\n6.52\n   1   1  17\n");
  std::fprintf(file, "%6d%6d%6d%6d%6d%6d%6d\n", header.nbf, header.nmo, header.nel[0], 0, header.nel[1], 0, 0);
  for (std::size_t k = 0; k < n * n; ++k) std::fprintf(file, "%.15E\n", c.data()[k]);
  std::fclose(file);
  file = std::fopen("INPUT.o", "w");
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) std::fprintf(file, "%.15E\n", s.data()[j * n + i]);
  std::fclose(file);
  file = std::fopen("INPUT.ind", "w");
  std::fprintf(file, "   2\n");
  for (std::size_t i = 0; i < n; ++i) std::fprintf(file, "%8zu%8zu\n", i + 1, i / static_cast<std::size_t>(atoms_size) + 1);
  std::fclose(file);
  file = std::fopen("INPUT.ab", "w");
  for (std::size_t i = 0; i < n; ++i) std::fprintf(file, " C\n");
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
  const std::string program = argc > 2 ? argv[2]
                                       : (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                                          "bin" / "Qorix-L").string();
  constexpr int kAtomSize = 10;

  Header header;
  header.overlap_mode = 1;
  header.package_code = 17;
  header.nbf = header.nmo = n;
  header.nel = {n / 2, n / 2};
  Orbitals orbitals;
  Matrix c;
  auto start = std::chrono::steady_clock::now();
  bench::build_system(static_cast<std::size_t>(n), orbitals.overlap, c);
  std::printf("set-up of the synthetic system: %.1f s\n", seconds_since(start));
  const double dgemm = bench::dgemm_seconds(static_cast<std::size_t>(n));
  std::printf("one %d x %d dgemm: %.3f s\n", n, n, dgemm);
  use_all_blas_threads();  // as Qorix-L runs

  // The analysis from the matrices in memory.
  Fragments fragments;
  fragments.mode = kModeAtoms;
  fragments.owner.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) fragments.owner[static_cast<std::size_t>(i)] = i / kAtomSize + 1;
  fragments.count = (n + kAtomSize - 1) / kAtomSize;
  fragments.symbols.assign(static_cast<std::size_t>(fragments.count), "C ");
  fragments.ao_labels.assign(static_cast<std::size_t>(n), "FRAG.=      ");
  orbitals.coefficients[0] = c;
  build_occupation(header, orbitals.occupation);
  orbitals.symmetry_type.assign(static_cast<std::size_t>(n) + 1, 0);
  Options options;
  const auto folder = std::filesystem::temp_directory_path() / ("bench-bondorder-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  {
    ResultFiles files;
    files.report = TextWriter("report.txt");
    files.attributes = TextWriter("attributes.txt");
    files.pseudobonds = TextWriter("pseudobonds.txt");
    TextWriter console("console.txt");
    Densities densities;
    FragmentResults results;
    start = std::chrono::steady_clock::now();
    build_densities_and_valences(header, options, fragments, orbitals, densities, results, files.report, console);
    const double densities_time = seconds_since(start);
    LowdinScratch lowdin;  // the Lowdin analysis is off by default above 500 basis functions
    compute_spin_bond_orders(header, options, fragments, orbitals, densities, results, lowdin,
                             files.report, console);
    const double spin_time = seconds_since(start) - densities_time;
    write_spin_tables(header, options, fragments, results, lowdin, files, console);
    write_valence_table(files.report, files.attributes, 1, fragments, results);
    const double analysis = seconds_since(start);
    std::printf("analysis in memory: %.3f s = %.2f dgemm-times (check, densities and valences %.3f s, "
                "per-spin pass %.3f s, tables %.3f s)\n",
                analysis, analysis / dgemm, densities_time, spin_time, analysis - densities_time - spin_time);
  }

  // The whole program on its files.
  start = std::chrono::steady_clock::now();
  write_inputs(header, orbitals.overlap, c, kAtomSize);
  std::printf("writing the intermediate files: %.1f s\n", seconds_since(start));
  orbitals = Orbitals();
  c = Matrix();
  const bench::MeasuredRun run = bench::run_measured(program);
  if (!run.started) {
    std::printf("cannot start %s\n", program.c_str());
    return 1;
  }
  const double whole = run.seconds;
  const double peak_doubles = run.peak_kb * 1024.0 / (8.0 * n * static_cast<double>(n));
  std::printf("whole run of Qorix-L: %.3f s = %.2f dgemm-times, peak memory %.0f MB = %.2f N^2 doubles\n",
              whole, whole / dgemm, run.peak_kb / 1024.0, peak_doubles);
  std::printf("report written: %s\n", std::filesystem::exists("Qorix-atom.txt") ? "yes" : "no");
  std::filesystem::current_path("/");
  std::filesystem::remove_all(folder);
  return 0;
}
