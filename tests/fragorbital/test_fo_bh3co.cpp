// The analysis routines on the fo-bh3co fixture (BH3 + CO, closed shell, overlap matrix present):
// the charge decomposition totals against plain sums and the values another program reports for
// these files, and the fragment populations in both bases.
#include <gtest/gtest.h>

#include "fo_bh3co_fixture.hpp"
#include "fo_test_support.hpp"
#include "fragorbital/charge_decomposition.hpp"
#include "fragorbital/fo_populations.hpp"

using namespace qorix;
using namespace qorix::fragorbital;
namespace qt = qorix::testing;

namespace {

// The values of a report row that starts with `head`, read after its 16-column head.
std::vector<double> row_values(const std::string& report, const std::string& head) {
  std::vector<double> values;
  // The newline ties the match to the start of a line, so a row on the very first line of the text
  // would not be found.
  const std::size_t at = report.find("\n" + head);
  // A missing row gives an empty result, which the callers catch by asserting the number of values
  // before they index them.
  if (at == std::string::npos) return values;
  const std::size_t end = report.find('\n', at + 1);
  // Both heads used below are exactly 16 characters long. From " Total over OMOs  0.108  0.006"
  // the two values 0.108 and 0.006 remain.
  return qt::numbers_in(report.substr(at + 1 + 16, end - at - 1 - 16));
}

}  // namespace

TEST(FoBh3Co, ChargeDecompositionTotals) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  QORIX_REQUIRE_CONVERTER();
  qt::TempDir dir;
  const qt::FoBh3Co data;
  // The sizes are checked first, since every later matrix and expected value depends on them.
  ASSERT_EQ(data.n, 51);
  ASSERT_EQ(data.occupied, 11);
  const Matrix lcfo = qt::plain_lcfo(data.fo, data.mo);
  const Matrix fo_overlap = qt::plain_fo_overlap(data.fo, data.overlap);
  const qt::PlainCda plain = qt::plain_cda(lcfo, fo_overlap, data.sigma, data.occupied);

  // Entry 0 is the number of types and the rest are the types of the MOs. With a single type all
  // of them are 1.
  const std::vector<int> symmetry(static_cast<std::size_t>(data.n) + 1, 1);
  const std::vector<std::string> types{"na   "};
  CdaInput input;
  input.fragment_count = 2;
  input.molecule_occupied = data.occupied;
  input.signed_fragment = data.sigma;
  input.symmetry_index = symmetry;
  input.symmetry_types = types;
  input.lcfo = &lcfo;
  input.fo_overlap = &fo_overlap;
  DonationTotals totals(2);
  {
    // The inner block ends the writers before the files are read back.
    TextWriter report("report.txt"), repulsion("repulsion.txt");
    FRENKING(input, report, repulsion, totals);
    // The order matters: FRENKING fills the alpha totals, the copy supplies beta for the closed
    // shell, and only then can the row show the sum over both spins.
    totals.copy_alpha_to_beta();
    write_donation_sum_row(report, totals);
  }
  const std::string report = qt::read_file("report.txt"), repulsion = qt::read_file("repulsion.txt");
  const std::vector<double> donation = row_values(report, " Total over OMOs");
  const std::vector<double> both_spins = row_values(report, " TotalALPHA+BETA");
  const std::vector<double> repulsion_row = row_values(repulsion, " Total over OMOs");
  ASSERT_EQ(donation.size(), 2u);
  ASSERT_EQ(both_spins.size(), 2u);
  ASSERT_EQ(repulsion_row.size(), 2u);
  // The report gives three decimals, so the tolerance has to cover the rounding of the printed
  // value.
  EXPECT_NEAR(donation[0], plain.donation[1][2], 0.002);
  EXPECT_NEAR(donation[1], plain.donation[2][1], 0.002);
  EXPECT_NEAR(repulsion_row[0], plain.repulsion, 0.002);
  EXPECT_NEAR(repulsion_row[1], plain.residue, 0.002);
  // Doubling a printed value doubles its rounding error to 0.001, and the printed sum adds up to
  // 0.0005 of its own, together 0.0015.
  EXPECT_NEAR(both_spins[0], 2 * donation[0], 0.0015);
  EXPECT_NEAR(both_spins[1], 2 * donation[1], 0.0015);
  // Another program's analysis of the same three files, both spins: 0.181 from BH3 (fragment 1)
  // into CO, 0.471 from CO into BH3, repulsion -0.334, residue 0.003.
  EXPECT_NEAR(both_spins[0], 0.181, 0.002);
  EXPECT_NEAR(both_spins[1], 0.471, 0.002);
  // The repulsion table has no row for the sum over spins, so the alpha values are doubled here.
  EXPECT_NEAR(2 * repulsion_row[0], -0.334, 0.002);
  EXPECT_NEAR(2 * repulsion_row[1], 0.003, 0.002);
}

TEST(FoBh3Co, FragmentPopulationsAgreeInBothBases) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  QORIX_REQUIRE_CONVERTER();
  qt::TempDir dir;
  const qt::FoBh3Co data;
  const Matrix lcfo = qt::plain_lcfo(data.fo, data.mo);
  const Matrix fo_overlap = qt::plain_fo_overlap(data.fo, data.overlap);
  Matrix sc(data.n, data.n), sl(data.n, data.n);
  // FRAGMENTPOP takes the coefficients together with their product with the overlap, so each basis
  // needs its own product: overlap times MOs, and FO overlap times LCFO.
  gemm(data.overlap, Op::kNone, data.mo, Op::kNone, sc);
  gemm(fo_overlap, Op::kNone, lcfo, Op::kNone, sl);
  PopulationTables tables(data.n, 2, 1);
  // The same signed index serves both bases, which requires the basis functions of a fragment to
  // stand in the same rows as its FOs.
  FRAGMENTPOP(data.occupied, data.sigma, data.mo, sc,
              tables.fragments(1, PopulationTables::kAoBasis));
  FRAGMENTPOP(data.occupied, data.sigma, lcfo, sl,
              tables.fragments(1, PopulationTables::kFoBasis));
  tables.copy_alpha_to_beta();
  for (auto basis : {PopulationTables::kAoBasis, PopulationTables::kFoBasis}) {
    // The 11 occupied MOs hold one electron each per spin, so the two fragments must share 11
    // electrons in either basis.
    EXPECT_NEAR(tables.fragment(1, 1, basis) + tables.fragment(2, 1, basis), 11.0, 1e-3);
    EXPECT_NEAR(tables.fragment(1, 2, basis) + tables.fragment(2, 2, basis), 11.0, 1e-3);
  }
  // An FO mixes basis functions of its own fragment only, so changing the basis moves no
  // population between fragments.
  EXPECT_NEAR(tables.fragment(1, 1, PopulationTables::kAoBasis),
              tables.fragment(1, 1, PopulationTables::kFoBasis), 1e-6);
  TextWriter report("report.txt"), console("console.txt");
  // Tables that agree in both bases must pass the program's own check without an exception.
  EXPECT_NO_THROW(check_fragment_populations(report, console, tables));
}
