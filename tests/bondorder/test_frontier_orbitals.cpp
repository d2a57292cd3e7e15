// Frontier-orbital tables and the changed (P*S) product.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "bondorder/frontier_orbitals.hpp"
#include "bondorder/run_state.hpp"
#include "converted_fixture.hpp"
#include "test_support.hpp"

using namespace qorix;
using namespace qorix::bondorder;
namespace qt = qorix::testing;

namespace {

std::string boxprint(FrontierSide side, int spin, const Matrix& alpha, const Matrix& beta,
                     const std::vector<Matrix>& changed) {
  qt::TempDir dir;
  {
    TextWriter report("report.txt");
    BOXPRINT(report, side, spin, static_cast<int>(changed.size()), 3, {"C ", "O", "  "}, alpha,
             beta, changed);
  }
  return qt::read_file("report.txt");
}

Matrix symmetric3(double ab, double ac, double bc) {
  Matrix m(3, 3);
  m(1, 2) = m(2, 1) = ab;
  m(1, 3) = m(3, 1) = ac;
  m(2, 3) = m(3, 2) = bc;
  return m;
}

}  // namespace

TEST(Boxprint, RowsMarksAndThresholds) {
  // Ground state per spin: pair (1,2) 0.5 + 0.5, pair (1,3) 0.025 + 0.025, pair (2,3) nothing.
  const Matrix alpha = symmetric3(0.5, 0.025, 0.0), beta = symmetric3(0.5, 0.025, 0.0);
  struct Case {
    FrontierSide side;
    int spin;
    std::vector<Matrix> changed;  // alpha components after the change
    std::string expected;
  } cases[] = {
      // A rise of 0.3 on the LUMO side is bonding; a fall of 0.3 antibonding; 0.1 unmarked.
      {FrontierSide::kLumo, 1,
       {symmetric3(0.8, 0.025, 0.0), symmetric3(0.2, 0.025, 0.0), symmetric3(0.6, 0.025, 0.0)},
       "    1C     2O   1.00  1.30 B  0.70 A  1.10  \n"},
      // The same moves removing an electron mean the opposite; a pair below 0.1 gets a row
      // once a changed value passes 0.1.
      {FrontierSide::kHomo, 1,
       {symmetric3(0.8, 0.085, 0.0), symmetric3(0.2, 0.025, 0.0)},
       "    1C     2O   1.00  1.30 A  0.70 B\n"
       "    1C     3    0.05  0.11    0.05  \n"},
      // The beta spin changed: the alpha ground-state component is the unchanged one.
      {FrontierSide::kLumo, 2, {symmetric3(0.39, 0.025, 0.0)},
       "    1C     2O   1.00  0.89 A\n"},
      // No orbital columns at all: rows of the ground state only.
      {FrontierSide::kLumo, 1, {}, "    1C     2O   1.00\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(boxprint(c.side, c.spin, alpha, beta, c.changed), c.expected);
}

TEST(FrontierOrbitals, ChangedProductEqualsTheRecomputedDensityTimesOverlap) {
  qt::TempDir dir;
  QORIX_CONVERT_FIXTURE("gaussian/g09-dvb_sp.out", 18);
  const qt::Calculation calc = qt::read_calculation();
  const auto n = static_cast<std::size_t>(calc.nbf);
  const Matrix& c = calc.coefficients[0];
  const Matrix& s = calc.overlap;
  // The ground-state density of one spin and its (P*S) product, as plain sums.
  Matrix p(n, n), ps(n, n);
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= n; ++j)
      for (std::size_t k = 1; k <= static_cast<std::size_t>(calc.electrons[0]); ++k)
        p(i, j) += c(i, k) * c(j, k);
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= n; ++j)
      for (std::size_t k = 1; k <= n; ++k) ps(i, j) += p(i, k) * s(k, j);
  struct Case {
    int mo;
    double sign;
  } cases[] = {{calc.electrons[0], -1.0}, {calc.electrons[0] - 3, -1.0},
               {calc.electrons[0] + 1, 1.0}, {calc.electrons[0] + 4, 1.0}};
  for (const Case& k : cases) {
    std::vector<double> mo(n), smo(n, 0.0);
    for (std::size_t i = 1; i <= n; ++i) mo[i - 1] = c(i, static_cast<std::size_t>(k.mo));
    for (std::size_t i = 1; i <= n; ++i)
      for (std::size_t j = 1; j <= n; ++j) smo[i - 1] += s(i, j) * mo[j - 1];
    Matrix changed(n, n);
    changed_ps_product(ps, 1.0, mo, smo, k.sign, changed);
    // The changed density built anew and multiplied by S.
    double worst = 0.0;
    for (std::size_t i = 1; i <= n; ++i)
      for (std::size_t j = 1; j <= n; ++j) {
        double expected = 0.0;
        for (std::size_t l = 1; l <= n; ++l)
          expected += (p(i, l) + k.sign * mo[i - 1] * mo[l - 1]) * s(l, j);
        worst = std::max(worst, std::fabs(changed(i, j) - expected));
      }
    EXPECT_LT(worst, 1e-12) << "MO " << k.mo;
  }
}

