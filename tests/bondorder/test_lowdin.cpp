// The Lowdin analysis: populations and Wiberg sums of converted outputs against S^(1/2) formed
// here by a Newton-Schulz iteration with plain loops, the linear-dependence warnings, and the
// status texts of a run that skips the analysis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bondorder/inputs.hpp"
#include "bondorder/lowdin.hpp"
#include "conversion/converter_test_support.hpp"
#include "plain_products.hpp"
#include "qorix_l_test_support.hpp"
#include "test_support.hpp"

namespace qt = qorix::testing;
namespace fs = std::filesystem;
using namespace qorix;
using namespace qorix::bondorder;

namespace {

// S^(1/2) by the coupled Newton-Schulz iteration on S / c (its eigenvalues in (0, 1]).
Matrix newton_schulz_root(const Matrix& s) {
  const std::size_t n = s.rows();
  // c is the Frobenius norm of S, which is never below its largest eigenvalue, so dividing by it
  // brings the eigenvalues of a positive definite S into (0, 1], where the iteration converges.
  // For a 4 x 4 unit matrix c is 2 and each scaled eigenvalue is 0.5.
  double c = 0.0;
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t i = 1; i <= n; ++i) c += s(i, j) * s(i, j);
  c = std::sqrt(c);
  Matrix y = s, z = Matrix::identity(n);
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t i = 1; i <= n; ++i) y(i, j) /= c;
  // Y tends to the root of S / c and Z to the inverse of that root. For one eigenvalue 0.25 the
  // pair starts at y = 0.25, z = 1; t = (3 - 0.25) / 2 = 1.375 gives y = 0.34375, z = 1.375, on
  // the way to 0.5 and 2. Once Z * Y is the unit matrix, T is too and further passes change
  // nothing, so a fixed count serves without a convergence test.
  for (int iteration = 0; iteration < 100; ++iteration) {
    // T must be formed from the old Y and Z before either is updated, because both updates use the
    // same T.
    Matrix t = qt::plain_product(z, y);
    for (std::size_t j = 1; j <= n; ++j)
      for (std::size_t i = 1; i <= n; ++i) t(i, j) = ((i == j ? 3.0 : 0.0) - t(i, j)) / 2.0;
    y = qt::plain_product(y, t);
    z = qt::plain_product(t, z);
  }
  // Undoes the scaling: the root of S is sqrt(c) times the root of S / c.
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t i = 1; i <= n; ++i) y(i, j) *= std::sqrt(c);
  return y;
}

struct LowdinRun {
  // SONEHALF takes this by reference and may change it; 1 means the analysis is on, -1 that a
  // linear-dependent basis switched it off.
  int option = 1;
  LowdinScratch scratch;
  FragmentResults results;
};

// SONEHALF and the Lowdin step of every density spin, in this process, with report.txt and
// console.txt in the working directory.
LowdinRun run_lowdin(const qt::Calculation& calc, const Fragments& fragments, int density_spins) {
  LowdinRun run;
  Header header;
  header.nbf = calc.nbf;
  header.nmo = calc.nmo;
  header.nel = {calc.electrons[0], calc.electrons[1]};
  Matrix occupation;
  build_occupation(header, occupation);
  run.results.nbf = static_cast<std::size_t>(calc.nbf);
  // The population table has to be sized before lowdin_step runs; the tests read its result back
  // as population(mu, s, 2).
  run.results.populations.assign(run.results.nbf * 4, 0.0);
  TextWriter report("report.txt"), console("console.txt");
  // This call comes first because lowdin_step works from the scratch data it prepares, and because
  // it decides whether option is still 1. If not, the loop below does no step and bond_sums gets
  // no entries from it.
  SONEHALF(run.option, false, false, calc.overlap, run.scratch, report, console);
  for (int s = 1; s <= density_spins && run.option == 1; ++s)
    lowdin_step(s, calc.coefficients[s - 1], occupation, fragments, false, run.scratch, run.results, report);
  return run;
}

