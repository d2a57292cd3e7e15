// FO mixing: the two new orbitals hold the requested share of the other FO, are normalised and
// orthogonal under the stated overlap; faulty records are refused without touching the orbitals.
#include <gtest/gtest.h>

#include <cmath>

#include "fragorbital/fo_mixing.hpp"
#include "fragorbital/options.hpp"
#include "test_support.hpp"

namespace qorix::fragorbital {
namespace {

using qorix::testing::read_file;
using qorix::testing::TempDir;
using qorix::testing::write_file;

// Two fragments of two basis functions each; the FOs are the unit vectors, so every column of
// the mixed matrix shows the coefficients on FO(1) and FO(2) directly.
Matrix unit_orbitals() { return Matrix::identity(4); }

struct Mixed {
  Matrix orbitals;
  std::string console, report;
};

// The records pass through the parameter-file reader, as in a run.
Mixed mix(const std::string& parameters, int spin = 1, int spin_sets = 1,
          std::vector<int> basis_counts = {2, 2}) {
  // The file names are relative, so a caller must have its TempDir in place first; a second call
  // in the same folder uses the same names again.
  write_file("qorixpar.txt", parameters);
  // The matrix is 4 by 4 whatever basis_counts says, so the counts passed must add up to four: {2,
  // 2} or, for a single fragment, {4}.
  Mixed result{unit_orbitals(), {}, {}};
  {
    // The writers live in this block so that they are destroyed, and their text is in the files,
    // before read_file opens them.
    TextWriter console("console.txt");
    TextWriter report("report.txt");
    Options options;
    CalculationTable table;
    table.nf = static_cast<int>(basis_counts.size());
    table.calc.assign(basis_counts.size() + 1, Calculation{});
    read_parameter_file(options, table, console);
    console.close();
    console = TextWriter("console.txt");
    apply_fo_mixing(spin, spin_sets, options.mixing, basis_counts, result.orbitals, console, report);
  }
  result.console = read_file("console.txt");
  result.report = read_file("report.txt");
  return result;
}

TEST(FoMixing, WorkedCasesGiveTheSharesAndCoefficientsByHand) {
  struct Case {
    const char* record;
    double x, s;
    const char* report_lines;
  };
  // With p the square of the minor coefficient, normalisation and the share x give (1 - S^2)p^2 -
  // (2x + S^2(1 - 2x))p + x^2 = 0. For x = 0.1 and S = 0.2 this is 0.96p^2 - 0.232p + 0.01 = 0,
  // with roots 0.056 and 0.186. The smaller root gives the OMO: sqrt(0.056) = 0.237 beside
  // sqrt(0.8 + 0.056) = 0.925. The larger gives the UMO: -0.431 beside 0.993.
  const Case cases[] = {
      {"MIXING   1   1  0.100  0.200\n", 0.1, 0.2,
       " 10.0% mixing, roots= 0.056 0.186 S= 0.200\n"
       " OMO: mixing fragment orbitals   1( 0.925) and    1( 0.237)\n"
       " UMO: mixing fragment orbitals   1(-0.431) and    1( 0.993)\n"},
      {"MIXING   1   1  0.500  0.100\n", 0.5, 0.1,
       " 50.0% mixing, roots= 0.455 0.556 S= 0.100\n"
       " OMO: mixing fragment orbitals   1( 0.674) and    1( 0.674)\n"
       " UMO: mixing fragment orbitals   1(-0.745) and    1( 0.745)\n"},
      // Fields without a decimal point carry three implied decimals.
      {"MIXING   1   1    100    200\n", 0.1, 0.2, " 10.0% mixing, roots= 0.056 0.186 S= 0.200\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    TempDir dir;
    const Mixed m = mix(c.record);
    EXPECT_NE(m.report.find(c.report_lines), std::string::npos) << m.report;
    // FO(1) is column 1, FO(2) is column NBF(1) + 1 = 3; rows 1 and 3 hold their coefficients.
    const double c1 = m.orbitals(1, 1), c2 = m.orbitals(3, 1);
    const double d1 = m.orbitals(1, 3), d2 = m.orbitals(3, 3);
    EXPECT_NEAR(c1 * c1 + c2 * c2 + 2 * c1 * c2 * c.s, 1.0, 1e-12);
    // The share of an FO is its squared coefficient plus half of the overlap term 2 c1 c2 S: 0.056
    // + 0.044 = 0.1 in the first case.
    EXPECT_NEAR(c2 * c2 + c1 * c2 * c.s, c.x, 1e-12);
    EXPECT_NEAR(d1 * d1 + d2 * d2 + 2 * d1 * d2 * c.s, 1.0, 1e-12);
    // In the UMO the overlap term is negative, so the same share needs a larger square: 0.186 -
    // 0.086 = 0.1.
    EXPECT_NEAR(d1 * d1 + d1 * d2 * c.s, c.x, 1e-12);
    EXPECT_NEAR(c1 * d1 + c2 * d2 + (c1 * d2 + c2 * d1) * c.s, 0.0, 1e-12);  // orthogonal
    // The equations above also hold with both signs of an orbital reversed, so the signs are
    // tested apart: with S positive the OMO is the in-phase combination and the UMO has its minus
    // on FO(1).
    EXPECT_GT(c2, 0.0);
    EXPECT_LT(d1, 0.0);
    // The other columns are untouched.
    EXPECT_EQ(m.orbitals(2, 2), 1.0);
    EXPECT_EQ(m.orbitals(4, 4), 1.0);
    EXPECT_EQ(m.orbitals(2, 1), 0.0);
  }
}

TEST(FoMixing, ConsoleShowsTheRecordBetweenBoxLines) {
  TempDir dir;
  const Mixed m = mix("MIXING   2   1  0.100  0.200\n", 1, 2);
  EXPECT_NE(m.console.find(" ALPHA-SPIN ORBITALS\n"), std::string::npos) << m.console;
  EXPECT_NE(m.console.find(" Mixing FO(1)   2 and FO(2)   1 0.100 S= 0.200\n"), std::string::npos)
      << m.console;
  EXPECT_NE(m.report.find(" Mixing fragment orbitals for the Qorix-fragment-wave.gjf job file:\n"
                          " ALPHA-SPIN ORBITALS\n"),
            std::string::npos)
      << m.report;
}

TEST(FoMixing, EachSpinSetTakesOnlyItsOwnRecords) {
  TempDir dir;
  const std::string file =
      "MIXING   1   1  0.100  0.200\n"
      "MIXINGBETA   2   2  0.500  0.100\n"
      "#MIXING   2   2  0.100  0.200\n";
  // Both calls start from new unit orbitals, so the beta result holds no trace of the alpha
  // record. FO(2) = 2 sits in row 2 + 2 = 4.
  const Mixed alpha = mix(file, 1, 2);
  EXPECT_NE(alpha.orbitals(3, 1), 0.0);   // FO(1)=1 with FO(2)=1 mixed
  // This zero also shows that the record behind # is skipped, since it names the same pair for
  // alpha spin.
  EXPECT_EQ(alpha.orbitals(4, 2), 0.0);   // the beta record is not used
  const Mixed beta = mix(file, 2, 2);
  EXPECT_EQ(beta.orbitals(3, 1), 0.0);
  EXPECT_NE(beta.orbitals(4, 2), 0.0);
  EXPECT_NEAR(beta.orbitals(2, 2), beta.orbitals(4, 2), 1e-12);  // x = 0.5: equal shares
  EXPECT_NE(beta.report.find(" BETA-SPIN ORBITALS\n"), std::string::npos);
}

TEST(FoMixing, TwoRecordsOnOneFoMixTheMixedOrbitalAgain) {
  TempDir dir;
  // The second record must work on column 1 as the first left it: row 3 then keeps about 0.925 *
  // 0.237 = 0.22. Starting again from the unit vector would make it zero.
  const Mixed m = mix("MIXING   1   1  0.100  0.200\nMIXING   1   2  0.100  0.200\n");
  // After the second record column 1 carries parts of FO(2) = 1 (row 3) and FO(2) = 2 (row 4).
  EXPECT_NE(m.orbitals(3, 1), 0.0);
  EXPECT_NE(m.orbitals(4, 1), 0.0);
}

TEST(FoMixing, FaultyRecordsAreRefusedByNameAndLeaveTheOrbitals) {
  struct Case {
    const char* record;
    std::vector<int> basis_counts;
    const char* reason;
  };
  // Both limits are excluded for the fraction and for the size of S, hence the cases at exactly 0
  // and 1. A bare keyword reads as zeros and stops at the FO(1) test; the {4} case has valid
  // numbers, so the fragment count alone is at fault.
  const Case cases[] = {
      {"MIXING   0   1  0.100  0.200", {2, 2}, "FO(1) must lie between 1 and 2."},
      {"MIXING   3   1  0.100  0.200", {2, 2}, "FO(1) must lie between 1 and 2."},
      {"MIXING   1   3  0.100  0.200", {2, 2}, "FO(2) must lie between 1 and 2."},
      {"MIXING   1   1  0.000  0.200", {2, 2}, "The mixing fraction must lie between 0 and 1."},
      {"MIXING   1   1  1.000  0.200", {2, 2}, "The mixing fraction must lie between 0 and 1."},
      {"MIXING   1   1  1.500  0.200", {2, 2}, "The mixing fraction must lie between 0 and 1."},
      {"MIXING   1   1  0.100  0.000", {2, 2}, "The size of the overlap S must lie between 0 and 1."},
      {"MIXING   1   1  0.100 -1.000", {2, 2}, "The size of the overlap S must lie between 0 and 1."},
      {"MIXING   1   1  0.100  0.200", {4}, "FO mixing needs at least two fragments."},
      {"MIXING ", {2, 2}, "FO(1) must lie between 1 and 2."},
      {"MIXING   x   1  0.100  0.200", {2, 2}, "cannot be read as numbers."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    TempDir dir;
    const Mixed m = mix(std::string(c.record) + "\n", 1, 1, c.basis_counts);
    const std::string named = " Mixing record refused: " + std::string(fmt::trim_right(c.record));
    EXPECT_NE(m.console.find(named), std::string::npos) << m.console;
    EXPECT_NE(m.console.find(c.reason), std::string::npos) << m.console;
    EXPECT_NE(m.report.find(named), std::string::npos) << m.report;
    EXPECT_EQ(m.report.find("% mixing"), std::string::npos);
    for (std::size_t i = 1; i <= 4; ++i)
      for (std::size_t j = 1; j <= 4; ++j) EXPECT_EQ(m.orbitals(i, j), i == j ? 1.0 : 0.0);
  }
}

TEST(FoMixing, SquareEquationWithoutRealRootsSaysSo) {
  TempDir dir;
  // Starting values other than zero show that the failing call itself sets both roots to 0.
  double x1 = 5, x2 = 5;
  {
    TextWriter console("console.txt");
    EXPECT_FALSE(SQUAREQUATION(1.0, 0.0, 1.0, x1, x2, console));
  }
  EXPECT_EQ(x1, 0.0);
  EXPECT_EQ(x2, 0.0);
  EXPECT_EQ(read_file("console.txt"), " No solution\n");
  TextWriter console("console.txt");
  // x^2 - 3x + 2 has the discriminant 9 - 8 = 1 and the roots (3 + 1)/2 = 2 and (3 - 1)/2 = 1; the
  // larger comes back in x1.
  EXPECT_TRUE(SQUAREQUATION(1.0, -3.0, 2.0, x1, x2, console));
  EXPECT_DOUBLE_EQ(x1, 2.0);
  EXPECT_DOUBLE_EQ(x2, 1.0);
}

}  // namespace
}  // namespace qorix::fragorbital
