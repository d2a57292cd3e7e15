// Real Gaussian logs through Qorix-p11: every fixture converts, the files have the records the
// analysis programs count on, and the numbers pass two checks that owe nothing to our own
// output: each occupied MO is normalised in the printed overlap metric, and Mulliken gross
// populations built from the written files give back the charges Gaussian printed.
#include <cmath>
#include <map>
#include <sstream>

#include "converter_test_support.hpp"

namespace qorix::testing {
namespace {

// One row of expected output, checked against line basis_function (counted from 1) of qorix.ao,
// qorix.aa and qorix.ab. Trailing blanks in the strings count, because whole lines are compared.
struct Known {
  int basis_function;
  std::string ao_label;  // the 12-character record of qorix.ao
  // 0 for S, 1 for P and 2 for the pure D functions; the table expects -1 for Cartesian 4XX and
  // for F and G.
  int angular;
  std::string element;
};

struct FixtureCase {
  std::string path;
  int basis_count;
  int spin_sets;
  // Compared with the whole file, so the closing line end belongs to the string.
  std::string status;  // the whole jobstat.txt after the run
  std::vector<Known> known;
  // Labels are looked up at line MO of qorix.g, which puts them in the first spin set; an empty
  // list checks none.
  std::vector<std::pair<int, std::string>> symmetry;  // MO, label as in columns 12-14
};

const std::vector<FixtureCase>& fixture_cases() {
  static const std::vector<FixtureCase> cases = {
      {"gaussian/g03-BH3CO-sp.log", 51, 1, "   0   0   0  18   1\n",
       {{1, " 1S(B1)     ", 0, "B "}, {3, " 2PX(B1)    ", 1, "B "}, {10, " 4XX(B1)    ", -1, "B "},
        {16, " 1S(H2)     ", 0, "H "}},
       {{1, "na "}}},
      {"gaussian/g09-dvb_sp.out", 60, 1, "   0   0   0  18   1\n",
       {{1, " 1S(C1)     ", 0, "C "}, {5, " 2PZ(C1)    ", 1, "C "}},
       {{1, "BU "}, {2, "AG "}, {6, "AG "}}},
      {"gaussian/g09-dvb_un_sp.log", 60, 2, "   0   0   0  18   1\n",
       {{1, " 1S(C1)     ", 0, "C "}, {53, " 1S(H17)    ", 0, "H "}},
       {}},
      {"gaussian/g09-Mo4OCl4-sp.log", 43, 1, "   0   0   0  18   1\n",
       {{1, " 1S(Mo1)    ", 0, "Mo"}},
       {{1, "na "}}},
      {"gaussian/g09-C_bigbasis.out", 80, 1, "   0   0   0  18   1\n",
       {{22, "12D0(C1)    ", 2, "C "}, {23, "12D+1(C1)   ", 2, "C "}, {49, "17F 0(C1)   ", -1, "C "},
        {63, "19G 0(C1)   ", -1, "C "}},
       {{1, "A1G"}, {2, "na "}}},
      {"fo-bh3co/complex.log", 51, 1, "   0   0   0  18   1\n", {{21, " 2S(H4)     ", 0, "H "}}, {}},
      {"fo-bh3co/fragm1.log", 21, 1, "   0   0   0  18   1\n", {{1, " 1S(B1)     ", 0, "B "}}, {}},
      {"fo-bh3co/fragm2.log", 30, 1, "   0   0   0  18   1\n", {{1, " 1S(C1)     ", 0, "C "}}, {}},
  };
  return cases;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A decimal point or a letter rules a word out, which keeps rows of real-valued parameters from
// passing for center rows.
bool is_integer(const std::string& w) {
  return !w.empty() && w.find_first_not_of("-0123456789") == std::string::npos;
}

// What Gaussian itself printed: electron counts, the Mulliken charge table (atom symbols and
// charges) and the valence electrons of atoms under a core potential.
struct PrintedFacts {
  int alpha = 0, beta = 0;
  std::vector<std::string> symbols;
  std::vector<double> charges;
  std::map<int, int> valence_by_center;  // atoms under a core potential
};

// One pass over the log. The electron counts and the charge table are taken from their first
// printing only, since each is read just while its result is still unset.
PrintedFacts printed_facts(const std::filesystem::path& log) {
  PrintedFacts facts;
  const auto lines = read_lines(log);
  bool in_pseudo = false;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    // The table lists each center as "center, atomic number, valence electrons" and ends at
    // its closing rule of "=" signs.
    if (line.find("Pseudopotential Parameters") != std::string::npos) in_pseudo = true;
    // A rule of "=" signs met before the first center has been stored does not end the table, so
    // rules around its heading do no harm.
    if (in_pseudo && !facts.valence_by_center.empty() && line.find("=====") != std::string::npos)
      in_pseudo = false;
    if (in_pseudo) {
      auto w = words(line);
      // A row "1 42 14" stores 14 valence electrons for center 1. A center listed with fewer
      // numbers gets no entry, and the charge check then uses its full atomic number.
      if (w.size() == 3 && is_integer(w[0]) && is_integer(w[1]) && is_integer(w[2]))
        facts.valence_by_center[std::stoi(w[0])] = std::stoi(w[2]);
    }
    if (facts.alpha == 0 && line.find("alpha electrons") != std::string::npos) {
      auto w = words(line);
      facts.alpha = std::stoi(w[0]);
      facts.beta = std::stoi(w[3]);
    }
    // rfind with position 0 tests that the line starts with the text. Asking only for "charges"
    // further on accepts headings of different wording.
    if (facts.charges.empty() && line.rfind(" Mulliken", 0) == 0 &&
        line.find("charges") != std::string::npos) {
      // Rows start two lines below the heading, after the column numbers. The words are center,
      // symbol and charge; a further column, such as spin densities, is ignored.
      for (std::size_t r = k + 2; r < lines.size(); ++r) {
        if (lines[r].find("Sum of Mulliken") != std::string::npos) break;
        auto w = words(lines[r]);
        facts.symbols.push_back(w[1]);
        facts.charges.push_back(std::stod(w[2]));
      }
    }
  }
  return facts;
}

// Holds just the elements the fixtures need: at() throws for another symbol, so a new fixture may
// need a new entry here.
int atomic_number(const std::string& symbol) {
  static const std::map<std::string, int> z = {{"H", 1}, {"B", 5}, {"C", 6}, {"O", 8}, {"Cl", 17}, {"Mo", 42}};
  return z.at(symbol);
}

// The converter's files read back as plain numbers.
struct Written {
  int nbf = 0, nmo = 0, spin_sets = 0;
  std::vector<double> c;  // [spin][mo][bf]
  std::vector<double> s;  // full symmetric NBF x NBF, unit diagonal
  std::vector<int> atom;  // atom of each basis function
  // Spin, MO and function all count from 1. With 60 functions and 60 MOs, coef(2, 1, 1) is element
  // 3600, the first one after the alpha set.
  double coef(int spin, int mo, int bf) const { return c[((spin - 1) * nmo + (mo - 1)) * nbf + (bf - 1)]; }
  double overlap(int i, int j) const { return s[(i - 1) * nbf + (j - 1)]; }
};

// Takes the sizes from records 6 and 7 of qorix.c first, because the overlap matrix is allocated
// and its records are counted off with them.
Written read_written() {
  Written w;
  const auto c_lines = read_lines("qorix.c");
  auto header6 = words(c_lines.at(5));
  auto header7 = words(c_lines.at(6));
  w.spin_sets = std::stoi(header6.at(1));
  w.nbf = std::stoi(header7.at(0));
  w.nmo = std::stoi(header7.at(1));
  for (std::size_t k = 7; k < c_lines.size(); ++k) w.c.push_back(std::stod(c_lines[k]));
  const auto o_lines = read_lines("qorix.o");
  w.s.assign(static_cast<std::size_t>(w.nbf) * w.nbf, 0.0);
  // qorix.o holds only the strict upper triangle, row by row: for three functions S12, S13, S23.
  // Each value is mirrored below the diagonal, the ones are filled in here, and at() throws if the
  // file is too short.
  std::size_t next = 0;
  for (int i = 1; i <= w.nbf; ++i) {
    w.s[(i - 1) * w.nbf + (i - 1)] = 1.0;
    for (int j = i + 1; j <= w.nbf; ++j) {
      const double v = std::stod(o_lines.at(next++));
      w.s[(i - 1) * w.nbf + (j - 1)] = v;
      w.s[(j - 1) * w.nbf + (i - 1)] = v;
    }
  }
  const auto ind = read_lines("INPUT.ind");
  // The first record of INPUT.ind is no basis function; in the others the second word is the atom
  // number, from 1.
  for (std::size_t k = 1; k < ind.size(); ++k) w.atom.push_back(std::stoi(words(ind[k]).at(1)));
  return w;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FixtureCase.
void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.path; }

class GaussianFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(GaussianFixture, ConvertsWithTheRecordsAndLabelsTheAnalysesRead) {
  const FixtureCase& fc = GetParam();
  QORIX_REQUIRE_FIXTURE(fc.path);
  TempDir dir;
  std::filesystem::copy_file(fixtures() / fc.path, "INPUT.qor");
  // The blank in the name shows that the title record keeps the name whole.
  run_converter(18, "my run.log");
  EXPECT_EQ(read_file("jobstat.txt"), fc.status);

