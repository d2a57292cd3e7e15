#pragma once
// Symmetry contributions to the Mayer bond orders: the share of the occupied MOs of each
// symmetry type (the labels the package printed, carried in INPUT.g), per spin.
#include <string>
#include <vector>

#include "bondorder/run_state.hpp"
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

// At most this many distinct labels in one spin block.
inline constexpr int kMaxSymmetryTypes = 20;

// The symmetry types of one spin block: labels[t - 1] is the 5-character label of type t, in the
// order of first appearance; type_of[m] is the type (1..count) of MO m, type_of[0] the count.
struct SymmetryTypes {
  std::vector<std::string> labels;
  std::vector<int> type_of;
  int count() const { return type_of.empty() ? 0 : type_of[0]; }
};

// Fills the types of spin s (1 alpha, 2 beta) from INPUT.g. With one symmetry type for all MOs
// asked for (no_symmetry), every MO gets type 1 labelled "na" and the file is not opened.
// INPUT.g missing: error 6; a short file or a record beyond its spin_sets blocks: error 9; a
// 21st label: kErrSymmetryTypes.
void READSY(int mo_count, int spin, int spin_sets, bool no_symmetry, SymmetryTypes& types);

// The listing of the types of spin s on the console and in the report: per type its label, its
// MO numbers (with " UMO:" where the unoccupied MOs of the spin begin) and how many are occupied.
void WRTSYMM(TextWriter& report, TextWriter& console, int spin, int occupied,
             const SymmetryTypes& types, int mo_count);

// Per-pair shares of each type, with the spin's ground-state components reduced to what the
// types leave unexplained. contributions[t - 1](A, B) is 2 sum (P_t S)(i,j) (P_t S)(j,i) over the
// basis functions i of A and j of B; component is the spin's Mayer component matrix, reduced in
// place. Writes the remainder line and the table.
void write_symmetry_contributions(TextWriter& report, TextWriter& console, int spin, bool master,
                                  int center_count, const std::vector<std::string>& symbols,
                                  const SymmetryTypes& types,
                                  const std::vector<Matrix>& contributions, Matrix& component);

// The step for every density spin: the types of the spin and, when it has more than one, their
// listing and the contributions of the occupied MOs of each type. The spin components of results
// are left reduced to their remainders.
void analyse_symmetry_contributions(const Header& header, const Options& options,
                                    const Fragments& fragments, const Orbitals& orbitals,
                                    FragmentResults& results, TextWriter& report,
                                    TextWriter& console);

}  // namespace qorix::bondorder
