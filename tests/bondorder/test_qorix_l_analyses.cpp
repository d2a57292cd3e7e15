// The closing analyses of Qorix-L run end to end on converted fixtures: the frontier-orbital
// tables and the symmetry contributions against plain sums written out here, the alpha/beta
// projection and the guess job of a run that ends early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "common/fortran_format.hpp"
#include "converted_fixture.hpp"
#include "test_support.hpp"

namespace qt = qorix::testing;
namespace fs = std::filesystem;
using qorix::Matrix;

namespace {

// Atom numbers in owner start at 1 while the vector itself is indexed from 0, so basis function i
// belongs to atom owner[i - 1].
struct Atoms {
  int count = 0;
  std::vector<int> owner;  // per basis function
};

// Skips the first line of INPUT.ind and takes the second number of each further line as the atom
// of one basis function. The count is the highest atom number met, so the lines need not be
// grouped by atom.
Atoms read_atoms() {
  Atoms atoms;
  const auto lines = qt::read_lines("INPUT.ind");
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const auto values = qt::numbers_of(lines[k]);
    atoms.owner.push_back(static_cast<int>(values.at(1)));
    atoms.count = std::max(atoms.count, atoms.owner.back());
  }
  return atoms;
}

// Density of the given MOs of one spin, each with one electron.
Matrix density_of(const Matrix& c, const std::vector<std::size_t>& mos) {
  // Column k of c holds MO k, with rows and columns counted from 1. The occupation is one
  // electron, so a closed shell needs this density once per spin.
  const std::size_t n = c.rows();
  Matrix p(n, n);
  for (std::size_t k : mos)
    for (std::size_t j = 1; j <= n; ++j)
      for (std::size_t i = 1; i <= n; ++i) p(i, j) += c(i, k) * c(j, k);
  return p;
}

// 2 sum over i of A and j of B of (PS)(i,j) (PS)(j,i), as plain loops.
Matrix mayer_component(const Matrix& p, const Matrix& s, const Atoms& atoms) {
  // Forms PS first, then adds each product to the block of the two owning atoms. The result is
  // symmetric because swapping i and j gives the same product, so (b, a) and (a, b) can be read
  // interchangeably. The factor 2 makes the alpha and beta components add up to the full Mayer
  // bond order.
  const std::size_t n = p.rows();
  Matrix ps(n, n);
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t k = 1; k <= n; ++k)
      for (std::size_t i = 1; i <= n; ++i) ps(i, j) += p(i, k) * s(k, j);
  const auto count = static_cast<std::size_t>(atoms.count);
  Matrix b(count, count);
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= n; ++j)
      b(static_cast<std::size_t>(atoms.owner[i - 1]), static_cast<std::size_t>(atoms.owner[j - 1])) +=
          2.0 * ps(i, j) * ps(j, i);
  return b;
}

// Both ends are included: range(1, 3) gives 1, 2, 3, and range(1, 0) gives an empty list.
std::vector<std::size_t> range(std::size_t first, std::size_t last) {
  std::vector<std::size_t> mos;
  for (std::size_t k = first; k <= last; ++k) mos.push_back(k);
  return mos;
}

// The whole line must match, trailing blanks included. A missing line gives lines.size(), which
// callers must rule out before they index.
std::size_t find_line(const std::vector<std::string>& lines, const std::string& text) {
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k] == text) return k;
  return lines.size();
}

// Columns count from 0 here. Leading blanks are skipped by stod, but an entirely blank field
// throws.
double field(const std::string& line, std::size_t first, std::size_t width) {
  return std::stod(line.substr(first, width));
}

}  // namespace

