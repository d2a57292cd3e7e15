// Alpha/beta MO overlaps, <S**2> and the overlaps of corresponding orbitals.
#include <gtest/gtest.h>

#include <cmath>

#include "bondorder/spin_pairing.hpp"
#include "converted_fixture.hpp"
#include "test_support.hpp"

using namespace qorix;
using namespace qorix::bondorder;
namespace qt = qorix::testing;

namespace {

double s2_of_converted_fixture() {
  const qt::Calculation calc = qt::read_calculation();
  const auto n = static_cast<std::size_t>(calc.nbf);
  Matrix overlap(n, n);
  alpha_beta_overlap(calc.coefficients[0], calc.overlap, calc.coefficients[1], overlap);
  // One element against the plain double sum.
  double t = 0.0;
  for (std::size_t mu = 1; mu <= n; ++mu)
    for (std::size_t nu = 1; nu <= n; ++nu)
      t += calc.coefficients[0](mu, 3) * calc.overlap(mu, nu) * calc.coefficients[1](nu, 5);
  EXPECT_NEAR(overlap(3, 5), t, 1e-12);
  return expected_s2(calc.electrons[0], calc.electrons[1], overlap);
}

}  // namespace

TEST(SpinPairing, S2OfTheUnrestrictedFixturesAsThePackagesPrintedIt) {
  struct Case {
    const char* fixture;
    int package;
    double printed, precision;  // "S**2 before annihilation" / "S-SQUARED"
  } cases[] = {{"gaussian/g09-dvb_un_sp.log", 18, 0.7778, 0.5e-4},
               {"gamess/gamess2017-dvb_un_sp.out", 17, 0.778, 0.5e-3}};
  // Beside the half unit of the printed value, the MO coefficients reach the converter with
  // five decimals, which leaves their overlaps off by up to about 2e-5 each; summed over the
  // occupied pairs that moves <S**2> by up to 1e-4.
  constexpr double kCoefficientRounding = 1e-4;
  for (const Case& c : cases) {
    qt::TempDir dir;
    QORIX_CONVERT_FIXTURE(c.fixture, c.package);
    EXPECT_NEAR(s2_of_converted_fixture(), c.printed, c.precision + kCoefficientRounding)
        << c.fixture;
  }
}

TEST(SpinPairing, S2LimitsAndReportLine) {
  struct Case {
    int na, nb;
    double expected;
  } cases[] = {{3, 3, 0.0}, {4, 3, 0.75}, {2, 0, 2.0}, {0, 0, 0.0}};
  for (const Case& c : cases) {
    // Fully paired sets: the identity as the overlap matrix.
    const Matrix overlap = Matrix::identity(5);
    EXPECT_NEAR(expected_s2(c.na, c.nb, overlap), c.expected, 1e-15) << c.na << " " << c.nb;
  }
  qt::TempDir dir;
  {
    TextWriter report("report.txt");
    EXPECT_NO_THROW(EXPECTS2(report, 4, 3, Matrix::identity(5)));
  }
  EXPECT_EQ(qt::read_file("report.txt"), " The <S**2> value is   0.75000\n");
}

TEST(SpinPairing, CorrespondingOrbitalOverlaps) {
  qt::TempDir dir;
  // A rotation by 60 degrees between alpha MOs 1 and 2, beta MO 3 missing (NMO < NBF).
  Matrix overlap(3, 3);
  overlap(1, 1) = overlap(2, 2) = 0.5;
  overlap(1, 2) = -(overlap(2, 1) = std::sqrt(3.0) / 2.0);
  {
    TextWriter report("report.txt"), console("console.txt");
    NEWPAIRED(report, console, overlap);
  }
  EXPECT_EQ(qt::read_file("console.txt"), "\n Processing the S(AB) matrix...\n");
  const std::string report = qt::read_file("report.txt");
  EXPECT_EQ(report.substr(0, 51), "\n  The overlap matrix for corresponding orbitals:\n\n");
  double w[3];
  ASSERT_EQ(std::sscanf(report.c_str() + 51, " 1 %lf 2 %lf 3 %lf", &w[0], &w[1], &w[2]), 3);
  int ones = 0, zeros = 0;
  for (double x : w) {
    ones += std::fabs(x - 1.0) < 1e-14;
    zeros += std::fabs(x) < 1e-14;
  }
  EXPECT_EQ(ones, 2);
  EXPECT_EQ(zeros, 1);
  EXPECT_EQ(overlap(2, 1), std::sqrt(3.0) / 2.0);  // left as it was
}

