// The analysis steps of Qorix-FO that follow the FO basis transformation, on synthetic data: N
// basis functions in two fragments of N/2, half of the MOs and of each fragment's FOs occupied.
// Times the populations and bond orders, the charge decomposition analysis and the MO-FO report
// of one spin, beside one N x N dgemm.
// Usage: bench_fragorbital_analysis [N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/matrix.hpp"
#include "fragorbital/charge_decomposition.hpp"
#include "fragorbital/fo_populations.hpp"
#include "fragorbital/mo_fo_report.hpp"
#include "synthetic_system.hpp"

using namespace qorix;
using namespace qorix::fragorbital;

using qorix::bench::seconds_since;

namespace {

// Fills the matrix with draws from the shared generator, column by column, so its contents depend
// on how many matrices were drawn before it. Both kinds take n * n draws, which means changing the
// flag of one matrix leaves all later ones the same.
Matrix random_matrix(std::size_t n, std::mt19937_64& rng, bool symmetric_unit_diagonal) {
  std::uniform_real_distribution<double> uni(-0.05, 0.05);
  Matrix a(n, n);
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t i = 1; i <= n; ++i) a(i, j) = uni(rng);
  if (symmetric_unit_diagonal) {
    // Only the lower triangle and the diagonal are written here, so each upper element is still
    // the drawn value when it is mirrored.
    for (std::size_t j = 1; j <= n; ++j) {
      for (std::size_t i = 1; i < j; ++i) a(j, i) = a(i, j);
      a(j, j) = 1.0;
    }
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 2000;
  const int half = static_cast<int>(n / 2);
  const int occupied = static_cast<int>(n / 2);
  use_all_blas_threads();
  // The fixed seed repeats the same data in each run with the same standard library, so timings of
  // two builds compare like with like.
  std::mt19937_64 rng(5);
  const Matrix s = random_matrix(n, rng, true), c = random_matrix(n, rng, false);
  const Matrix lcfo = random_matrix(n, rng, false), fo_overlap = random_matrix(n, rng, true);
  Matrix fo(n, n);
  {
    const Matrix block = random_matrix(n, rng, false);
    // Copies only elements whose row and column belong to the same fragment: with n = 4, (1,2) and
    // (3,4) are taken and (1,3) is not.
    for (std::size_t j = 1; j <= n; ++j)
      for (std::size_t i = 1; i <= n; ++i)
        if ((i <= n / 2) == (j <= n / 2)) fo(i, j) = block(i, j);
  }
  Matrix composition(n, n);
  // As no coefficient exceeds 0.05 in size, the largest value is 400 * 0.0025 = 1.
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t i = 1; i <= n; ++i) composition(i, j) = 100.0 * lcfo(i, j) * lcfo(i, j) * 4.0;
  // The second fragment takes the remainder, so the sizes add up to n when n is odd: 2001 gives
  // 1000 and 1001, with 500 occupied in each.
  std::vector<int> basis{half, static_cast<int>(n) - half}, fragment_occupied{half / 2, half / 2};
  std::vector<int> sigma;
  // One entry per FO in fragment order, positive when occupied and negative when empty: n = 8
  // gives 1 1 -1 -1 2 2 -2 -2.
  for (int k = 1; k <= 2; ++k)
    for (int j = 1; j <= basis[static_cast<std::size_t>(k - 1)]; ++j)
      sigma.push_back(j <= fragment_occupied[static_cast<std::size_t>(k - 1)] ? k : -k);

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench-qorix-fo";
  std::filesystem::create_directories(folder);
  // The report files below are opened by relative names, so this must come before them.
  std::filesystem::current_path(folder);

  auto start = std::chrono::steady_clock::now();

