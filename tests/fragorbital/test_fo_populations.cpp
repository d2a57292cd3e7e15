// Populations and bond orders in the AO and FO bases: the matrix forms against the plain sums,
// the population check and the report tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "common/error.hpp"
#include "fo_test_support.hpp"
#include "fragorbital/fo_populations.hpp"

using namespace qorix;
using namespace qorix::fragorbital;
namespace qt = qorix::testing;

namespace {

// Four occupied MOs stand against five positive entries in sigma, so choosing columns by count or
// by sign gives different sums and a mix-up of the two rules shows. C is not orthonormal over S,
// so the populations need not add up to an electron count; the tests rest on algebraic equality
// with the plain sums.
struct RandomCase {
  std::vector<int> sigma;  // fragment 1: 4 FOs (2 occupied), fragment 2: 5 FOs (3 occupied)
  Matrix c{9, 9}, s{9, 9}, f{9, 9};
  int n = 9, occupied = 4;

  RandomCase() {
    // The fixed seed repeats the same draws from run to run; reordering the loops below would
    // change which draw lands in which element.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    sigma = {1, 1, -1, -1, 2, 2, 2, -2, -2};
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) c(i, j) = value(random);
    // S has to be symmetric: with S*C in hand, (P*S)(i,j) is the sum over k of c(i,k)*sc(j,k) only
    // if s(l,j) equals s(j,l). Diagonal elements take no draw, and the others stay within 0.2 of
    // zero.
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= j; ++i) s(i, j) = s(j, i) = i == j ? 1.0 : 0.2 * value(random);
    // Block-diagonal FO matrix: each fragment's FOs in its own basis functions.
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i)
        if (std::abs(sigma[i - 1]) == std::abs(sigma[j - 1])) f(i, j) = value(random);
  }
  // Serves for basis functions as well as FOs, since both run fragment by fragment with equal
  // counts. j is 1-based: fragment(3) reads sigma[2] = -1 and gives 1.
  int fragment(int j) const { return std::abs(sigma[j - 1]); }
};

// Gross population of basis function j from the orbitals k that `take` accepts.
template <class Take>
double plain_gross(const Matrix& c, const Matrix& s, int n, int j, Take take) {
  // For one k the inner loop adds c(j,k) times element (j,k) of S*C. Working from s directly keeps
  // the expected value independent of the gemm products handed to the tested routines.
  double sum = 0.0;
  for (int k = 1; k <= n; ++k)
    if (take(k))
      for (int l = 1; l <= n; ++l) sum += c(j, k) * c(l, k) * s(j, l);
  return sum;
}

}  // namespace