Fragments atoms_of(int nbf) {
  Fragments fragments;
  fragments.mode = kModeAtoms;
  // read_owners also sets fragments.count, so this line has to stand before the symbols are sized.
  // Owners count from 1, as the tests use them directly as Matrix indices.
  fragments.owner = qt::read_owners(nbf, fragments.count);
  fragments.symbols.assign(static_cast<std::size_t>(fragments.count), "  ");
  return fragments;
}

TEST(Lowdin, PopulationsAndWibergSumsOfConvertedOutputsAgainstAnIndependentRoot) {
  const std::pair<const char*, int> fixtures[] = {
      {"gaussian/g03-BH3CO-sp.log", 18},
      {"gaussian/g09-dvb_un_sp.log", 18},
  };
  for (const auto& [fixture, package] : fixtures) {
    qt::TempDir dir;
    QORIX_CONVERT_FIXTURE(fixture, package);
    const auto calc = qt::read_calculation();
    const Fragments fragments = atoms_of(calc.nbf);
    // In a closed shell both spins have the same density, so one pass covers them.
    const int spins = qt::closed_shell(calc) ? 1 : 2;
    const LowdinRun run = run_lowdin(calc, fragments, spins);
    ASSERT_EQ(run.option, 1) << fixture;
    ASSERT_EQ(run.scratch.bond_sums.size(), static_cast<std::size_t>(spins));

    const Matrix root = newton_schulz_root(calc.overlap);
    const auto n = static_cast<std::size_t>(calc.nbf);
    for (int s = 1; s <= spins; ++s) {
      // Y = S^(1/2) * P * S^(1/2). Its diagonal holds the Lowdin populations, and its trace equals
      // that of P * S, the electron count of the spin.
      const Matrix y = qt::plain_product(root, qt::plain_product(qt::plain_density(calc, s), root));
      double sum = 0.0;
      for (std::size_t mu = 1; mu <= n; ++mu) {
        EXPECT_NEAR(run.results.population(mu, s, 2), y(mu, mu), 1e-8) << fixture;
        sum += run.results.population(mu, s, 2);
      }
      // The Lowdin populations of a spin add up to its electron count.
      EXPECT_NEAR(sum, calc.electrons[s - 1], 1e-4) << fixture;
      // Each pair of basis functions adds y(i, j) * y(j, i) to the element of their two owners, so
      // the diagonal collects the pairs within one atom.
      Matrix expected(static_cast<std::size_t>(fragments.count), static_cast<std::size_t>(fragments.count));
      for (std::size_t j = 1; j <= n; ++j)
        for (std::size_t i = 1; i <= n; ++i)
          expected(static_cast<std::size_t>(fragments.owner_of(i)), static_cast<std::size_t>(fragments.owner_of(j))) +=
              y(i, j) * y(j, i);
      const Matrix& sums = run.scratch.bond_sums[static_cast<std::size_t>(s - 1)];
      for (std::size_t a = 1; a <= expected.rows(); ++a)
        for (std::size_t c = 1; c <= expected.cols(); ++c) EXPECT_NEAR(sums(a, c), expected(a, c), 1e-8);
    }

    // Y_s in Qorix.alpha (and Qorix.beta) is printed symmetric: element (c, r) equals (r, c).
    for (int s = 1; s <= spins; ++s) {
      const auto lines = qt::read_lines(s == 1 ? "Qorix.alpha" : "Qorix.beta");
      ASSERT_GT(lines.size(), 4u);
      EXPECT_EQ(lines[0], " S^a * P * S^(1-a)");
      EXPECT_EQ(lines[2], s == 1 ? " ALPHA ORBITALS" : " BETA ORBITALS");
      Matrix printed(n, n);
      std::vector<std::size_t> columns;
      // Starts after the title, the blank line and the spin heading; what follows is blocks of a
      // column-number line, rows and a blank line.
      for (std::size_t k = 3; k < lines.size(); ++k) {
        const auto values = qt::numbers_of(lines[k]);
        // Skipping blank lines first also keeps the unsigned size() - 4 below from wrapping round
        // on a short line.
        if (values.empty()) continue;
        // A row is one character longer than the column line of its block. With eight columns the
        // lengths are 76 and 77: 72 divides by 9, 73 leaves 1.
        if ((lines[k].size() - 4) % 9 == 0) {  // a block's column numbers: 4 blanks, then I9 each
          columns.clear();
          for (double v : values) columns.push_back(static_cast<std::size_t>(v));
          continue;
        }
        const auto row = static_cast<std::size_t>(values[0]);
        // values[0] is the row number, so value m belongs to column entry m - 1.
        for (std::size_t m = 1; m < values.size(); ++m) printed(columns[m - 1], row) = values[m];
      }
      // Exact comparison is right here, since both numbers were read from text with the same fixed
      // decimals.
      for (std::size_t j = 1; j <= n; ++j)
        for (std::size_t i = 1; i < j; ++i) ASSERT_EQ(printed(i, j), printed(j, i)) << i << " " << j;
    }
    EXPECT_FALSE(fs::exists("Qorix-L.s"));
    EXPECT_FALSE(fs::exists("Qorix-L.low"));
  }
}

