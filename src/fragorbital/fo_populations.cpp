/*
 * Computes Mulliken populations and bond-order contributions from orbital coefficients c and the
 * product sc = S*c, and writes them to the report. AOPOP and FRAGMENTPOP add the row sums of
 * gross_populations to spans supplied by the caller, such as those of PopulationTables. The tables
 * start at zero and must be filled before the check and the writers read them.
 * check_fragment_populations compares the AO and FO results and ends the run when they disagree.
 */
#include "fragorbital/fo_populations.hpp"

#include <cmath>
#include <cstdlib>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/intermediate_files.hpp"
#include "common/text_reader.hpp"
#include "fragorbital/error_exit.hpp"
#include "fragorbital/symmetry.hpp"
#include "platform/console.hpp"

namespace qorix::fragorbital {

// Fragment populations get room for two spins even with one spin set, because the report prints
// both; AO populations are held just for the sets that exist.
PopulationTables::PopulationTables(int basis_count, int fragment_count, int spin_set_count)
    : n_(basis_count),
      nf_(fragment_count),
      spin_sets_(spin_set_count),
      fragments_(static_cast<std::size_t>(fragment_count) * 2 * 2, 0.0),
      aos_(static_cast<std::size_t>(basis_count) * spin_set_count * 2, 0.0) {}

// Fragments run fastest, then spin, then basis. With 3 fragments, fragment 2 of spin 2 in the
// second basis is at (1 * 2 + 1) * 3 + 1 = 10. All three arguments count from 1.
double& PopulationTables::fragment(int f, int spin, Basis basis) {
  return fragments_[(static_cast<std::size_t>(basis - 1) * 2 + static_cast<std::size_t>(spin - 1)) *
                        nf_ + static_cast<std::size_t>(f - 1)];
}
double PopulationTables::fragment(int f, int spin, Basis basis) const {
  // The cast avoids a second copy of the index formula; the element is merely read here.
  return const_cast<PopulationTables*>(this)->fragment(f, spin, basis);
}

// Spin must not exceed the number of spin sets: with one set, spin 2 of the first source would
// land on the column of the second source.
std::span<double> PopulationTables::ao(int spin, Source source) {
  const std::size_t column = static_cast<std::size_t>(source - 1) * spin_sets_ + static_cast<std::size_t>(spin - 1);
  return {aos_.data() + column * n_, static_cast<std::size_t>(n_)};
}
std::span<const double> PopulationTables::ao(int spin, Source source) const {
  return const_cast<PopulationTables*>(this)->ao(spin, source);
}

// Lets a calculation with one spin set fill the beta columns of the fragment table. Call it after
// the alpha values are complete; AO populations are left alone, as they may have no beta column.
void PopulationTables::copy_alpha_to_beta() {
  for (Basis basis : {kAoBasis, kFoBasis})
    for (int f = 1; f <= nf_; ++f) fragment(f, 2, basis) = fragment(f, 1, basis);
}

// A negative count selects nothing, and a count above n selects all n columns.
std::vector<char> first_columns(std::size_t n, int occupied) {
  std::vector<char> taken(n, 0);
  for (std::size_t k = 0; k < n && k < static_cast<std::size_t>(std::max(occupied, 0)); ++k) taken[k] = 1;
  return taken;
}

// Row j collects c(j,k) * sc(j,k) over the chosen orbitals k, the diagonal of the density times S
// without forming either product matrix. With c = 0.6 on two functions that overlap by 0.4, sc is
// 0.84 and each row gets 0.504.
std::vector<double> gross_populations(const Matrix& c, const Matrix& sc, std::span<const char> taken) {
  const std::size_t n = c.rows();
  std::vector<double> rows(n, 0.0);
  for (std::size_t k = 1; k <= taken.size(); ++k) {
    if (!taken[k - 1]) continue;
    const double* ck = c.column(k);
    const double* yk = sc.column(k);
    for (std::size_t j = 0; j < n; ++j) rows[j] += ck[j] * yk[j];
  }
  return rows;
}

// Mode 1 takes the lowest columns, as for the molecule's MOs. In the other modes the positive
// entries of signed_fragment mark the columns and occupied is ignored, since the occupied FOs of
// several fragments do not form one leading block.
void AOPOP(int mode, int occupied, const Matrix& c, const Matrix& sc,
           std::span<const int> signed_fragment, std::span<double> populations) {
  std::vector<char> taken;
  if (mode == 1) {
    taken = first_columns(c.cols(), occupied);
  } else {
    for (int sigma : signed_fragment) taken.push_back(sigma > 0 ? 1 : 0);
  }
  const std::vector<double> rows = gross_populations(c, sc, taken);
  // Adds to what is there, so the caller must hand over zeros for a fresh result.
  for (std::size_t j = 0; j < rows.size(); ++j) populations[j] += rows[j];
}

// The rows of c may be AOs or FOs, as long as signed_fragment names the fragment of each row. The
// sign is dropped, and an entry of 0 would point before the first fragment. The sums are added to
// the given values.
void FRAGMENTPOP(int occupied, std::span<const int> signed_fragment, const Matrix& c,
                 const Matrix& sc, std::span<double> fragment_populations) {
  const std::vector<double> rows = gross_populations(c, sc, first_columns(c.cols(), occupied));
  for (std::size_t j = 0; j < rows.size(); ++j)
    fragment_populations[static_cast<std::size_t>(std::abs(signed_fragment[j]) - 1)] += rows[j];
}

void DENSIT(int occupied, const Matrix& c, Matrix& p) {
  const std::size_t n = c.rows();
  p.resize(n, n);
  p.fill(0.0);
  // Without occupied MOs the zero matrix set above is already the answer.
  if (occupied <= 0) return;
  // P = C_occ C_occ^T through the symmetric rank-k update, on the full matrix.
  gemm_raw(Op::kNone, Op::kTranspose, n, n, static_cast<std::size_t>(occupied), 1.0, c.data(), n,
           c.data(), n, 0.0, p.data(), n);
}

// Entry (A, B) is twice the sum of PS(i,j) * PS(j,i) over i in B and j in A. Swapping i and j
// gives the same product, so the result is symmetric. Both local matrices have to start at zero:
// bonds is added to, and ps is left as created when nothing is occupied.
Matrix bond_order_contributions(int fragment_count, std::span<const int> signed_fragment,
                                int occupied, const Matrix& c, const Matrix& sc) {
  const std::size_t n = c.rows();
  // PS = C_occ C_occ^T S = C_occ (S C_occ)^T, S being symmetric.
  Matrix ps(n, n);
  if (occupied > 0)
    gemm_raw(Op::kNone, Op::kTranspose, n, n, static_cast<std::size_t>(occupied), 1.0, c.data(), n,
             sc.data(), n, 0.0, ps.data(), n);
  Matrix bonds(static_cast<std::size_t>(fragment_count), static_cast<std::size_t>(fragment_count));
  for (std::size_t j = 1; j <= n; ++j) {
    const std::size_t fj = static_cast<std::size_t>(std::abs(signed_fragment[j - 1]));
    const double* column_j = ps.column(j);
    for (std::size_t i = 1; i <= n; ++i) {
      const std::size_t fi = static_cast<std::size_t>(std::abs(signed_fragment[i - 1]));
      // column_j walks down one column of ps while ps(j, i) is its mirror element; both are needed
      // because PS itself is not symmetric.
      bonds(fj, fi) += column_j[i - 1] * ps(j, i);
    }
  }
  for (std::size_t j = 1; j <= bonds.cols(); ++j)
    for (std::size_t i = 1; i <= bonds.rows(); ++i) bonds(i, j) *= 2.0;
  return bonds;
}

// Handles one spin per call, so the two printed tables are separate contributions and not the
// total bond order.
void BOND(TextWriter& report, int spin, int fragment_count, std::span<const int> signed_fragment,
          int occupied, const Matrix& c, const Matrix& sc) {
  const Matrix bonds = bond_order_contributions(fragment_count, signed_fragment, occupied, c, sc);
  report.end_line();
  report.write_free(spin == 1
                        ? "Contributions to Mayer bond orders from alpha-spin MOs, 2(PA*S)(PA*S)"
                        : "Contributions to Mayer bond orders from beta-spin MOs, 2(PB*S)(PB*S)");
  report.write_free("calculated in the basis of fragment MOs.");
  SYMMAT(report, fragment_count, bonds);
}

// Total and spin columns are formed here from the alpha and beta values, so the beta part of the
// table must be filled even with one spin set.
void write_fragment_populations(TextWriter& report, const PopulationTables& t) {
  report.end_line();
  report.write_free("FRAGMENT POPULATIONS in the whole molecule calculated in the AO & FO basis sets");
  report.write_free("---------------------------------------------------------------------------");
  report.write_free("       ALPHA ORBITALS     BETA ORBITALS        TOTAL       ALPHA-BETA(SPIN)");
  report.write_free("Fragm  - AO ---- FO -   -- AO ---- FO -   -- AO ---- FO -   -- AO ---- FO -");
  using T = PopulationTables;
  for (int f = 1; f <= t.fragment_count(); ++f) {
    const double a_ao = t.fragment(f, 1, T::kAoBasis), a_fo = t.fragment(f, 1, T::kFoBasis);
    const double b_ao = t.fragment(f, 2, T::kAoBasis), b_fo = t.fragment(f, 2, T::kFoBasis);
    report << fmt::I(f, 3) << ":";
    for (double value : {a_ao, a_fo, b_ao, b_fo, a_ao + b_ao, a_fo + b_fo, a_ao - b_ao, a_fo - b_fo})
      report << fmt::F(value, 9, 3);
    report.end_line();
  }
}

// An FO is built from the AOs of its own fragment, so a fragment's population must come out the
// same in both bases. A larger difference points to orbitals or fragments that do not match.
void check_fragment_populations(TextWriter& report, TextWriter& console,
                                const PopulationTables& t) {
  using T = PopulationTables;
  bool failed = false;
  for (int f = 1; f <= t.fragment_count(); ++f) {
    for (int spin = 1; spin <= 2; ++spin) {
      if (!(std::fabs(t.fragment(f, spin, T::kAoBasis) - t.fragment(f, spin, T::kFoBasis)) >
            kThreshold01))
        continue;
      // The loop goes on after a failure so that every deviating fragment is named before the run
      // ends; one that deviates in both spins is named twice.
      failed = true;
      const std::string warning = " Warning! Check the populations for Fragment " + fmt::I(f, 1);
      report.line(warning);
      console.end_line();
      console.line(warning);
    }
  }
  console.end_line();
  console << " Verifying the fragment populations...";
  if (failed) {
    console.write_free("[FAILED]");
    // The error routine prints the failure's own message.
    throw QorixError(kErrPopulationCheck, "");
  }
  console.write_free("[OK]");
  platform::pause_seconds(3);
}

void write_largest_coefficient_heading(TextWriter& report) {
  report.end_line();
  report.write_free("======== The largest coefficient in the wave function ===");
}

// Labels are decoration, so nothing here stops the run when they are not available: packages other
// than the three named, and a label file that cannot be opened, leave blank labels of the usual
// length.
std::vector<std::string> read_ao_labels(int package_code, int basis_count, TextWriter& console) {
  constexpr std::size_t kLabelLength = 12;
  std::vector<std::string> labels(static_cast<std::size_t>(basis_count), std::string(kLabelLength, ' '));
  if (package_code != kPkgJaguar && package_code != kPkgMopac && package_code != kPkgGaussian)
    return labels;
  TextReader file;
  if (!open_intermediate(file, files::kAoLabels,
                         MissingFile{std::string("Error opening the file ") + files::kAoLabels, true})) {
    console.end_line();
    console.write_free(" The file qorix.ao is not found.");
    console.write_free(" No atomic orbital labels will be used in the Qorix-CDA output file.");
    // The pause gives the user time to read the notice before further console output follows.
    platform::pause_seconds(4);
    return labels;
  }
  return read_first_words(file, files::kAoLabels, labels.size(), kLabelLength);
}

namespace {

// How a basis function's population changed from the fragments to the molecule.
const char* change_mark(double change) {
  const double magnitude = std::fabs(change);
  // Small changes stay unmarked, medium ones get a lower-case letter and large ones the capital
  // explained in the legend. Each mark is two characters wide to keep the columns aligned.
  if (magnitude < kThreshold001) return "  ";
  if (magnitude < kThreshold01) return change > 0 ? " p" : change < 0 ? " d" : "  ";
  return change > 0 ? " P" : change < 0 ? " D" : "  ";
}

}  // namespace

// Needs one label and one fragment number per basis function. With a single spin set the beta
// columns are left out of the headings, the rows and the sums alike.
void write_ao_populations(TextWriter& report, const PopulationTables& t,
                          std::span<const std::string> labels, std::span<const int> fragment_of) {
  using T = PopulationTables;
  const bool two_sets = t.spin_set_count() == 2;
  report.end_line();
  report.write_free("Mulliken populations of atomic orbitals in the isolated fragments,");
  report.write_free("in the whole molecule, and their difference (molecule pop. minus fragment pop.)");
  report.write_free("Notation:  P = AO which is populated by more than 0.1 e- in the molecule");
  report.write_free("           D = AO which is de-populated by more than 0.1 e- in the molecule");
  report.write_free("               relative to the fragments");
  report.write_free("-------------------------------------------------------------------------------");
  report << "                       Alpha-spin AO Population";
  if (two_sets) report << "   Beta-spin AO Population";
  report.end_line();
  report << "  Atomic Orbital  Frg. Fragment Molecule (M-FR)";
  if (two_sets) report << "   Fragment Molecule (M-FR)";
  report.end_line();
  report << " ---------------- ---- -------------------------";
  if (two_sets) report << "  ------------------------";
  report.end_line();

  double molecule_sum[2] = {0.0, 0.0}, fragment_sum[2] = {0.0, 0.0};
  const int spins = two_sets ? 2 : 1;
  for (int j = 1; j <= t.basis_count(); ++j) {
    const std::size_t row = static_cast<std::size_t>(j - 1);
    report << fmt::I(j, 5) << " " << fmt::left_justify(labels[row], 12)
           << fmt::I(fragment_of[row], 4);
    // Stops at the number of stored spin sets, because ao() has no beta column to return when
    // there is one set.
    for (int spin = 1; spin <= spins; ++spin) {
      const double fragment = t.ao(spin, T::kIsolatedFragments)[row];
      const double molecule = t.ao(spin, T::kMolecule)[row];
      // Positive when the molecule gained electrons in this function: 1.000 in the fragment and
      // 0.850 in the molecule print as -0.150.
      const double change = molecule - fragment;
      report << fmt::F(fragment, 8, 3) << fmt::F(molecule, 8, 3) << fmt::F(change, 8, 3)
             << change_mark(change);
      molecule_sum[spin - 1] += molecule;
      fragment_sum[spin - 1] += fragment;
    }
    report.end_line();
  }
  // The first width is 10 instead of 8 because this text is two characters shorter than a row's
  // label part.
  report << " Sum of the above:  " << fmt::F(fragment_sum[0], 10, 3) << fmt::F(molecule_sum[0], 8, 3)
         << fmt::F(molecule_sum[0] - fragment_sum[0], 8, 3);
  if (two_sets) {
    // Here the extra two places stand in for the change mark that follows the alpha columns in the
    // rows above.
    report << fmt::F(fragment_sum[1], 10, 3) << fmt::F(molecule_sum[1], 8, 3)
           << fmt::F(molecule_sum[1] - fragment_sum[1], 8, 3);
  }
  report.end_line();
}

}  // namespace qorix::fragorbital
