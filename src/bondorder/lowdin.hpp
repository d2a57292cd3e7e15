#pragma once
// The Lowdin analysis: each spin's density in the basis orthogonalised symmetrically with
// S^(-1/2), Y_s = S^(1/2) P_s S^(1/2), its diagonal (the Lowdin gross populations) and the Wiberg
// sums of its elements between centers, printed as bond orders by BONDPR.
#include <string>
#include <vector>

#include "bondorder/run_state.hpp"
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

// What the run parks between the steps of the analysis: S^(1/2) from SONEHALF until the spin
// loop, and each spin's Wiberg sums from the spin loop until BONDPR. Nothing outside the program
// reads them, so they stay in memory and vanish with the run.
struct LowdinScratch {
  Matrix overlap_half;           // S^(1/2); empty until SONEHALF has formed it
  std::vector<Matrix> bond_sums;  // per density spin in spin order: NC x NC, undoubled
};

// Diagonalises S, switches the analysis off (lowdin_option = -1) with the warnings when the basis
// is linearly dependent, prints the lowest eigenvalues (or, with print_eigenvectors, every
// eigenvalue, the eigenvectors, S^(1/2) and S^(-1/2), and in master mode their product) and keeps
// S^(1/2) in the scratch. The Jacobi solver serves whenever its eigenvalue order or eigenvectors
// can reach the report (print_eigenvectors, master mode); otherwise a LAPACK solver does, since
// S^(1/2) does not depend on the order or the signs of the eigenvectors. overlap is not changed.
void SONEHALF(int& lowdin_option, bool master, bool print_eigenvectors, const Matrix& overlap,
              LowdinScratch& scratch, TextWriter& report, TextWriter& console);

// Whether an eigenvalue of S marks a linearly dependent basis: not above the rounding of the
// eigen-solver (n times the machine precision times the largest eigenvalue), so that the zero
// eigenvalue of a duplicated basis function counts whichever sign its rounding gives it.
bool dependent_eigenvalue(double eigenvalue, std::size_t n, double largest);

// The report's note on a skipped analysis, written at spin 1: option 0 (not requested, too many
// basis functions, or no overlap matrix) and -1 (linearly dependent basis); nothing for 1.
void write_lowdin_status(int lowdin_option, TextWriter& report);

// The analysis of density spin s (1 alpha, 2 beta) from that spin's MOs (basis function by MO)
// and the occupation table: Y_s into Qorix.alpha or Qorix.beta, its diagonal into the Lowdin
// population slots, its Wiberg sums appended to the scratch. Master mode first prints the MO
// coefficients in the Lowdin basis, d = S^(1/2) c.
void lowdin_step(int spin, const Matrix& mos, const Matrix& occupation, const Fragments& fragments,
                 bool master, LowdinScratch& scratch, FragmentResults& results, TextWriter& report);

// The Wiberg bond orders between centers in the Lowdin basis: the total (four times the alpha
// sums for a closed shell, twice the alpha plus twice the beta sums otherwise) and, for two
// density spins, the doubled alpha and beta sums.
void BONDPR(const LowdinScratch& scratch, int density_spins, int centers,
            const std::vector<std::string>& symbols, TextWriter& report);

}  // namespace qorix::bondorder
