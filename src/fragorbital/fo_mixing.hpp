#pragma once
// FO mixing: an FO of fragment 1 and an FO of fragment 2 are replaced, in the guess orbitals of
// one spin set, by two normalised, mutually orthogonal combinations in which the other FO holds
// a chosen Mulliken share. The pairs and shares come from the MIXING records of the options.
#include <optional>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"
#include "fragorbital/run_state.hpp"

namespace qorix::fragorbital {

// Roots of A x^2 + B x + C = 0, the larger in x1. With a negative discriminant the console gets
// " No solution", both roots stay 0 and the result is false.
bool SQUAREQUATION(double a, double b, double c, double& x1, double& x2, TextWriter& console);

// Why a record cannot be mixed, or an empty text when it can: both FO numbers must lie in their
// fragments, the share and the overlap strictly between 0 and 1 in size, and there must be a
// second fragment. Any other record would leave the coefficients undefined.
std::string mixing_record_fault(const MixingRecord& record, int fragment_count,
                                int basis_count_1, int basis_count_2);

// The coefficients of the two new orbitals: the one that takes FO(1)'s place (OMO, c1 on FO(1),
// c2 on FO(2)) and the one that takes FO(2)'s place (UMO, d1, d2), with the roots x2 <= x1 of the
// quadratic they come from.
struct MixingCoefficients {
  double root_large = 0.0, root_small = 0.0;
  double c1 = 0.0, c2 = 0.0;
  double d1 = 0.0, d2 = 0.0;
};
// nullopt (after " No solution" on the console) when the quadratic has no real roots.
std::optional<MixingCoefficients> mixing_coefficients(double fraction, double overlap,
                                                      TextWriter& console);

// Applies the mixing records of spin set spin, in file order, to the FO coefficient matrix of the
// guess (columns are FOs; fragment 1's FOs come first, fragment 2's after basis_counts[0] of
// them). Console and report lines as each record is mixed; a record that cannot be mixed is
// refused with a message naming it and leaves the matrix as it stands.
void apply_fo_mixing(int spin, int guess_spin_sets, const std::vector<MixingRecord>& records,
                     const std::vector<int>& basis_counts, Matrix& coefficients,
                     TextWriter& console, TextWriter& report);

}  // namespace qorix::fragorbital
