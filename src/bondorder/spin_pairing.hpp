#pragma once
// Pairing of the alpha- and beta-spin MOs of an unrestricted wave function: their overlap
// matrix, the expectation value of S**2 and the overlaps of corresponding orbitals.
#include <array>

#include "bondorder/run_state.hpp"
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

// overlap(i, j) = <alpha MO i | beta MO j> = (Ca^T S Cb)(i, j) for the coefficient matrices
// alpha and beta (NBF x NMO, one MO per column). overlap becomes NBF x NBF, zero beyond NMO.
void alpha_beta_overlap(const Matrix& alpha, const Matrix& s, const Matrix& beta, Matrix& overlap);

// <S**2> of the unrestricted determinant from the overlaps of its occupied MOs:
// Sz (Sz + 1) + min(NA, NB) - sum over i <= NA, j <= NB of overlap(i, j)^2, Sz = |NA - NB| / 2.
double expected_s2(int alpha_electrons, int beta_electrons, const Matrix& overlap);
// The report line " The <S**2> value is " with that value.
void EXPECTS2(TextWriter& report, int alpha_electrons, int beta_electrons, const Matrix& overlap);

// The overlaps of corresponding orbitals: the singular values of the alpha/beta MO overlap
// matrix, listed in the report in the order the decomposition leaves them. overlap is unchanged.
void NEWPAIRED(TextWriter& report, TextWriter& console, const Matrix& overlap);

// The matching report: electron counts, <S**2>, for each alpha MO of the range the beta MOs it
// overlaps by at least 0.7, and the overlap matrix over the ranges. mode 2 compares the occupied
// MOs, 3 all NMO of each spin.
void PROJECT(TextWriter& report, int mode, int mo_count, const std::array<int, 2>& electrons,
             const Matrix& overlap);

// The step of an unrestricted file with the projection asked for: the overlap matrix, PROJECT,
// and in master mode the corresponding-orbital overlaps and the eigenvalues T**2 of PA PB PA.
void project_alpha_beta(const Header& header, const Options& options, const Orbitals& orbitals,
                        TextWriter& report, TextWriter& console);

}  // namespace qorix::bondorder