TEST(Lowdin, BondOrdersOfAClosedShellRunMatchTheIndependentSums) {
  qt::TempDir dir;
  QORIX_CONVERT_FIXTURE("gaussian/g03-BH3CO-sp.log", 18);
  qt::run_qorix_l();
  const auto calc = qt::read_calculation();
  const Fragments fragments = atoms_of(calc.nbf);
  const Matrix root = newton_schulz_root(calc.overlap);
  // The factor 2.0 turns the alpha density into the total density of the closed shell.
  const Matrix y = qt::plain_product(root, qt::plain_product(qt::plain_density(calc, 1, 2.0), root));
  const auto n = static_cast<std::size_t>(calc.nbf);
  const auto count = static_cast<std::size_t>(fragments.count);
  Matrix wiberg(count, count);  // the Wiberg index of the total density in the Lowdin basis
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t i = 1; i <= n; ++i)
      wiberg(static_cast<std::size_t>(fragments.owner_of(i)), static_cast<std::size_t>(fragments.owner_of(j))) +=
          y(i, j) * y(j, i);
  const auto lines = qt::read_lines("Qorix-atom.txt");
  const std::size_t title = qt::find_line(lines, " WIBERG BOND ORDERS BETWEEN FRAGMENTS IN THE LOWDIN BASIS");
  // Makes sure that the last row, at index title + 1 + count, exists before the loop reads it.
  ASSERT_LT(title + 2 + count, lines.size() + 1);
  // Only the lower triangle without the diagonal is printed, so the first row is that of fragment
  // 2, three lines below the title.
  for (std::size_t row = 2; row <= count; ++row) {
    const std::string& line = lines[title + 1 + row];  // after the header and rule lines
    ASSERT_EQ(std::stoul(line.substr(0, 4)), row) << line;
    for (std::size_t col = 1; col < row; ++col) {
      // Six characters of row label come first, then seven per value: columns 1 and 2 start at 6
      // and 13.
      const double shown = std::stod(line.substr(6 + 7 * (col - 1), 7));
      // Half a unit of the third printed decimal, plus a little for the arithmetic.
      EXPECT_NEAR(shown, wiberg(col, row), 0.0005 + 1e-9) << row << " " << col;
    }
  }
  EXPECT_FALSE(fs::exists("Qorix-L.s"));
  EXPECT_FALSE(fs::exists("Qorix-L.low"));
}