TEST(FoPopulations, MatrixFormsEqualThePlainSums) {
  const RandomCase r;
  Matrix sc(r.n, r.n), sf(r.n, r.n);
  gemm(r.s, Op::kNone, r.c, Op::kNone, sc);
  gemm(r.s, Op::kNone, r.f, Op::kNone, sf);
  std::vector<double> molecule(r.n, 0.5), fragments(r.n, 0.0), by_fragment(2, 1.0);
  AOPOP(1, r.occupied, r.c, sc, r.sigma, molecule);
  // Mode 2 goes by the sign of sigma: columns 1, 2, 5, 6 and 7 all count, although the occupied
  // argument is 4. Mode 1 above takes the first four columns.
  AOPOP(2, r.occupied, r.f, sf, r.sigma, fragments);
  FRAGMENTPOP(r.occupied, r.sigma, r.c, sc, by_fragment);
  // Starts at 1.0 like by_fragment, because FRAGMENTPOP also adds to what its argument already
  // holds.
  std::vector<double> expected_fragment(2, 1.0);
  for (int j = 1; j <= r.n; ++j) {
    const double mo = plain_gross(r.c, r.s, r.n, j, [&](int k) { return k <= r.occupied; });
    EXPECT_NEAR(molecule[j - 1], 0.5 + mo, 1e-12) << j;  // added, not overwritten
    EXPECT_NEAR(fragments[j - 1], plain_gross(r.f, r.s, r.n, j, [&](int k) { return r.sigma[k - 1] > 0; }),
                1e-12)
        << j;
    expected_fragment[r.fragment(j) - 1] += mo;
  }
  EXPECT_NEAR(by_fragment[0], expected_fragment[0], 1e-12);
  EXPECT_NEAR(by_fragment[1], expected_fragment[1], 1e-12);

  // Passed without a size, so DENSIT has to shape it to n by n before the elements are read. The
  // expected P has no factor of 2: each occupied column counts once.
  Matrix density;
  DENSIT(r.occupied, r.c, density);
  // P*S is accumulated in place with +=, which relies on a new Matrix holding zeros.
  Matrix ps(r.n, r.n);
  for (int i = 1; i <= r.n; ++i) {
    for (int j = 1; j <= r.n; ++j) {
      double p = 0.0;
      for (int k = 1; k <= r.occupied; ++k) p += r.c(i, k) * r.c(j, k);
      EXPECT_NEAR(density(i, j), p, 1e-12);
      for (int l = 1; l <= r.n; ++l) {
        double pil = 0.0;
        for (int k = 1; k <= r.occupied; ++k) pil += r.c(i, k) * r.c(l, k);
        ps(i, j) += pil * r.s(l, j);
      }
    }
  }
  const Matrix bonds = bond_order_contributions(2, r.sigma, r.occupied, r.c, sc);
  // Size 3 lets the 1-based fragment numbers index directly; row and column 0 stay unused.
  double plain[3][3] = {};
  // Entry (a,b) gathers 2*(PS)(i,j)*(PS)(j,i) with j in a and i in b. Exchanging i and j leaves
  // the product unchanged, which is why (1,2) must equal (2,1) below.
  for (int i = 1; i <= r.n; ++i)
    for (int j = 1; j <= r.n; ++j) plain[r.fragment(j)][r.fragment(i)] += 2.0 * ps(i, j) * ps(j, i);
  for (int a = 1; a <= 2; ++a)
    for (int b = 1; b <= 2; ++b) EXPECT_NEAR(bonds(a, b), plain[a][b], 1e-12) << a << b;
  EXPECT_NEAR(bonds(1, 2), bonds(2, 1), 1e-12);
}

namespace {

// Only fragment 1 varies. Fragment 2 has equal AO and FO values in both spins, so it can never
// cause a warning.
PopulationTables tables_with(double alpha_ao, double alpha_fo, double beta_ao, double beta_fo) {
  PopulationTables t(2, 2, 2);
  t.fragment(1, 1, PopulationTables::kAoBasis) = alpha_ao;
  t.fragment(1, 1, PopulationTables::kFoBasis) = alpha_fo;
  t.fragment(1, 2, PopulationTables::kAoBasis) = beta_ao;
  t.fragment(1, 2, PopulationTables::kFoBasis) = beta_fo;
  t.fragment(2, 1, PopulationTables::kAoBasis) = t.fragment(2, 1, PopulationTables::kFoBasis) = 4.0;
  t.fragment(2, 2, PopulationTables::kAoBasis) = t.fragment(2, 2, PopulationTables::kFoBasis) = 3.5;
  return t;
}

}  // namespace

