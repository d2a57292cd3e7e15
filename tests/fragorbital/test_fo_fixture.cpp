// Qorix-FO on a real molecule and its two fragments (BH3CO = BH3 + CO), converted by the driver:
// the checks pass, the FO basis reproduces the MOs, and the hand-over to Qorix-S is complete.
#include <gtest/gtest.h>

#include <cmath>

#include "fo_run_support.hpp"
#include "fragorbital/fo_transformation.hpp"
#include "fragorbital/headers.hpp"
#include "fragorbital/orbital_input.hpp"
#include "fragorbital/overlap.hpp"

using namespace qorix;
using namespace qorix::fragorbital;
namespace qt = qorix::testing;

namespace {

bool contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// The calculation table as the headers give it, read by the program's own header step.
CalculationTable bh3co_table(Options& options) {
  CalculationTable table;
  table.nf = 2;
  table.calc.assign(3, Calculation{});
  TextWriter quiet("header-console.txt");
  read_headers(table, options, quiet);
  return table;
}

}  // namespace

TEST(FoFixture, Bh3coRunsEveryCheckAndHandsItsFragmentsToQorixS) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  qt::TempDir dir;
  const std::string console = qt::run_driver_on_bh3co();
  for (const char* line : {" Number of basis functions      - [OK]",
                           " Number of alpha-spin electrons - [OK]",
                           " Number of beta-spin  electrons - [OK]",
                           " Total charge                   - [OK]",
                           " The (molecule = sum of fragments) test - [OK]",
                           " LCAO-MO basis:  verifying the wave function - [OK]",
                           " FRAGMENTS:      verifying the wave function - [OK]",
                           " LCFO-MO basis:  verifying the wave function - [OK]"})
    EXPECT_TRUE(contains(console, line)) << line;
  EXPECT_TRUE(contains(qt::read_file("Qorix-FO.txt"),
                       " The (molecule = the sum of fragments) test:     0.00000  [OK]"));
  // Package 18 with an overlap matrix and two fragments: the CDA flag is 1.
  EXPECT_EQ(qt::status_line(), "   0   1   2  18   1");
  EXPECT_EQ(qt::read_file("INPUT.s03"),
            "CDA fragment    1\n    0   21   21\nCDA fragment    2\n    0   30   30\n");
  std::string map = "   0\n";
  for (int i = 1; i <= 51; ++i) {
    char row[32];
    std::snprintf(row, sizeof row, "%8d%8d\n", i, i <= 21 ? 1 : 2);
    map += row;
  }
  EXPECT_EQ(qt::read_file("INPUT.ind"), map);
  EXPECT_TRUE(std::filesystem::exists("Qorix-MPA-fr2.txt")) << "Qorix-S ran on the fragments";
  EXPECT_FALSE(std::filesystem::exists("Qorix-CDA-temp1.txt"));
  EXPECT_FALSE(std::filesystem::exists("Qorix-CDA-temp2.txt"));
  EXPECT_FALSE(std::filesystem::exists("Qorix-CDA-temp3.txt"));
}