  // The products S C, S F and S' L come from the wave-function checks of the transformation.
  Matrix sc(n, n), sf(n, n), sl(n, n);
  gemm(s, Op::kNone, c, Op::kNone, sc);
  gemm(s, Op::kNone, fo, Op::kNone, sf);
  gemm(fo_overlap, Op::kNone, lcfo, Op::kNone, sl);
  // The clock restarts here to leave the three products out of the populations' time.
  start = std::chrono::steady_clock::now();
  PopulationTables tables(static_cast<int>(n), 2, 1);
  // Each call needs the orbitals together with their own product: c with sc, fo with sf, lcfo with
  // sl.
  AOPOP(1, occupied, c, sc, sigma, tables.ao(1, PopulationTables::kMolecule));
  FRAGMENTPOP(occupied, sigma, c, sc, tables.fragments(1, PopulationTables::kAoBasis));
  const Matrix bonds = bond_order_contributions(2, sigma, occupied, c, sc);
  AOPOP(2, occupied, fo, sf, sigma, tables.ao(1, PopulationTables::kIsolatedFragments));
  FRAGMENTPOP(occupied, sigma, lcfo, sl, tables.fragments(1, PopulationTables::kFoBasis));
  const double populations = seconds_since(start);

  std::vector<int> symmetry(n + 1, 1);
  const std::vector<std::string> types{"na   "}, labels(n, "A    ");
  std::vector<float> energies(n);
  // The energies rise in steps of 0.01 from -20, reaching -0.01 for n = 2000.
  for (std::size_t i = 0; i < n; ++i) energies[i] = -20.0f + 0.01f * static_cast<float>(i);
  start = std::chrono::steady_clock::now();
  {
    CdaInput input;
    input.fragment_count = 2;
    input.molecule_occupied = occupied;
    input.signed_fragment = sigma;
    input.symmetry_index = symmetry;
    input.symmetry_types = types;
    // The input keeps pointers, so both matrices must outlive the call.
    input.lcfo = &lcfo;
    input.fo_overlap = &fo_overlap;
    DonationTotals totals(2);
    TextWriter report("Qorix-FO.txt"), repulsion("Qorix-CDA-temp1.txt");
    FRENKING(input, report, repulsion, totals);
  }
  // Read after the closing brace, so the time includes destroying the two writers.
  const double cda = seconds_since(start);

  start = std::chrono::steady_clock::now();
  {
    MoFoReportInput input;
    input.basis_counts = basis;
    input.occupied_counts = fragment_occupied;
    input.molecule_occupied = occupied;
    input.lcfo = &lcfo;
    input.composition = &composition;
    input.fo_overlap = &fo_overlap;
    input.mo_energies = energies;
    // MOs and FOs share one energy list, which fits because there are n of each.
    input.fo_energies = energies;
    input.symmetry_index = symmetry;
    input.symmetry_types = types;
    input.fo_labels = labels;
    FoContributionSums sums;
    TextWriter report("Qorix-MO-FO-alpha.txt"), summary("Qorix-CDA-temp3.txt");
    MOPRNT(input, report, summary, sums);
  }
  const double report = seconds_since(start);
  // The size is read once the writer is gone and before the folder is deleted.
  const double report_mb =
      static_cast<double>(std::filesystem::file_size("Qorix-MO-FO-alpha.txt")) / (1024.0 * 1024.0);
  // Leaves the folder first, so the process does not end up in a deleted working directory.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);

  // The peak covers the whole process, including the nine N x N matrices of inputs and products
  // that main itself holds, not just what the timed routines allocate.
  const double peak_mb = bench::peak_rss_mb();
  // Measured after the peak memory was read, which its three matrices would otherwise raise.
  const double dgemm = bench::dgemm_seconds(n);
  std::printf("N = %zu, two fragments, %d occupied MOs; bond-order sum %.3f\n", n, occupied,
              bonds(1, 2));
  std::printf("one N x N dgemm:              %8.3f s\n", dgemm);
  std::printf("populations and bond orders:  %8.3f s = %5.2f dgemm\n", populations, populations / dgemm);
  std::printf("charge decomposition:         %8.3f s = %5.2f dgemm\n", cda, cda / dgemm);
  std::printf("MO-FO report (%.0f MB):        %8.3f s = %5.2f dgemm\n", report_mb, report, report / dgemm);
  std::printf("all three:                    %8.3f s = %5.2f dgemm\n", populations + cda + report,
              (populations + cda + report) / dgemm);
  // Converts MB back to bytes and divides by the size of one N x N matrix of doubles, 32,000,000
  // bytes for n = 2000.
  std::printf("peak memory %.0f MB = %.2f N^2 doubles\n", peak_mb,
              peak_mb * 1024.0 * 1024.0 / (8.0 * static_cast<double>(n) * static_cast<double>(n)));
  return 0;
}