TEST(FoPopulations, FragmentTableAndCheck) {
  qt::TempDir dir;
  // Total and spin columns are formed within one basis: for fragment 1 in the FO basis, 5.1 + 4.0
  // = 9.1 and 5.1 - 4.0 = 1.1.
  const PopulationTables t = tables_with(5.0, 5.1, 4.0, 4.0);
  EXPECT_EQ(qt::written_text([&](TextWriter& out) { write_fragment_populations(out, t); }),
            "\n"
            " FRAGMENT POPULATIONS in the whole molecule calculated in the AO & FO basis sets\n"
            " ---------------------------------------------------------------------------\n"
            "        ALPHA ORBITALS     BETA ORBITALS        TOTAL       ALPHA-BETA(SPIN)\n"
            " Fragm  - AO ---- FO -   -- AO ---- FO -   -- AO ---- FO -   -- AO ---- FO -\n"
            "  1:    5.000    5.100    4.000    4.000    9.000    9.100    1.000    1.100\n"
            "  2:    4.000    4.000    3.500    3.500    7.500    7.500    0.500    0.500\n");

  struct Case {
    PopulationTables tables;
    bool fails;
    std::string warnings;
  };
  const std::string warning = " Warning! Check the populations for Fragment 1\n";
  // The AO and FO values are compared spin by spin, with one warning for each spin that is off.
  // The last case differs by 0.2 in both, so the check has to finish both spins before it throws.
  const std::vector<Case> cases = {
      {tables_with(5.0, 5.1, 4.0, 4.0), false, ""},             // exactly 0.1 passes
      {tables_with(5.0, 5.1000001, 4.0, 4.0), true, warning},   // just above fails
      {tables_with(5.0, 5.0, 4.0, 3.8), true, warning},         // the beta spin counts too
      {tables_with(5.0, 5.2, 4.0, 3.8), true, warning + warning},
  };
  for (const Case& c : cases) {
    // Stays 0 when nothing is thrown, so a single comparison covers passing and failing cases.
    int code = 0;
    {
      // The inner scope closes both writers before the files are read back; text still buffered
      // would otherwise be missed.
      TextWriter report("report.txt"), console("console.txt");
      try {
        check_fragment_populations(report, console, c.tables);
      } catch (const QorixError& e) {
        code = e.code();
      }
    }
    EXPECT_EQ(code, c.fails ? 20 : 0);
    EXPECT_EQ(qt::read_file("report.txt"), c.warnings);
    // The verdict must reach the console in failing cases too, so it has to be written before the
    // exception leaves the check.
    const std::string console = qt::read_file("console.txt");
    EXPECT_NE(console.find(" Verifying the fragment populations... " +
                           std::string(c.fails ? "[FAILED]" : "[OK]") + "\n"),
              std::string::npos)
        << console;
  }
}

