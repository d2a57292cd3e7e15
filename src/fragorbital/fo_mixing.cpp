/*
 * Replaces pairs of FO columns in the guess matrix by two mixed orbitals. apply_fo_mixing takes
 * the records of one spin in order, has each checked by mixing_record_fault, obtains the
 * coefficients from mixing_coefficients, which solves a quadratic through SQUAREQUATION, and
 * writes the new columns over the old ones. The check has to come first, because the formulas
 * divide by the overlap and by square roots of the solutions. A refused record is reported and the
 * next one is tried.
 */
#include "fragorbital/fo_mixing.hpp"

#include <algorithm>
#include <cmath>

#include "platform/console.hpp"

namespace qorix::fragorbital {

namespace {

std::string box_line() { return platform::repeat(platform::cp437(0xC4), 56); }

const char* spin_heading(int spin) { return spin == 1 ? "ALPHA-SPIN ORBITALS" : "BETA-SPIN ORBITALS"; }

std::string coefficient_line(const char* name, int fo1, double on_fo1, int fo2, double on_fo2) {
  return std::string(name) + fmt::I(fo1, 4) + "(" + fmt::F(on_fo1, 6, 3) + ") and " +
         fmt::I(fo2, 4) + "(" + fmt::F(on_fo2, 6, 3) + ")";
}

// The message goes to both outputs, and the record is quoted so that the user can find it among
// the options.
void refuse(std::string_view line, const std::string& reason, TextWriter& console,
            TextWriter& report) {
  for (TextWriter* out : {&console, &report}) {
    out->end_line();
    out->write_free("Mixing record refused: ", fmt::trim_right(line));
    out->write_free(reason);
  }
}

}  // namespace

// The leading coefficient a must be positive: zero would divide by zero, and a negative one would
// swap the larger and the smaller root.
bool SQUAREQUATION(double a, double b, double c, double& x1, double& x2, TextWriter& console) {
  x1 = 0.0;
  x2 = 0.0;
  const double discriminant = b * b - 4.0 * a * c;
  if (discriminant < 0.0) {
    console.write_free("No solution");
    return false;
  }
  x1 = (-b + std::sqrt(discriminant)) / (2.0 * a);
  x2 = (-b - std::sqrt(discriminant)) / (2.0 * a);
  return true;
}

std::string mixing_record_fault(const MixingRecord& record, int fragment_count,
                                int basis_count_1, int basis_count_2) {
  if (fragment_count < 2) return "FO mixing needs at least two fragments.";
  if (record.fo1 < 1 || record.fo1 > basis_count_1)
    return "FO(1) must lie between 1 and " + std::to_string(basis_count_1) + ".";
  if (record.fo2 < 1 || record.fo2 > basis_count_2)
    return "FO(2) must lie between 1 and " + std::to_string(basis_count_2) + ".";
  // Written as a negated range test so that a NaN is refused as well; the overlap test below works
  // the same way.
  if (!(record.fraction > 0.0 && record.fraction < 1.0))
    return "The mixing fraction must lie between 0 and 1.";
  // Zero would divide by zero in c1 and d2, and a size of 1 would make the leading coefficient 1 -
  // S*S vanish. The sign is free.
  if (!(std::fabs(record.overlap) > 0.0 && std::fabs(record.overlap) < 1.0))
    return "The size of the overlap S must lie between 0 and 1.";
  return {};
}

// Combines the Mulliken share x = c2*c2 + c1*c2*S with the norm c1*c1 + c2*c2 + 2*c1*c2*S = 1;
// eliminating c1 leaves a quadratic in c2*c2. The UMO obeys the same equation in d1*d1, so one
// solution serves both orbitals. With x = 0.5 and S = 0.5 the roots are 1 and 1/3, hence c1 = c2 =
// 0.577, d1 = -1 and d2 = 1.
std::optional<MixingCoefficients> mixing_coefficients(double fraction, double overlap,
                                                      TextWriter& console) {
  const double s2 = overlap * overlap;
  MixingCoefficients m;
  // For a share and an overlap within the checked limits the discriminant and both roots are
  // positive, so the square roots below are real and the divisors non-zero.
  if (!SQUAREQUATION(1.0 - s2, -2.0 * fraction * (1.0 - s2) - s2, fraction * fraction,
                     m.root_large, m.root_small, console))
    return std::nullopt;
  // The OMO keeps share x of FO(2), the UMO share x of FO(1); both are normalised with the
  // overlap S between the two FOs.
  m.c2 = std::sqrt(m.root_small);
  m.c1 = (fraction - m.c2 * m.c2) / (m.c2 * overlap);
  // The minus sign gives the UMO the opposite phase on FO(1), which together with the other root
  // makes it orthogonal to the OMO.
  m.d1 = -std::sqrt(m.root_large);
  m.d2 = (fraction - m.d1 * m.d1) / (m.d1 * overlap);
  return m;
}

// A later record that names an FO already mixed works on the mixed column, so the order of the
// records matters.
void apply_fo_mixing(int spin, int guess_spin_sets, const std::vector<MixingRecord>& records,
                     const std::vector<int>& basis_counts, Matrix& coefficients,
                     TextWriter& console, TextWriter& report) {
  const int fragment_count = static_cast<int>(basis_counts.size());
  const int basis_count_1 = fragment_count > 0 ? basis_counts[0] : 0;
  const int basis_count_2 = fragment_count > 1 ? basis_counts[1] : 0;
  const std::size_t n = coefficients.rows();
  std::vector<double> omo(n), umo(n);

  for (const MixingRecord& record : records) {
    if (record.spin != spin) continue;
    // Tested before the range checks, since the numbers of an unreadable record mean nothing.
    if (!record.readable) {
      refuse(record.record, "Its FO numbers, fraction or overlap cannot be read as numbers.",
             console, report);
      continue;
    }
    const std::string fault = mixing_record_fault(record, fragment_count, basis_count_1, basis_count_2);
    if (!fault.empty()) {
      refuse(record.record, fault, console, report);
      continue;
    }

    console.end_line();
    // The spin is named just when the guess has two sets; with one set there is nothing to tell
    // apart.
    if (guess_spin_sets == 2) console.write_free(spin_heading(spin));
    console.write_free(box_line());
    console.line(" Mixing FO(1)" + fmt::I(record.fo1, 4) + " and FO(2)" + fmt::I(record.fo2, 4) +
                 fmt::F(record.fraction, 6, 3) + " S=" + fmt::F(record.overlap, 6, 3));
    console.write_free(box_line());

    const auto m = mixing_coefficients(record.fraction, record.overlap, console);
    if (!m) continue;  // cannot happen for a record that passed the checks above

    report.end_line();
    report.line(" Mixing fragment orbitals for the Qorix-fragment-wave.gjf job file:");
    if (guess_spin_sets == 2) report.write_free(spin_heading(spin));
    report.line(fmt::F(100.0 * record.fraction, 5, 1) + "% mixing, roots=" +
                fmt::F(m->root_small, 6, 3) + fmt::F(m->root_large, 6, 3) + " S=" +
                fmt::F(record.overlap, 6, 3));
    report.line(coefficient_line(" OMO: mixing fragment orbitals", record.fo1, m->c1, record.fo2, m->c2));
    report.line(coefficient_line(" UMO: mixing fragment orbitals", record.fo1, m->d1, record.fo2, m->d2));

    // Both new orbitals come from the columns as they stood before this record.
    const double* fo1 = coefficients.column(record.fo1);
    // FO(2) is counted within its own fragment, so fragment 1's columns are skipped: with 10 of
    // them, FO(2) = 3 is column 13.
    const double* fo2 = coefficients.column(basis_count_1 + record.fo2);
    for (std::size_t mu = 0; mu < n; ++mu) {
      omo[mu] = m->c1 * fo1[mu] + m->c2 * fo2[mu];
      umo[mu] = m->d1 * fo1[mu] + m->d2 * fo2[mu];
    }
    // Copying waits until both combinations are complete, because each of them needs both old
    // columns.
    std::copy(omo.begin(), omo.end(), coefficients.column(record.fo1));
    std::copy(umo.begin(), umo.end(), coefficients.column(basis_count_1 + record.fo2));
  }
}

}  // namespace qorix::fragorbital
