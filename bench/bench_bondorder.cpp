// Qorix-L on synthetic closed-shell calculations: N basis functions on about N/12 atoms (336 at
// N = 4000, 168 at N = 2000), N MOs orthonormal in the metric of a valid overlap matrix, N/2 of
// them occupied. Each figure stands beside the time of one N x N dgemm on all cores of the same
// run. Scenarios:
//  - default: default options (with more than 300 atoms the multi-center indices are off); the
//    analysis from the matrices in memory and the whole program on its files, with its peak memory;
//  - three: the whole program with MULTI-CENTER=3;
//  - four: the whole program with MULTI-CENTER=4, with its peak memory;
//  - lowdin: the whole program with LOWDIN=ALWAYS;
//  - all: default and lowdin at N (4000 unless given), three and four at N/2;
//  - write: only the intermediate files of N basis functions, in the current folder, for runs
//    of the program by hand (under a profiler).
// Usage: bench_bondorder [scenario] [N] [path of Qorix-L]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// The atom of basis function i (0-based): consecutive blocks, about 12 basis functions an atom.
int atoms_for(int n) { return (n * 336 + 2000) / 4000; }
int atom_of(std::size_t i, int n) { return static_cast<int>(i * static_cast<std::size_t>(atoms_for(n)) / static_cast<std::size_t>(n)) + 1; }

void write_inputs(const Header& header, const Matrix& s, const Matrix& c) {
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
  for (std::size_t i = 0; i < n; ++i) std::fprintf(file, "%8zu%8d\n", i + 1, atom_of(i, header.nbf));
  std::fclose(file);
  file = std::fopen("INPUT.ab", "w");
  for (std::size_t i = 0; i < n; ++i) std::fprintf(file, " C\n");
  std::fclose(file);
}

struct System {
  Header header;
  Orbitals orbitals;
  Matrix c;
};

System build(int n) {
  System sys;
  sys.header.overlap_mode = 1;
  sys.header.package_code = 17;
  sys.header.nbf = sys.header.nmo = n;
  sys.header.nel = {n / 2, n / 2};
  const auto start = std::chrono::steady_clock::now();
  bench::build_system(static_cast<std::size_t>(n), sys.orbitals.overlap, sys.c);
  std::printf("set-up of the synthetic system, N = %d on %d atoms: %.1f s\n", n, atoms_for(n), seconds_since(start));
  return sys;
}

// The analysis from the matrices in memory, default options.
void analysis_in_memory(System& sys, double dgemm) {
  const Header& header = sys.header;
  const int n = header.nbf;
  Fragments fragments;
  fragments.mode = kModeAtoms;
  fragments.owner.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) fragments.owner[i] = atom_of(i, n);
  fragments.count = atoms_for(n);
  fragments.symbols.assign(static_cast<std::size_t>(fragments.count), "C ");
  fragments.ao_labels.assign(static_cast<std::size_t>(n), "FRAG.=      ");
  Orbitals& orbitals = sys.orbitals;
  orbitals.coefficients[0] = sys.c;
  build_occupation(header, orbitals.occupation);
  orbitals.symmetry_type.assign(static_cast<std::size_t>(n) + 1, 0);
  Options options;
  AllBlasThreads blas;  // as Qorix-L runs
  ResultFiles files;
  files.report = TextWriter("report.txt");
  files.attributes = TextWriter("attributes.txt");
  files.pseudobonds = TextWriter("pseudobonds.txt");
  TextWriter console("console.txt");
  Densities densities;
  FragmentResults results;
  const auto start = std::chrono::steady_clock::now();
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
  orbitals.coefficients[0] = Matrix();
}

// The whole program on the intermediate files in the current folder, with the given parameter file.
void whole_run(const std::string& program, const char* label, const char* parameters, int n, double dgemm) {
  std::FILE* file = std::fopen("qorixpar.txt", "w");
  std::fputs(parameters, file);
  std::fclose(file);
  const bench::MeasuredRun run = bench::run_measured(program);
  if (!run.started) {
    std::printf("%s: %s did not end normally\n", label, program.c_str());
    return;
  }
  const double peak_doubles = run.peak_kb * 1024.0 / (8.0 * n * static_cast<double>(n));
  std::printf("%s, N = %d on %d atoms: %.3f s = %.2f dgemm-times, peak memory %.0f MB = %.2f N^2 doubles%s\n",
              label, n, atoms_for(n), run.seconds, run.seconds / dgemm, run.peak_kb / 1024.0, peak_doubles,
              std::filesystem::exists("Qorix-atom.txt") ? "" : " (no report)");
  std::filesystem::remove("Qorix-atom.txt");
}

void scenarios(const std::string& program, int n, bool memory_analysis, const std::vector<std::string>& which) {
  System sys = build(n);
  const double dgemm = bench::dgemm_seconds(static_cast<std::size_t>(n));
  std::printf("one %d x %d dgemm: %.3f s\n", n, n, dgemm);
  const auto has = [&](const char* name) { return std::find(which.begin(), which.end(), name) != which.end(); };
  if (memory_analysis && has("default")) analysis_in_memory(sys, dgemm);
  auto start = std::chrono::steady_clock::now();
  write_inputs(sys.header, sys.orbitals.overlap, sys.c);
  std::printf("writing the intermediate files: %.1f s\n", seconds_since(start));
  sys = System();
  if (has("default")) whole_run(program, "Qorix-L, default options", "", n, dgemm);
  if (has("three")) whole_run(program, "Qorix-L, MULTI-CENTER=3", "MULTI-CENTER=3\n", n, dgemm);
  if (has("four")) whole_run(program, "Qorix-L, MULTI-CENTER=4", "MULTI-CENTER=4\n", n, dgemm);
  if (has("lowdin")) whole_run(program, "Qorix-L, LOWDIN=ALWAYS", "LOWDIN=ALWAYS\n", n, dgemm);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenario = argc > 1 ? argv[1] : "all";
  const int n = argc > 2 ? std::atoi(argv[2]) : (scenario == "three" || scenario == "four" ? 2000 : 4000);
  const std::string program = argc > 3 ? argv[3]
                                       : (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                                          "bin" / "Qorix-L").string();
  if (scenario == "write") {
    const System sys = build(n);
    write_inputs(sys.header, sys.orbitals.overlap, sys.c);
    return 0;
  }
  const auto folder = std::filesystem::temp_directory_path() / ("bench-bondorder-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  if (scenario == "all") {
    scenarios(program, n, true, {"default", "lowdin"});
    scenarios(program, n / 2, false, {"three", "four"});
  } else {
    scenarios(program, n, true, {scenario});
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(folder);
  return 0;
}
