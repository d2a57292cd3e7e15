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
