/*
 * Computes, spin by spin, the overlap populations, bond-order components and gross populations
 * from the densities, then prints them. compute_spin_bond_orders() sizes and clears the result
 * arrays, fills them for each density spin and, for a closed shell, mirrors the alpha bond orders
 * and gross populations to beta. write_spin_tables() must follow it, since it only formats what
 * was stored in the results and the Lowdin scratch.
 */
#include "bondorder/spin_bond_orders.hpp"

#include "bondorder/multicenter.hpp"
#include "bondorder/populations.hpp"
#include "bondorder/two_center.hpp"
#include "common/constants.hpp"

namespace qorix::bondorder {

// Visits each pair of basis functions once, so a sum is half of what both orders would give. The
// larger fragment number is the row: a pair owned by 1 and 3 is added to top(3, 1). Terms
// accumulate, so the caller must clear top first.
void add_overlap_populations(const std::vector<int>& owner, const Matrix& density,
                             const Matrix& overlap, Matrix& top) {
  const std::size_t n = density.rows();
  const double* p = density.data();
  const double* s = overlap.data();
  for (std::size_t j = 1; j < n; ++j) {
    const int b = owner[j];
    for (std::size_t i = 0; i < j; ++i) {
      const int a = owner[i];
      if (a == b) continue;
      const double term = p[j * n + i] * s[j * n + i];
      if (a < b)
        top(static_cast<std::size_t>(b), static_cast<std::size_t>(a)) += term;
      else
        top(static_cast<std::size_t>(a), static_cast<std::size_t>(b)) += term;
    }
  }
}

void compute_spin_bond_orders(const Header& header, const Options& options,
                              const Fragments& fragments, const Orbitals& orbitals,
                              const Densities& densities, FragmentResults& results,
                              LowdinScratch& lowdin, TextWriter& report, TextWriter& console) {
  const int spins = header.density_spins();
  const auto nbf = static_cast<std::size_t>(header.nbf);
  const auto count = static_cast<std::size_t>(fragments.count);
  results.nbf = nbf;
  // Two spins times two methods for each basis function. The zeros remain in the Lowdin half when
  // that analysis is off.
  results.populations.assign(nbf * 4, 0.0);
  for (Matrix& top : results.overlap_populations) top.resize(count, count, 0.0);
  for (int s = 1; s <= spins; ++s) {
    const auto index = static_cast<std::size_t>(s - 1);
    // In the orthogonal-basis mode S is the unit matrix, so terms between different functions
    // vanish and the zeros set above are already right.
    if (header.overlap_mode == kOverlapMulliken)
      add_overlap_populations(fragments.owner, densities.spin[index], orbitals.overlap,
                              results.overlap_populations[index]);
    // A closed shell has P_alpha S = (P*S) / 2; the factors of 2 are exact in floating point.
    const Matrix& ps = densities.spin_ps_of(spins, s);
    if (spins == 2) run_multicenter(s, header, options, fragments, ps, console, report);
    // Scales the total (P*S) to one spin: a closed-shell diagonal element of 1.2 gives an alpha
    // population of 0.6, copied to beta after the loop.
    const double half = spins == 1 ? 0.5 : 1.0;
    for (std::size_t i = 1; i <= nbf; ++i) results.population(i, s, 1) = half * ps(i, i);
    Matrix& components = results.spin_components[index];
    // A closed shell's (P*S) is the total one, whose sums the bond orders already hold.
    if (spins == 1)
      components = results.bond_orders;
    else
      ADDBO(fragments.owner, count, ps, components);
    // Bond orders are quadratic in P S, so half enters twice. A closed-shell bond order of 1.0
    // becomes 2 x 0.25 = 0.5 for each spin, and the two add up to 1.0 again; with two density
    // spins the factor is 2.
    for (std::size_t k = 0; k < count * count; ++k) components.data()[k] *= 2.0 * half * half;
    if (s == 1) write_lowdin_status(options[kOptLowdin], report);
    if (options.lowdin())
      lowdin_step(s, orbitals.mos(s), orbitals.occupation, fragments, options.master(), lowdin,
                  results, report);
  }
  if (spins == 1) {
    results.spin_components[1] = results.spin_components[0];
    for (std::size_t i = 1; i <= nbf; ++i) {
      results.population(i, 2, 1) = results.population(i, 1, 1);
      results.population(i, 2, 2) = results.population(i, 1, 2);
    }
  }
}

void write_spin_tables(const Header& header, const Options& options, const Fragments& fragments,
                       FragmentResults& results, const LowdinScratch& lowdin, ResultFiles& files,
                       TextWriter& console) {
  MAYERBONDPR(files.report, console, files.pseudobonds, header.density_spins(),
              static_cast<std::size_t>(fragments.count), fragments.symbols, results.bond_orders,
              results.spin_components, results.overlap_populations);
  if (options.lowdin())
    BONDPR(lowdin, header.density_spins(), fragments.count, fragments.symbols, files.report);
  // Writes to the attribute file before run() adds the valence table to it, which fixes the order
  // of its sections.
  MOPRNT(files.report, files.attributes, options[kOptLowdin], header.density_spins(), fragments, results);
  files.report.end_line();
}

}  // namespace qorix::bondorder