TEST(FrontierOrbitals, TablesOfFullAndEmptySpins) {
  // Two centers, one basis function each, overlap 0.5: the bonding MO (1, 1)/sqrt(3) and the
  // antibonding MO (1, -1). One set of orbitals serves both spins.
  struct Case {
    std::array<int, 2> electrons;
    std::vector<std::string> headings;  // in the order of the report
    std::string progress;
  } cases[] = {
      // Alpha has every MO occupied: a LUMO table without orbital columns.
      {{2, 1},
       {"alpha-spin LUMOs", "alpha-spin HOMOs", "beta-spin LUMOs", "beta-spin HOMOs"},
       " 0% .. 50% .. 100%\n"},
      // Beta has no electron: no HOMO table for it.
      {{1, 0}, {"alpha-spin LUMOs", "alpha-spin HOMOs", "beta-spin LUMOs"}, " 0% .. 50% .. 100%\n"},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    Header header;
    header.nbf = header.nmo = 2;
    header.nel = c.electrons;
    Fragments fragments;
    fragments.count = 2;
    fragments.owner = {1, 2};
    fragments.symbols = {"H", "H"};
    Orbitals orbitals;
    Matrix& mo = orbitals.coefficients[0];
    mo = Matrix(2, 2);
    mo(1, 1) = mo(2, 1) = 1.0 / std::sqrt(3.0);
    mo(1, 2) = 1.0;
    mo(2, 2) = -1.0;
    orbitals.overlap = Matrix::identity(2);
    orbitals.overlap(1, 2) = orbitals.overlap(2, 1) = 0.5;
    Densities densities;
    FragmentResults results;
    for (int s = 0; s < 2; ++s) {
      Matrix p(2, 2);
      for (int k = 1; k <= c.electrons[static_cast<std::size_t>(s)]; ++k)
        for (std::size_t i = 1; i <= 2; ++i)
          for (std::size_t j = 1; j <= 2; ++j) p(i, j) += mo(i, static_cast<std::size_t>(k)) * mo(j, static_cast<std::size_t>(k));
      Matrix& ps = densities.spin_ps[static_cast<std::size_t>(s)];
      ps = Matrix(2, 2);
      gemm(p, Op::kNone, orbitals.overlap, Op::kNone, ps);
      Matrix& mb = results.spin_components[static_cast<std::size_t>(s)];
      mb = Matrix(2, 2);
      mb(1, 2) = mb(2, 1) = 2.0 * ps(1, 2) * ps(2, 1);
    }
    {
      TextWriter report("report.txt"), console("console.txt");
      analyse_frontier_orbitals(header, fragments, orbitals, densities, results, report, console);
    }
    const std::string report = qt::read_file("report.txt");
    std::vector<std::string> headings;
    for (std::size_t at = report.find("-spin "); at != std::string::npos; at = report.find("-spin ", at + 1))
      headings.push_back(report.substr(report.rfind(' ', at) + 1, at - report.rfind(' ', at) + 10));
    EXPECT_EQ(headings, c.headings) << report;
    EXPECT_TRUE(qt::read_file("console.txt").ends_with(c.progress));
    if (c.electrons[0] == 2) {
      // The alpha LUMO table: the ground-state bond order only. Both alpha MOs occupied make
      // P S the unit matrix, no bond; the one beta electron of the bonding MO gives
      // 2 (PS)12 (PS)21 = 2 (1/2)^2 = 0.5.
      const std::size_t at = report.find("LUMO+5\n");
      EXPECT_EQ(report.substr(at + 7, 21), "    1H     2H   0.50\n");
    }
  }
}