  // As many MOs as basis functions are expected; a fixture whose run dropped some would need a
  // count of its own.
  const int nbf = fc.basis_count, nmo = fc.basis_count, sets = fc.spin_sets;
  const auto c = read_lines("qorix.c");
  // Seven header records, then one coefficient to a record: 7 + 51 * 51 = 2608 for a set of 51
  // functions.
  ASSERT_EQ(c.size(), 7u + static_cast<std::size_t>(nbf) * nmo * sets);
  EXPECT_EQ(c[3], "my run.log");
  EXPECT_EQ(c[4], "6.52");
  EXPECT_EQ(c[5], "   1" + std::string("   ") + std::to_string(sets) + "  18");
  // Both counts are right-aligned in six columns; the padding chosen here suits two and three
  // digits only.
  EXPECT_EQ(c[6].substr(0, 12), std::string(nbf < 100 ? "    " : "   ") + std::to_string(nbf) +
                                    (nmo < 100 ? "    " : "   ") + std::to_string(nmo));
  EXPECT_EQ(c[7].size(), 15u);
  EXPECT_EQ(read_lines("qorix.e").size(), 2u + static_cast<std::size_t>(nmo) * sets);
  EXPECT_EQ(read_lines("qorix.o").size(), static_cast<std::size_t>(nbf) * (nbf - 1) / 2);
  EXPECT_EQ(read_lines("qorix.g").size(), static_cast<std::size_t>(nmo) * sets);
  const auto ind = read_lines("INPUT.ind");
  ASSERT_EQ(ind.size(), 1u + nbf);
  EXPECT_EQ(ind[0], "   2");
  const auto aa = read_lines("qorix.aa"), ab = read_lines("qorix.ab"), ao = read_lines("qorix.ao");
  ASSERT_EQ(aa.size(), static_cast<std::size_t>(nbf));
  ASSERT_EQ(ab.size(), static_cast<std::size_t>(nbf));
  ASSERT_EQ(ao.size(), static_cast<std::size_t>(nbf));
  for (const Known& k : fc.known) {
    SCOPED_TRACE("basis function " + std::to_string(k.basis_function));
    EXPECT_EQ(ao[k.basis_function - 1], k.ao_label);
    EXPECT_EQ(ab[k.basis_function - 1], k.element);
    char expected[32];
    // Function number in eight columns, three blanks, then the shell number in four, so -1 still
    // lines up.
    std::snprintf(expected, sizeof expected, "%8d   %4d", k.basis_function, k.angular);
    EXPECT_EQ(aa[k.basis_function - 1], expected);
  }
  const auto g = read_lines("qorix.g");
  for (const auto& [mo, label] : fc.symmetry) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%8d   %s", mo, label.c_str());
    EXPECT_EQ(g[mo - 1], expected);
  }
}

TEST_P(GaussianFixture, OccupiedOrbitalsAreNormalisedAndGiveGaussiansMullikenCharges) {
  const FixtureCase& fc = GetParam();
  QORIX_REQUIRE_FIXTURE(fc.path);
  TempDir dir;
  std::filesystem::copy_file(fixtures() / fc.path, "INPUT.qor");
  run_converter(18);
  const PrintedFacts printed = printed_facts(fixtures() / fc.path);
  const Written w = read_written();
  ASSERT_EQ(w.nbf, fc.basis_count);
  // Without charges the comparison loop at the end would have nothing to check and would pass.
  ASSERT_FALSE(printed.charges.empty());
  const int atoms = static_cast<int>(printed.charges.size());

  // Gross population of atom A: sum over occupied MOs i (occupation n_i) and basis functions
  // mu on A of n_i * c_mu,i * (S c_i)_mu.
  std::vector<double> gross(atoms, 0.0);
  for (int spin = 1; spin <= w.spin_sets; ++spin) {
    // The occupied MOs are taken to be the first ones of each set; a restricted run has one set,
    // whose MOs hold two electrons each.
    const int occupied = spin == 1 ? printed.alpha : printed.beta;
    const double occupation = w.spin_sets == 1 ? 2.0 : 1.0;
    for (int mo = 1; mo <= occupied; ++mo) {
      double norm = 0.0;
      for (int mu = 1; mu <= w.nbf; ++mu) {
        double sc = 0.0;
        for (int nu = 1; nu <= w.nbf; ++nu) sc += w.overlap(mu, nu) * w.coef(spin, mo, nu);
        // The same product serves both checks: summed over all functions it is the norm, and
        // summed by atom it is the gross population.
        const double part = w.coef(spin, mo, mu) * sc;
        norm += part;
        gross[w.atom[mu - 1] - 1] += occupation * part;
      }
      EXPECT_NEAR(norm, 1.0, 1e-4) << "spin " << spin << " MO " << mo;
    }
  }
  for (int a = 0; a < atoms; ++a) {
    const auto ecp = printed.valence_by_center.find(a + 1);
    // Under a core potential the run holds only the valence electrons, so the charge is counted
    // from their number and not from the full nuclear charge.
    const int nuclear = ecp != printed.valence_by_center.end() ? ecp->second : atomic_number(printed.symbols[a]);
    EXPECT_NEAR(nuclear - gross[a], printed.charges[a], 2e-3) << "atom " << a + 1 << " " << printed.symbols[a];
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GaussianFixture, ::testing::ValuesIn(fixture_cases()),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and wants them unique: "gaussian/g09-dvb_sp.out" becomes
                           // "gaussian_g09_dvb_sp_out". Paths that differ only in punctuation
                           // would clash.
                           std::string name = info.param.path;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace qorix::testing
