#include "bondorder/valences.hpp"

#include "bondorder/chimera_files.hpp"
#include "bondorder/matrix_print.hpp"
#include "bondorder/multicenter.hpp"
#include "bondorder/two_center.hpp"
#include "bondorder/wave_function.hpp"

namespace qorix::bondorder {
namespace {

void print_master_matrices(TextWriter& report, const Header& header, const Matrix& overlap,
                           const Matrix& coefficients) {
  const auto nbf = static_cast<std::size_t>(header.nbf);
  const std::size_t nmo = coefficients.cols();
  report.write_free(" Overlap matrix");
  PECHAT(report, 1, nbf, 1, nbf, overlap);
  report.end_line();
  report.write_free(" MO Coefficients");
  // Printed as the MO by basis-function matrix: MOs across, basis functions down, the rows of
  // the MOs the file does not hold as zeros.
  PECHAT(report, 1, nbf, 1, nbf, [&](std::size_t mo, std::size_t bf) {
    return mo <= nmo ? coefficients(bf, mo) : 0.0;
  });
}

void print_master_products(TextWriter& report, const Fragments& fragments, const Matrix& ps) {
  const std::size_t nbf = ps.rows();
  report.end_line();
  report.write_free("The (P*S) product");
  PECHAT(report, 1, nbf, 1, nbf, ps);
  report.end_line();
  report.write_free("The diagonal elements of the (P*S) product");
  for (std::size_t i = 1; i <= nbf; ++i)
    report.line(fmt::I(static_cast<long long>(i), 5) + " " + fmt::A(fragments.ao_labels[i - 1], 12) +
                fmt::F(ps(i, i), 10, 4));
}

}  // namespace

void build_densities_and_valences(const Header& header, const Options& options,
                                  const Fragments& fragments, const Orbitals& orbitals,
                                  Densities& densities, FragmentResults& results,
                                  TextWriter& report, TextWriter& console) {
  const int spins = header.density_spins();
  const auto nbf = static_cast<std::size_t>(header.nbf);
  const auto count = static_cast<std::size_t>(fragments.count);
  Matrix& ps = densities.total_ps;
  {
    Matrix sc;  // S C of the spin set last checked; a restricted file serves both spins with it
    for (int s = 1; s <= spins; ++s) {
      const auto index = static_cast<std::size_t>(s - 1);
      const Matrix& c = orbitals.mos(s);
      if (options.master()) print_master_matrices(report, header, orbitals.overlap, c);
      if (s <= header.spin_sets) CHECKW(s, header, c, orbitals.overlap, report, console, sc);
      // P_s S = C_occ (S C_occ)^T reuses the product of the check: half the work of P_s times S.
      // A closed shell keeps only the total (P*S) = 2 P_alpha S, which saves a matrix.
      Matrix& product = spins == 1 ? ps : densities.spin_ps[index];
      product.resize(nbf, nbf);
      const auto occupied = static_cast<std::size_t>(header.nel[index]);
      gemm_raw(Op::kNone, Op::kTranspose, nbf, nbf, occupied, spins == 1 ? 2.0 : 1.0, c.data(), nbf,
               sc.data(), nbf, 0.0, product.data(), nbf);
      // S C goes before the density is formed, so that the two never take memory together.
      if (s == spins || s < header.spin_sets) sc = Matrix();
      DENSIT(0, s, orbitals.symmetry_type, orbitals.occupation, c, densities.spin[index]);
    }
  }

  results.free_valence.assign(count, 0.0);
  results.total_valence.assign(count, 0.0);
  if (spins == 2) {
    const double* alpha = densities.spin_ps[0].data();
    const double* beta = densities.spin_ps[1].data();
    ps.resize(nbf, nbf);
    double* total = ps.data();
    for (std::size_t k = 0; k < nbf * nbf; ++k) total[k] = alpha[k] + beta[k];
    // F(A) = sum over i, j of A of (DS)(i,j) (DS)(j,i), DS = (P_alpha - P_beta) S.
    for_each_pair_blocked(nbf, [&](std::size_t i, std::size_t j) {
      if (fragments.owner[i] != fragments.owner[j]) return;
      const double ij = alpha[j * nbf + i] - beta[j * nbf + i];
      const double ji = alpha[i * nbf + j] - beta[i * nbf + j];
      results.free_valence[static_cast<std::size_t>(fragments.owner[i] - 1)] += ij * ji;
    });
  }
  if (options.master()) print_master_products(report, fragments, ps);
  for (std::size_t i = 1; i <= nbf; ++i)
    results.total_valence[static_cast<std::size_t>(fragments.owner_of(i) - 1)] += 2.0 * ps(i, i);
  ADDBO(fragments.owner, count, ps, results.bond_orders);
  for (std::size_t a = 1; a <= count; ++a) results.total_valence[a - 1] -= results.bond_orders(a, a);
  if (spins == 1) run_multicenter(0, header, options, fragments, ps, console, report);
}

void write_valence_table(TextWriter& report, TextWriter& attributes, int density_spins,
                         const Fragments& fragments, const FragmentResults& results) {
  if (fragments.mode == kModeUserFragments)
    report.write_free("Fragment ===== (Mayer) Total and Free Valences =========");
  if (fragments.mode == kModeAtoms)
    report.write_free("Atom ======== (Mayer) Total and Free Atomic Valences ===");
  report.write_free("             V        F");
  for (std::size_t a = 1; a <= static_cast<std::size_t>(fragments.count); ++a)
    report.line(fmt::I(static_cast<long long>(a), 4) + "  " + fmt::left_justify(fragments.symbols[a - 1], 2) +
                ":" + fmt::F(results.total_valence[a - 1], 9, 3) + fmt::F(results.free_valence[a - 1], 9, 3));
  CHIMERA(attributes, kTotalValence, results.total_valence);
  if (density_spins == 2) CHIMERA(attributes, kFreeValence, results.free_valence);
}

}  // namespace qorix::bondorder
