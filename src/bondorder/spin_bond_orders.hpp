#pragma once
// The per-spin pass: overlap populations between fragments, the Mayer bond-order components of
// each spin and the Mulliken gross populations of the basis functions, then their tables.
#include "bondorder/lowdin.hpp"
#include "bondorder/run_state.hpp"
#include "common/fortran_format.hpp"

namespace qorix::bondorder {

// Fills the overlap populations, the spin components and the Mulliken populations from the
// densities of build_densities_and_valences (and, for one density spin, from its bond orders);
// for two density spins writes each spin's
// multi-center tables; at spin 1 notes a skipped Lowdin analysis, and while it is on runs its
// step for each spin (Lowdin populations, Qorix.alpha / Qorix.beta, the sums for BONDPR).
void compute_spin_bond_orders(const Header& header, const Options& options,
                              const Fragments& fragments, const Orbitals& orbitals,
                              const Densities& densities, FragmentResults& results,
                              LowdinScratch& lowdin, TextWriter& report, TextWriter& console);

// TOP(A, B) for A > B: the sum over pairs i < j of basis functions on different fragments of
// P_s(i, j) S(i, j), that is of C(i, k) C(j, k) S(i, j) over the occupied MOs k of the spin.
void add_overlap_populations(const std::vector<int>& owner, const Matrix& density,
                             const Matrix& overlap, Matrix& top);

// The two-center table with the pseudobond file, the Lowdin-basis bond orders while the analysis
// is on, then the gross population tables with the spin sections of the attribute file, and the
// empty line that ends the pass.
void write_spin_tables(const Header& header, const Options& options, const Fragments& fragments,
                       FragmentResults& results, const LowdinScratch& lowdin, ResultFiles& files,
                       TextWriter& console);

}  // namespace qorix::bondorder