TEST(SpinPairing, MatchingReportOfOccupiedAndAllOrbitals) {
  // Alpha MO 1 matches beta MO 1 with a negative overlap; alpha 2 misses at 0.69 among the
  // occupied MOs and meets beta 3 at 0.71 among all; alpha 3 meets two beta MOs, one at 0.70.
  Matrix overlap(3, 3);
  overlap(1, 1) = -0.95;
  overlap(1, 2) = 0.1;
  overlap(2, 1) = 0.69;
  overlap(2, 3) = 0.71;
  overlap(3, 2) = 0.70;
  overlap(3, 3) = -0.72;
  const std::string head =
      "\n"
      "   2 alpha- and    1 beta-spin electrons.\n"
      " The <S**2> value is   0.37140\n"  // 0.75 + 1 - 0.95^2 - 0.69^2
      "\n"
      " ============= Matching Alpha- and Beta-Spin Molecular Orbitals =============\n"
      " Alpha MO     Closely matching beta-spin MO (overlap integral between the two)\n";
  const std::string matrix_head =
      "\n"
      " ============= The OVERLAP MATRIX <alpha-spin MO|beta-spin MO> ==============\n";
  const std::string columns =
      " BETA                       ALPHA-SPIN MOLECULAR ORBITALS\n"
      " ORB.  ----------------------------------------------------------------------\n";
  struct Case {
    int mode;
    std::string expected;
  } cases[] = {
      {2, head +
              "    1 Occ.     1 Occ.  (0.95) \n"
              "    2 Occ.    No close match found (overlap < 0.7)\n" +
              matrix_head + " for alpha (    1 to     2) and beta (    1 to     1) MOs\n" + columns +
              "\n            1        2\n    1 -0.95000  0.69000\n\n"},
      {3, head +
              "    1 Occ.     1 Occ.  (0.95) \n"
              "    2 Occ.     3       (0.71) \n"
              "    3          2       (0.70)    3       (0.72) \n" +
              matrix_head + " for alpha (    1 to     3) and beta (    1 to     3) MOs\n" + columns},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    {
      TextWriter report("report.txt");
      PROJECT(report, c.mode, 3, {2, 1}, overlap);
    }
    const std::string report = qt::read_file("report.txt");
    EXPECT_TRUE(report.starts_with(c.expected)) << report;
    if (c.mode == 2) {
      EXPECT_EQ(report, c.expected);
    }
  }
}

TEST(SpinPairing, MasterModeAddsCorrespondingOrbitalsAndTSquared) {
  qt::TempDir dir;
  QORIX_CONVERT_FIXTURE("gaussian/g09-dvb_un_sp.log", 18);
  qt::write_file("qorixpar.txt", "ZQ-MASTER\nPROJECTION=FULL\n");
  qt::run_qorix_l();
  ASSERT_FALSE(std::filesystem::exists("jobstat.txt")) << qt::read_file("console.txt");
  const auto lines = qt::read_lines("Qorix-atom.txt");
  auto find = [&](const std::string& text) {
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), text) - lines.begin());
  };
  // The singular values of the overlap matrix of two orthonormal sets lie in [0, 1].
  std::size_t k = find("  The overlap matrix for corresponding orbitals:");
  ASSERT_LT(k + 61, lines.size());
  for (std::size_t i = 1; i <= 60; ++i) {
    const auto values = qt::numbers_of(lines[k + 1 + i]);
    ASSERT_EQ(values.size(), 2u) << lines[k + 1 + i];
    EXPECT_EQ(values[0], static_cast<double>(i));
    EXPECT_GE(values[1], 0.0);
    EXPECT_LE(values[1], 1.0 + 1e-4);
  }
  // T**2: one free-format line per basis function, numbered in order.
  k = find("  EIGENVALUES T**2(r)");
  ASSERT_LT(k + 61, lines.size());
  for (std::size_t i = 1; i <= 60; ++i) {
    const auto values = qt::numbers_of(lines[k + i]);
    ASSERT_EQ(values.size(), 2u) << lines[k + i];
    EXPECT_EQ(values[0], static_cast<double>(i));
  }
  EXPECT_EQ(lines[k + 61], "");
  EXPECT_NE(qt::read_file("console.txt").find(" Processing the S(AB) matrix..."), std::string::npos);
}