TEST(Lowdin, DuplicatedBasisFunctionSwitchesTheAnalysisOff) {
  qt::TempDir dir;
  QORIX_CONVERT_FIXTURE("gaussian/g03-BH3CO-sp.log", 18);
  const auto calc = qt::read_calculation();
  // The twins are basis-function numbers counted from 1, so the calculation must have at least 40
  // functions.
  for (std::size_t twin : {1u, 6u, 21u, 40u}) {
    for (bool eigenvectors : {false, true}) {  // the LAPACK solver and the Jacobi solver
      // The overlap matrix of the basis with basis function `twin` added again at its end.
      const std::size_t n = static_cast<std::size_t>(calc.nbf) + 1;
      // Index n stands for the twin, so the last row and column of s repeat those of the twin.
      // That makes s singular, with one eigenvalue zero up to rounding.
      auto source = [&](std::size_t i) { return i == n ? twin : i; };
      Matrix s(n, n);
      for (std::size_t j = 1; j <= n; ++j)
        for (std::size_t i = 1; i <= n; ++i) s(i, j) = calc.overlap(source(i), source(j));
      int option = 1;
      LowdinScratch scratch;
      {
        TextWriter report("report.txt"), console("console.txt");
        SONEHALF(option, false, eigenvectors, s, scratch, report, console);
      }
      EXPECT_EQ(option, -1) << twin << " " << eigenvectors;
      // The root must not have been formed once the analysis is off.
      EXPECT_EQ(scratch.overlap_half.rows(), 0u);
      const auto report = qt::read_lines("report.txt");
      ASSERT_GE(report.size(), 6u);
      // The comparison stops right after the equals sign because the eigenvalue that follows is
      // rounding noise and differs between solvers and twins.
      EXPECT_EQ(report[0].substr(0, 45), " WARNING! Linear dependent basis set, eig(S)=");
      // Counted from the end, so the check does not depend on how many lines precede the closing
      // paragraph.
      const std::vector<std::string> tail(report.end() - 5, report.end());
      const std::vector<std::string> paragraph = {
          "", " The Lowdin analysis and printing of the overlap matrix",
          " eigenvectors will not be done. It is recommended to", " re-run this calculation with another basis set.", ""};
      EXPECT_EQ(tail, paragraph);
      const std::string rule = " " + std::string(44, '-');
      const std::vector<std::string> console = {"", " Processing the overlap matrix...", rule,
                                                "  WARNING! The basis set is linear-dependent!", rule};
      EXPECT_EQ(qt::read_lines("console.txt"), console);
    }
  }
}

TEST(Lowdin, OnlyEigenvaluesWithinRoundingOfZeroMarkDependence) {
  struct Case {
    double eigenvalue;
    bool dependent;
  };
  // For the arguments 52 and 3.5 the table puts the cutoff between 3e-16 and 1e-12; a slightly
  // negative eigenvalue, as rounding can produce, counts as dependent too.
  const Case cases[] = {{0.0, true}, {-1e-17, true}, {3e-16, true}, {1e-12, false}, {0.003, false}};
  for (const Case& c : cases) EXPECT_EQ(dependent_eigenvalue(c.eigenvalue, 52, 3.5), c.dependent) << c.eigenvalue;

  // A 3 x 3 overlap matrix with the eigenvalue 1.0E-12: the analysis stays on.
  qt::TempDir dir;
  const double r = 1 / std::sqrt(2.0);
  const double lambda[] = {1e-12, 1.0, 1.999999999999};
  Matrix v(3, 3);
  // The columns of v are orthonormal eigenvectors, so S = V * diag(lambda) * V^T. Its diagonal is
  // 1, as in a normalised basis, and s(1, 2) = (1.999999999999 - 1e-12) / 2 = 0.999999999999.
  v(1, 1) = r, v(2, 1) = -r, v(3, 2) = 1.0, v(1, 3) = r, v(2, 3) = r;
  Matrix s(3, 3);
  for (std::size_t i = 1; i <= 3; ++i)
    for (std::size_t j = 1; j <= 3; ++j)
      for (std::size_t k = 1; k <= 3; ++k) s(i, j) += v(i, k) * lambda[k - 1] * v(j, k);
  int option = 1;
  LowdinScratch scratch;
  {
    TextWriter report("report.txt"), console("console.txt");
    SONEHALF(option, false, false, s, scratch, report, console);
  }
  EXPECT_EQ(option, 1);
  const auto report = qt::read_lines("report.txt");
  ASSERT_GE(report.size(), 5u);
  EXPECT_EQ(report[1], " The lowest eigenvalues of the overlap matrix:");
  EXPECT_NEAR(std::stod(report[3]), 1e-12, 1e-14);  // the rounding of forming S
}