// Rebuilds the tables from the MO coefficients: one electron is added to or taken from one
// orbital, the others stay as they are, and the bond orders are recomputed from the changed
// density. Both the printed values and the choice of printed pairs are checked.
TEST(QorixLAnalyses, FrontierTablesEqualTheRecomputedChangedDensities) {
  struct Case {
    const char* fixture;
    int package;
  } cases[] = {{"gaussian/g09-dvb_sp.out", 18}, {"gaussian/g09-dvb_un_sp.log", 18}};
  for (const Case& fixture : cases) {
    qt::TempDir dir;
    QORIX_CONVERT_FIXTURE(fixture.fixture, fixture.package);
    qt::write_file("qorixpar.txt", "MO-ANALYSIS\n");
    qt::run_qorix_l();
    ASSERT_FALSE(fs::exists("jobstat.txt")) << qt::read_file("console.txt");
    const qt::Calculation calc = qt::read_calculation();
    const Atoms atoms = read_atoms();
    const auto lines = qt::read_lines("Qorix-atom.txt");
    // One spin is enough only if the orbitals are shared and the electron counts agree; otherwise
    // beta tables are expected as well.
    const int spins = calc.spin_sets == 1 && calc.electrons[0] == calc.electrons[1] ? 1 : 2;
    Matrix ground[2];
    for (int s = 0; s < 2; ++s) {
      // For a closed shell the alpha component is used for both spins, so ground[0] + ground[1] is
      // still the full bond order.
      const int from = s < spins ? s : 0;
      ground[s] = mayer_component(
          density_of(calc.coefficients[from], range(1, static_cast<std::size_t>(calc.electrons[from]))),
          calc.overlap, atoms);
    }
    EXPECT_NE(qt::read_file("console.txt").find(spins == 1 ? " 0% ............ 100%"
                                                           : " 0% ............ 50% ............ 100%"),
              std::string::npos);
    for (int s = 1; s <= spins; ++s) {
      const Matrix& c = calc.coefficients[s - 1];
      const auto occupied = static_cast<std::size_t>(calc.electrons[s - 1]);
      const std::string spin_name = s == 1 ? "alpha" : "beta";
      for (const bool lumo : {true, false}) {
        const std::string heading =
            lumo ? " Mayer bond orders B(AB) after addition of an electron to " + spin_name + "-spin LUMOs"
                 : " Mayer bond orders B(AB) after electron removal from " + spin_name + "-spin HOMOs";
        std::size_t k = find_line(lines, heading);
        ASSERT_LT(k, lines.size()) << heading;
        // Steps over the heading and the one line below it to the first row.
        k += 2;
        // The changed spin component of each of the six orbitals, rebuilt from the density.
        std::vector<Matrix> changed;
        for (std::size_t orbital = 1; orbital <= 6; ++orbital) {
          // With 35 occupied MOs, orbital 1 to 6 adds MO 36 to 41 for the LUMOs. For the HOMOs it
          // erases index 34 down to 29, which are MOs 35 down to 30 because the list starts at MO
          // 1.
          std::vector<std::size_t> mos = range(1, occupied);
          if (lumo)
            mos.push_back(occupied + orbital);
          else
            mos.erase(mos.begin() + static_cast<long>(occupied - orbital));
          changed.push_back(mayer_component(density_of(c, mos), calc.overlap, atoms));
        }
        // The opposite spin keeps its ground-state density, so its component is added unchanged to
        // every changed one.
        const Matrix& other = ground[s == 1 ? 1 : 0];
        int rows = 0, expected_rows = 0;
        for (int a = 1; a < atoms.count; ++a)
          for (int b = a + 1; b <= atoms.count; ++b) {
            // A pair is expected if its ground-state bond order or one of the six changed ones
            // exceeds 0.1. The small margin keeps rounding from deciding a pair that sits on the
            // cutoff.
            bool shown = ground[0](b, a) + ground[1](b, a) > 0.1 + 1e-6;
            for (const Matrix& x : changed) shown = shown || x(b, a) + other(b, a) > 0.1 + 1e-6;
            expected_rows += shown;
          }
        // Rows hold the first center's number in columns 1-5; the table ends at the next heading.
        for (; k < lines.size() && lines[k].size() >= 20 && std::isdigit(lines[k][4]); ++k, ++rows) {
          const std::string& row = lines[k];
          const auto a = static_cast<std::size_t>(field(row, 0, 5));
          const auto b = static_cast<std::size_t>(field(row, 7, 5));
          // The tolerance is just over half a unit in the second decimal.
          EXPECT_NEAR(field(row, 14, 6), ground[0](b, a) + ground[1](b, a), 0.0051) << row;
          for (std::size_t orbital = 0; orbital < 6; ++orbital)
            EXPECT_NEAR(field(row, 20 + 8 * orbital, 6), changed[orbital](b, a) + other(b, a), 0.0051)
                << heading << "\n" << row;
        }
        // Guards against a loop that stops at its first line and so compares nothing.
        EXPECT_GT(rows, 10) << heading;
        EXPECT_EQ(rows, expected_rows) << heading;
      }
    }
  }
}

