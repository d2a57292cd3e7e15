#pragma once
// Bonding character of the frontier orbitals: the Mayer bond orders between centers after one
// electron is added to each of the lowest unoccupied MOs, or removed from each of the highest
// occupied MOs, of one spin.
#include <string>
#include <vector>

#include "bondorder/run_state.hpp"
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

// Which frontier orbitals a table shows: electrons added to LUMOs or removed from HOMOs.
enum class FrontierSide { kLumo = +1, kHomo = -1 };

// The rows of one frontier table: for each center pair a < b whose ground-state bond order
// mb_alpha(b, a) + mb_beta(b, a), or any changed bond order changed[k](b, a) plus the other
// spin's ground-state component, exceeds 0.1, one row with the changed values of the first n
// orbitals, each marked " B" (bonding) or " A" (antibonding) when it moved by more than 0.1.
void BOXPRINT(TextWriter& report, FrontierSide side, int spin, int n, int center_count,
              const std::vector<std::string>& symbols, const Matrix& mb_alpha,
              const Matrix& mb_beta, const std::vector<Matrix>& changed);

// The (P*S) product of a density changed by one electron in MO c: (P +- c c^T) S equals
// P S +- c (S c)^T, so the ground-state product plus one outer product, with no new product of
// order NBF^3. The ground-state product is ps_scale times ps (a closed shell keeps only the total
// product, twice the spin's); sign is +1 for an added and -1 for a removed electron; sc is S c.
void changed_ps_product(const Matrix& ps, double ps_scale, const std::vector<double>& c,
                        const std::vector<double>& sc, double sign, Matrix& changed);

// The whole analysis of every density spin: for up to six LUMOs and six HOMOs, the spin's Mayer
// component of the changed density, and the two tables of each spin in the report. Uses the
// ground-state products P_s S of densities and the spin components of results.
void analyse_frontier_orbitals(const Header& header, const Fragments& fragments,
                               const Orbitals& orbitals, const Densities& densities,
                               const FragmentResults& results, TextWriter& report,
                               TextWriter& console);

}  // namespace qorix::bondorder
