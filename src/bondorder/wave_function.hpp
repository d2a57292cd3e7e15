#pragma once
// The wave-function check of one spin set and the density matrices built from the MOs.
#include <vector>

#include "bondorder/run_state.hpp"
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

// Checks that every MO of spin s (1, 2) is normalised against S: deviations above 0.01 are listed
// in the report, an occupied MO off by more than 0.05 stops the run with error 11; reports the
// largest LCAO coefficient. coefficients(i, k) as in Orbitals. Leaves S C in overlap_times_mos
// for the caller's (P*S) product.
void CHECKW(int spin, const Header& header, const Matrix& coefficients, const Matrix& overlap,
            TextWriter& report, TextWriter& console, Matrix& overlap_times_mos);

// Renormalises every MO (column of coefficients, nbf x nmo) against S in place: each is divided
// by the square root of its norm sum C(i,k) C(j,k) S(i,j). With print_flag 1 the report gets a
// heading and per MO its number with the norms before and after. No step of the run calls it: it
// serves to repair coefficients printed with too few digits by hand.
void FIXW(int print_flag, const Matrix& overlap, Matrix& coefficients, TextWriter& report);

// n in the narrowest field of 1 to 4 columns (asterisks from 10000 on).
std::string PRI(int n);

// P(i, j) = sum over the MOs k with occupation(k, spin) not zero (and, for a symmetry type t > 0,
// symmetry_type[k] == t) of occupation(k, spin) C(i, k) C(j, k). P is resized to nbf x nbf.
void DENSIT(int symmetry_type, int spin, const std::vector<int>& symmetry_types,
            const Matrix& occupation, const Matrix& coefficients, Matrix& density);

}  // namespace qorix::bondorder