// Bond orders are quadratic in the density, so the shares of the symmetry types need not add up to
// the bond order of a single pair. The test checks the printed size of that remainder as well as
// the shares themselves.
TEST(QorixLAnalyses, SymmetryContributionsAndWhatTheyLeave) {
  qt::TempDir dir;
  QORIX_CONVERT_FIXTURE("gaussian/g09-dvb_sp.out", 18);
  qt::write_file("qorixpar.txt", "ZQ-MASTER\n");
  qt::run_qorix_l();
  ASSERT_FALSE(fs::exists("jobstat.txt")) << qt::read_file("console.txt");
  const qt::Calculation calc = qt::read_calculation();
  const Atoms atoms = read_atoms();
  // Occupied MOs by label, in the order the labels first appear among all MOs.
  std::vector<std::string> labels;
  std::vector<std::vector<std::size_t>> members;
  const auto g = qt::read_lines("INPUT.g");
  // Runs over all MOs, virtual ones too, because they help fix the order of the columns. A label
  // found only among virtual MOs would keep an empty member list and thus a zero share.
  for (std::size_t mo = 1; mo <= static_cast<std::size_t>(calc.nmo); ++mo) {
    const std::string label = g[mo - 1].substr(11, 3);
    auto it = std::find(labels.begin(), labels.end(), label);
    if (it == labels.end()) {
      labels.push_back(label);
      members.emplace_back();
      // push_back may move the vector's storage, so the iterator is taken anew before it serves as
      // an index.
      it = labels.end() - 1;
    }
    if (mo <= static_cast<std::size_t>(calc.electrons[0]))
      members[static_cast<std::size_t>(it - labels.begin())].push_back(mo);
  }
  ASSERT_EQ(labels.size(), 4u);  // AG, BU, AU and BG of the C2h molecule
  std::vector<Matrix> shares;
  for (const auto& mos : members) shares.push_back(mayer_component(density_of(calc.coefficients[0], mos), calc.overlap, atoms));
  const Matrix total = mayer_component(density_of(calc.coefficients[0], range(1, static_cast<std::size_t>(calc.electrons[0]))), calc.overlap, atoms);

  // The types add up over the whole molecule: the sum of the spin component over all center
  // pairs is Tr(P S P S), and the cross terms of MOs of different types cancel in it.
  double whole = 0.0, by_types = 0.0, remainder = 0.0;
  for (int a = 1; a <= atoms.count; ++a)
    for (int b = 1; b <= atoms.count; ++b) {
      double sum = 0.0;
      for (const Matrix& share : shares) sum += share(b, a);
      whole += total(b, a);
      by_types += sum;
      // The remainder counts each pair of different atoms once, while the two sums above also need
      // the diagonal and both orders of a pair for the cross terms to cancel.
      if (a < b) remainder += std::fabs(total(b, a) - sum);
    }
  EXPECT_NEAR(by_types, whole, 1e-3);
  const std::string console = qt::read_file("console.txt");
  const std::size_t at = console.find(" |B-Bsum|= ");
  ASSERT_NE(at, std::string::npos) << console;
  // The number starts 11 characters on, right behind the searched text, and stod stops at the
  // first character that does not belong to it.
  EXPECT_NEAR(std::stod(console.substr(at + 11)), remainder, 1e-8 * remainder);
  EXPECT_NE(console.find(" ALPHA-SPIN ORBITALS,   4 symmetry types:"), std::string::npos);

  // Master mode lists every pair with a share above 0.01, the shares in the order of the labels.
  const auto lines = qt::read_lines("Qorix-atom.txt");
  // Labels are three characters wide, padding included, and three blanks follow each, which gives
  // the six columns per type that the rows use.
  std::size_t k = find_line(lines, " - FR1 - FR2 - " + labels[0] + "   " + labels[1] + "   " +
                                       labels[2] + "   " + labels[3] + "   ");
  ASSERT_LT(k, lines.size());
  int rows = 0, expected_rows = 0;
  for (int a = 1; a < atoms.count; ++a)
    for (int b = a + 1; b <= atoms.count; ++b) {
      bool shown = false;
      // Shares can be negative, so their size is what counts.
      for (const Matrix& share : shares) shown = shown || std::fabs(share(b, a)) > 0.01 + 1e-6;
      expected_rows += shown;
    }
  // A row has 13 columns for the pair and 6 per type, 37 for four types; the first line of another
  // length ends the table.
  for (++k; k < lines.size() && lines[k].size() == 13 + 6 * labels.size(); ++k, ++rows) {
    const auto a = static_cast<std::size_t>(field(lines[k], 0, 4));
    const auto b = static_cast<std::size_t>(field(lines[k], 6, 5));
    for (std::size_t t = 0; t < labels.size(); ++t)
      EXPECT_NEAR(field(lines[k], 13 + 6 * t, 6), shares[t](b, a), 0.0051) << lines[k];
  }
  EXPECT_GT(rows, 20);
  EXPECT_EQ(rows, expected_rows);
}

