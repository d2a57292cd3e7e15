#pragma once
// FO mixing: an FO of fragment 1 and an FO of fragment 2 are replaced, in the guess orbitals of
// one spin set, by two normalised, mutually orthogonal combinations in which the other FO holds
// a chosen Mulliken share. The pairs and shares come from MIXING records of qorixpar.txt.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::fragorbital {

// Roots of A x^2 + B x + C = 0, the larger in x1. With a negative discriminant the console gets
// " No solution", both roots stay 0 and the result is false.
bool SQUAREQUATION(double a, double b, double c, double& x1, double& x2, TextWriter& console);

// One mixing record as the columns give it: FO(1) of fragment 1 and FO(2) of fragment 2, each in
// its fragment's own orbital order, the share x and the overlap S the user states.
struct MixingValues {
  int fo1 = 0;
  int fo2 = 0;
  double fraction = 0.0;
  double overlap = 0.0;
};

// True for a line that carries the mixing data of spin set spin: no "#", and "MIXING " (spin 1)
// or "MIXINGBETA" (spin 2) anywhere in it.
bool is_mixing_record(std::string_view line, int spin);
// The values from the fixed columns of spin set spin's layout (the keyword in column 1), or
// nullopt when a field does not hold a number.
std::optional<MixingValues> parse_mixing_record(std::string_view line, int spin);

// Why a record cannot be mixed, or an empty text when it can: both FO numbers must lie in their
// fragments, the share and the overlap strictly between 0 and 1 in size, and there must be a
// second fragment. Any other record would leave the coefficients undefined.
std::string mixing_record_fault(const MixingValues& record, int fragment_count,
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

// Applies every mixing record of spin set spin in qorixpar.txt, in file order, to the FO
// coefficient matrix of the guess (columns are FOs; fragment 1's FOs come first, fragment 2's
// after basis_counts[0] of them). Console and report lines as each record is mixed; a record that
// cannot be mixed is refused with a message naming it and leaves the matrix as it stands.
void apply_fo_mixing(int spin, int guess_spin_sets, const std::vector<int>& basis_counts,
                     Matrix& coefficients, TextWriter& console, TextWriter& report);

}  // namespace qorix::fragorbital