// A hand-made calculation of nbf basis functions in two atoms, orthonormal (S = 1 in overlap
// mode 1), every MO a basis function, one electron pair.
void write_orthonormal(int nbf, const std::string& parameters) {
  std::string c = "%chk=x.chk\nlarge\n#p\nx.log\n6.52\n   1   1  17\n";
  char line[64];
  std::snprintf(line, sizeof line, "%6d%6d%6d%6d%6d%6d%6d\n", nbf, nbf, 1, 0, 1, 0, 0);
  c += line;
  // The MO runs in the outer loop and the basis function in the inner one, one coefficient per
  // line, which gives a unit matrix.
  for (int k = 1; k <= nbf; ++k)
    for (int i = 1; i <= nbf; ++i) c += i == k ? " 1.0\n" : " 0.0\n";
  qt::write_file("INPUT.c", c);
  std::string o;
  // Only the nbf * (nbf - 1) / 2 off-diagonal elements of one triangle are written: 125250 lines
  // for 501 functions.
  for (long k = 0; k < static_cast<long>(nbf) * (nbf - 1) / 2; ++k) o += " 0.0\n";
  qt::write_file("INPUT.o", o);
  std::string ind = "   2\n", ab;
  for (int i = 1; i <= nbf; ++i) {
    // Integer division splits the basis: with 501 functions, 1 to 250 belong to atom 1 and 251 to
    // 501 to atom 2.
    std::snprintf(line, sizeof line, "%8d%8d\n", i, i <= nbf / 2 ? 1 : 2);
    ind += line;
    ab += " H\n";
  }
  qt::write_file("INPUT.ind", ind);
  qt::write_file("INPUT.ab", ab);
  qt::write_file("qorixpar.txt", parameters);
}

TEST(Lowdin, LargeBasisRunsTheAnalysisOnlyOnRequest) {
  struct Case {
    int nbf;
    std::string parameters;
    bool analysed;
  };
  // The cases sit on both sides of the size limit: 500 functions are analysed by default, 501 only
  // with LOWDIN=ALWAYS.
  const Case cases[] = {
      {501, "MULTI-CENTER=OFF\n", false},
      {501, "LOWDIN=ALWAYS\n", true},
      {500, "MULTI-CENTER=OFF\n", true},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    write_orthonormal(c.nbf, c.parameters);
    qt::run_qorix_l();
    const std::string report = qt::read_file("Qorix-atom.txt");
    // Without a report the checks below would say little, so the test stops here and shows the
    // console text.
    ASSERT_FALSE(report.empty()) << qt::read_file("console.txt");
    const bool skipped =
        qt::has_line(report, " By request, the calculation of Lowdin bond orders and populations is skipped.") &&
        qt::has_line(report, " To request the LPA calculation, use the LOWDIN=ALWAYS keyword in qorixpar.txt");
    EXPECT_EQ(skipped, !c.analysed) << c.nbf << " " << c.parameters;
    EXPECT_EQ(qt::has_line(report, " WIBERG BOND ORDERS BETWEEN FRAGMENTS IN THE LOWDIN BASIS"), c.analysed);
    EXPECT_EQ(fs::exists("Qorix.alpha"), c.analysed);
    // One electron pair is a closed shell, so no beta file appears even when the analysis runs.
    EXPECT_FALSE(fs::exists("Qorix.beta"));
    EXPECT_FALSE(fs::exists("Qorix-L.s"));
    EXPECT_FALSE(fs::exists("Qorix-L.low"));
  }
}

}  // namespace