// Checks the report at fixed distances from the line with the electron counts, so an added or
// dropped line in that section makes it fail.
TEST(QorixLAnalyses, ProjectionOfAnUnrestrictedFixture) {
  qt::TempDir dir;
  QORIX_CONVERT_FIXTURE("gaussian/g09-dvb_un_sp.log", 18);
  qt::write_file("qorixpar.txt", "PROJECTION=OCCUPIED\n");
  qt::run_qorix_l();
  ASSERT_FALSE(fs::exists("jobstat.txt")) << qt::read_file("console.txt");
  const auto lines = qt::read_lines("Qorix-atom.txt");
  std::size_t k = find_line(lines, "  35 alpha- and   34 beta-spin electrons.");
  ASSERT_LT(k + 40, lines.size());
  ASSERT_EQ(lines[k + 1].substr(0, 21), " The <S**2> value is ");
  // One unpaired electron would give exactly 0.75 for a pure doublet; the excess is the spin
  // contamination of the unrestricted wave function.
  EXPECT_NEAR(std::stod(lines[k + 1].substr(21)), 0.7778, 1.5e-4);  // Gaussian's own value
  EXPECT_EQ(lines[k + 4], " Alpha MO     Closely matching beta-spin MO (overlap integral between the two)");
  for (int alpha = 1; alpha <= 35; ++alpha)
    EXPECT_EQ(lines[k + 4 + static_cast<std::size_t>(alpha)].substr(0, 11), qorix::fmt::I(alpha, 5) + " Occ. ");
  EXPECT_EQ(lines[k + 42], " for alpha (    1 to    35) and beta (    1 to    34) MOs");
  const std::string console = qt::read_file("console.txt");
  EXPECT_NE(console.find("  Projecting the alpha-spin MOs on the beta-spin MOs..."), std::string::npos);
  EXPECT_EQ(console.find("Processing the S(AB) matrix..."), std::string::npos);  // master mode only
}

// The guess file has to be written before the fragment map is needed: without the map the run
// leaves no bond-order report, yet the guess file is there and no jobstat.txt appears.
TEST(QorixLAnalyses, GuessJobOfARunThatEndsWithoutAFragmentMap) {
  qt::TempDir dir;
  QORIX_CONVERT_FIXTURE("gaussian/g09-dvb_sp.out", 18);
  // Must follow the conversion, which supplies the INPUT files, and precede the run.
  fs::remove("INPUT.ind");
  qt::write_file("qorixpar.txt", "GUESS=CARDS\n");
  qt::run_qorix_l();
  ASSERT_FALSE(fs::exists("jobstat.txt")) << qt::read_file("console.txt");
  EXPECT_TRUE(fs::exists("Qorix-guess-cards.gjf"));
  EXPECT_FALSE(fs::exists("Qorix-atom.txt"));
  const std::string console = qt::read_file("console.txt");
  EXPECT_NE(console.find(" write the wave function guess file (GUESS=CARDS) - [ON]"), std::string::npos);
  EXPECT_NE(console.find(" The wave function guess from the calculation     -> Qorix-guess-cards.gjf"),
            std::string::npos);
}