TEST(FoFixture, LcfoMatrixReproducesTheMosAndIsOrthonormalInTheFoBasis) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  qt::TempDir dir;
  qt::run_driver_on_bh3co();
  Options options;
  const CalculationTable table = bh3co_table(options);
  const int n = table.molecule().basis_count;
  ASSERT_EQ(n, 51);
  ASSERT_EQ(options.overlap_mode(), 1);
  SpinMatrices m;
  READS(options.overlap_mode(), n, m.overlap);
  READC(n, n, table.molecule().spin_sets, 1, m.mo);
  READFRAGMENTS(1, table, m.fo);
  const Matrix c = m.mo, f = m.fo, s = m.overlap;
  TextWriter report("report.txt");
  const Matrix overlap_fo = overlap_times_fo(table, s, f);
  m.fo_overlap = fo_overlap_matrix(table, options, f, overlap_fo);
  m.lcfo = lcfo_matrix(table, options, f, c, report);
  const Matrix& l = m.lcfo;
  // Plain sums, no library products: F L = C, and L^T (F^T S F) L = 1.
  double worst_c = 0.0;
  for (int mu = 1; mu <= n; ++mu)
    for (int i = 1; i <= n; ++i) {
      double sum = 0.0;
      for (int a = 1; a <= n; ++a) sum += f(mu, a) * l(a, i);
      worst_c = std::max(worst_c, std::fabs(sum - c(mu, i)));
    }
  EXPECT_LT(worst_c, 1e-6);
  Matrix sfo(n, n);
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= n; ++b) {
      double sum = 0.0;
      for (int mu = 1; mu <= n; ++mu)
        for (int nu = 1; nu <= n; ++nu) sum += f(mu, a) * s(mu, nu) * f(nu, b);
      sfo(a, b) = sum;
      EXPECT_NEAR(m.fo_overlap(a, b), sum, 1e-9);
    }
  // L^T (F^T S F) L against C^T S C, both summed here: the printed coefficients hold five
  // decimals, so the MOs themselves are orthonormal only to about 1e-4.
  double worst_norm = 0.0;
  std::vector<double> norm(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double in_fo = 0.0, in_ao = 0.0;
      for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b) {
          in_fo += l(a, i) * sfo(a, b) * l(b, j);
          in_ao += c(a, i) * s(a, b) * c(b, j);
        }
      worst_norm = std::max(worst_norm, std::fabs(in_fo - in_ao));
      EXPECT_NEAR(in_fo, i == j ? 1.0 : 0.0, 1e-4);
      if (i == j) norm[static_cast<std::size_t>(i)] = in_fo;
    }
  EXPECT_LT(worst_norm, 1e-6);

  Outputs out;
  out.console = TextWriter("check-console.txt");
  out.scratch.open_all();
  Matrix fo_overlap_lcfo = fo_overlap_times_lcfo(table, options, f, overlap_times_mo(s, c), l);
  check_lcfo(1, l, fo_overlap_lcfo, options, out);
  m.composition = fo_compositions(options, l, m.fo_overlap, std::move(fo_overlap_lcfo));
  for (int i = 1; i <= n; ++i) {
    double total = 0.0;
    for (int a = 1; a <= n; ++a) total += m.composition(a, i);
    // The own term of an FO counts L(a,i)^2 without its overlap diagonal, which the printed
    // fragment coefficients leave a little off 1.
    double expected = norm[static_cast<std::size_t>(i)];
    for (int a = 1; a <= n; ++a) expected -= l(a, i) * l(a, i) * (sfo(a, a) - 1.0);
    EXPECT_NEAR(total, 100.0 * expected, 1e-8) << "MO " << i;
    EXPECT_NEAR(total, 100.0, 0.05) << "MO " << i;
  }
  // One share written out: FO a's gross population in MO 1.
  double share = 0.0;
  for (int b = 1; b <= n; ++b) share += l(1, 1) * l(b, 1) * sfo(1, b);
  EXPECT_NEAR(m.composition(1, 1), 100.0 * share, 1e-8);
}

TEST(FoFixture, SwappedFragmentsFailTheMappingCheck) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  qt::TempDir dir;
  qt::run_driver_on_bh3co();
  for (const char* base : {"INPUT.c", "INPUT.e", "INPUT.o", "INPUT.g"}) {
    const std::string one = std::string(base) + "1", two = std::string(base) + "2";
    std::filesystem::rename(one, "swap");
    std::filesystem::rename(two, one);
    std::filesystem::rename("swap", two);
  }
  const std::string console = qt::run_fo();
  EXPECT_TRUE(contains(console, " Error FO- 12")) << console;
  EXPECT_TRUE(contains(console, "The (Molecule = a sum of Fragments) mapping check - [FAILED]"));
  EXPECT_TRUE(contains(console, " Fragment    1,  deviation="));
  EXPECT_EQ(qt::status_line(), "  12   1   1   0   0");
  const std::string report = qt::read_file("Qorix-FO.txt");
  EXPECT_TRUE(contains(report, "  [FAILED]\n Fragment    1,  deviation="));
  EXPECT_TRUE(contains(report, "  Make sure that in your calculations:\n"));
  EXPECT_TRUE(contains(report, "     in the whole molecule.\n"));
}

TEST(FoFixture, StatusRecordKeepsAnErrorThatQorixSReported) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  qt::TempDir dir;
  qt::run_driver_on_bh3co();
  qt::write_stand_in("Qorix-S", "printf '   7   0   0   0   0\\n' > jobstat.txt");
  qt::run_fo();
  EXPECT_EQ(qt::status_line(), "   7   0   0   0   0");
  qt::write_stand_in("Qorix-S", "printf '   0   0   0  18   1\\n' > jobstat.txt");
  qt::run_fo();
  EXPECT_EQ(qt::status_line(), "   0   1   2  18   1");
}

// A fragment file cut short is refused at its header, before the matrices are sized by it.
TEST(FoFixture, ShortFragmentFileStopsWithErrorNineAtItsHeader) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  qt::TempDir dir;
  qt::run_driver_on_bh3co();
  const auto lines = qt::read_lines("INPUT.c2");
  std::string cut;
  for (std::size_t i = 0; i < 100; ++i) cut += lines[i] + "\n";
  qt::write_file("INPUT.c2", cut);
  const std::string console = qt::run_fo();
  EXPECT_TRUE(contains(console, " The file INPUT.c2 is short: its ")) << console;
  EXPECT_FALSE(contains(console, "Number of basis functions      - [OK]")) << console;
  EXPECT_TRUE(contains(console, " Error FO-  9"));
  EXPECT_EQ(qt::status_line(), "   9   1   1   0   0");
}