TEST(FoPopulations, AoTableMarksAndSums) {
  qt::TempDir dir;
  const std::vector<int> fragment_of = {1, 1, 2};
  const std::vector<std::string> labels = {"1S(B1)", "2S(B1)", "1S(C5)"};
  // Changes of 0.005, 0.05 and -0.5 in the molecule relative to the fragments.
  const double fragment_pop[] = {1.0, 0.5, 0.9}, molecule_pop[] = {1.005, 0.55, 0.4};
  // Three orbitals, two fragments, one spin set. The arrays returned by ao() are indexed from 0,
  // unlike the spin number passed to it.
  PopulationTables closed(3, 2, 1);
  for (int j = 0; j < 3; ++j) {
    closed.ao(1, PopulationTables::kIsolatedFragments)[j] = fragment_pop[j];
    closed.ao(1, PopulationTables::kMolecule)[j] = molecule_pop[j];
  }
  const std::string head =
      "\n"
      " Mulliken populations of atomic orbitals in the isolated fragments,\n"
      " in the whole molecule, and their difference (molecule pop. minus fragment pop.)\n"
      " Notation:  P = AO which is populated by more than 0.1 e- in the molecule\n"
      "            D = AO which is de-populated by more than 0.1 e- in the molecule\n"
      "                relative to the fragments\n"
      " -------------------------------------------------------------------------------\n";
  // A change of 0.005 gets no mark, 0.05 a small p, and -0.5, beyond the 0.1 of the notation, a
  // capital D. The last row sums the columns: 1.955 - 2.400 = -0.445.
  EXPECT_EQ(qt::written_text([&](TextWriter& out) { write_ao_populations(out, closed, labels, fragment_of); }),
            head +
                "                       Alpha-spin AO Population\n"
                "  Atomic Orbital  Frg. Fragment Molecule (M-FR)\n"
                " ---------------- ---- -------------------------\n"
                "    1 1S(B1)         1   1.000   1.005   0.005  \n"
                "    2 2S(B1)         1   0.500   0.550   0.050 p\n"
                "    3 1S(C5)         2   0.900   0.400  -0.500 D\n"
                " Sum of the above:       2.400   1.955  -0.445\n");

  // Beta holds the alpha columns swapped, so its differences change sign: row 3 reads -0.500 D for
  // alpha and 0.500 P for beta, and the sums are -0.445 and 0.445.
  PopulationTables open(3, 2, 2);
  for (int j = 0; j < 3; ++j) {
    open.ao(1, PopulationTables::kIsolatedFragments)[j] = fragment_pop[j];
    open.ao(1, PopulationTables::kMolecule)[j] = molecule_pop[j];
    open.ao(2, PopulationTables::kIsolatedFragments)[j] = molecule_pop[j];
    open.ao(2, PopulationTables::kMolecule)[j] = fragment_pop[j];
  }
  const std::string text =
      qt::written_text([&](TextWriter& out) { write_ao_populations(out, open, labels, fragment_of); });
  EXPECT_NE(text.find("                       Alpha-spin AO Population   Beta-spin AO Population\n"
                      "  Atomic Orbital  Frg. Fragment Molecule (M-FR)   Fragment Molecule (M-FR)\n"
                      " ---------------- ---- -------------------------  ------------------------\n"),
            std::string::npos);
  EXPECT_NE(text.find("    3 1S(C5)         2   0.900   0.400  -0.500 D   0.400   0.900   0.500 P\n"),
            std::string::npos);
  EXPECT_NE(text.find(" Sum of the above:       2.400   1.955  -0.445     1.955   2.400   0.445\n"),
            std::string::npos);
}

TEST(FoPopulations, AoLabelsOnlyForPackagesThatWriteThem) {
  qt::TempDir dir;
  // The empty record is skipped, and a label ends at the first blank after it, so the x is
  // dropped; labels are padded to 12 characters. Packages 17 and 14 get blanks although the file
  // is there.
  qt::write_file("INPUT.ao", " 1S(B1)      \n\n 2PX(H2) x\n");
  struct Case {
    int package;
    std::vector<std::string> labels;
  };
  const std::string blank(12, ' ');
  for (const Case& c : std::vector<Case>{{17, {blank, blank}}, {14, {blank, blank}},
                                         {18, {"1S(B1)      ", "2PX(H2)     "}}}) {
    std::vector<std::string> labels;
    EXPECT_EQ(qt::written_text([&](TextWriter& console) { labels = read_ao_labels(c.package, 2, console); }),
              "");
    EXPECT_EQ(labels, c.labels) << c.package;
  }
  // With the file gone, a package that would read it gets a console message and blank labels, and
  // the run goes on.
  std::remove("INPUT.ao");
  std::vector<std::string> labels;
  EXPECT_EQ(qt::written_text([&](TextWriter& console) { labels = read_ao_labels(6, 2, console); }),
            "\n  The file qorix.ao is not found.\n"
            "  No atomic orbital labels will be used in the Qorix-CDA output file.\n");
  EXPECT_EQ(labels, (std::vector<std::string>{blank, blank}));

  // One label for two orbitals is an error, unlike a missing file: code 9 with the file name, not
  // a blank second label.
  qt::write_file("INPUT.ao", " 1S(B1)\n");
  try {
    TextWriter console("console.txt");
    read_ao_labels(18, 2, console);
    ADD_FAILURE() << "a short INPUT.ao was accepted";
  } catch (const QorixError& e) {
    EXPECT_EQ(e.code(), 9);
    EXPECT_EQ(e.file(), "INPUT.ao");
  }
}
