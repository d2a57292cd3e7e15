#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "composition/energy_summary.hpp"
#include "composition/error_exit.hpp"
#include "later_outputs_test_support.hpp"

namespace qorix::composition {
namespace {

namespace fs = std::filesystem;

Matrix energies_of(const std::vector<double>& alpha, const std::vector<double>& beta = {}) {
  Matrix e(alpha.size(), beta.empty() ? 1 : 2);
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    e(i + 1, 1) = alpha[i];
    if (!beta.empty()) e(i + 1, 2) = beta[i];
  }
  return e;
}

std::string gaps_report(const Matrix& e, int spins, std::array<int, 2> occupied) {
  {
    TextWriter report("report.txt");
    write_gaps_and_sums(report, e, spins, occupied);
  }
  return read_file("report.txt");
}

TEST(OrbitalEnergies, GapsAndSums) {
  struct Case {
    const char* name;
    std::vector<double> alpha, beta;
    std::array<int, 2> occupied;
    std::string expected;
  };
  const Case cases[] = {
      {"restricted", {-10.5, -7.25, -1.25, 2.0}, {}, {2, 2},
       "\n Alpha-spin HOMO-LUMO gap:   6.000 eV (  48393.0 cm-1)\n\n"
       " The sum of energies of the occupied orbitals:\n"
       " alpha-spin MOs:      -17.750 eV\n"},
      {"unrestricted", {-10.5, -7.25, -1.25}, {-10.0, -5.0, -4.0}, {2, 1},
       "\n Alpha-spin HOMO-LUMO gap:   6.000 eV (  48393.0 cm-1)\n"
       " Beta-spin  HOMO-LUMO gap:   5.000 eV (  40327.5 cm-1)\n\n"
       " The sum of energies of the occupied orbitals:\n"
       " alpha-spin MOs:      -17.750 eV\n  beta-spin MOs:      -10.000 eV\n"},
      {"no occupied orbital", {-1.0, 2.0}, {}, {0, 0},
       "\n The sum of energies of the occupied orbitals:\n alpha-spin MOs:        0.000 eV\n"},
      {"no LUMO in either set", {-3.0, -2.0}, {-3.5, -2.5}, {2, 2},
       "\n\n The sum of energies of the occupied orbitals:\n"
       " alpha-spin MOs:       -5.000 eV\n  beta-spin MOs:       -6.000 eV\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const int spins = c.beta.empty() ? 1 : 2;
    EXPECT_EQ(gaps_report(energies_of(c.alpha, c.beta), spins, c.occupied), c.expected);
  }
}

TEST(OrbitalEnergies, SummaryListsMosFromTheTopWithTheGapAboveTheHomo) {
  TempDir dir;
  const Matrix e = energies_of({-10.5, -7.25, -1.25});
  // Fragment 1 holds 25 % of MO 1, 50 % of MO 2 and all of MO 3.
  const std::array<MoResults, 2> gross = {MoResults{0.25, 0.5, 1.0, 0.75, 0.5, 0.0}, {}};
  {
    TextWriter report("report.txt");
    write_composition_summary(report, e, 1, {2, 2}, 2, gross);
  }
  EXPECT_EQ(read_file("report.txt"),
            "\n  --- COMPOSITIONS OF ALPHA-SPIN MOLECULAR ORBITALS ---\n"
            " Orbital  E(eV)     Fragments\n"
            "                  1      2\n"
            "   3     -1.25  100.0    0.0\n"
            " -------- E(gap)=   6.000 eV\n"
            "   2     -7.25   50.0   50.0\n"
            "   1    -10.50   25.0   75.0\n");

  // Both headings are free-format lines: the blank of free format comes before the quoted text.
  const Matrix both = energies_of({-10.5, -1.25}, {-9.0, -2.0});
  const std::array<MoResults, 2> halves = {MoResults{1.0, 0.0}, MoResults{0.5, 0.5}};
  {
    TextWriter report("report.txt");
    write_composition_summary(report, both, 2, {1, 1}, 1, halves);
  }
  const auto lines = read_lines("report.txt");
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[1], "  --- COMPOSITIONS OF ALPHA-SPIN MOLECULAR ORBITALS ---");
  EXPECT_EQ(lines[8], "  --- COMPOSITIONS OF BETA-SPIN MOLECULAR ORBITALS ----");
  EXPECT_EQ(lines[12], " -------- E(gap)=   7.000 eV");
  EXPECT_EQ(lines[13], "   1     -9.00   50.0");
}

TEST(OrbitalEnergies, SecondPassChecksEveryIndex) {
  struct Case {
    const char* name;
    std::string file;
    int spins;
    int code;  // 0: read succeeds
    std::vector<std::string> console;  // first lines the error exit shows
  };
  const Case cases[] = {
      {"restricted", "-76.0\n0.0\n1 -20.5\n2, -1.25\n", 1, 0, {}},
      {"beta restarts at 1", "-76.0\n0.0\n1 -20.5\n2 -1.25\n1 -20.0\n2 -1.0\n", 2, 0, {}},
      // A fixed-layout line: from the first column, then an empty line.
      {"beta does not restart", "-76.0\n0.0\n1 -20.5\n2 -1.25\n3 -20.0\n4 -1.0\n", 2, 12,
       {"Error reading the MO energy    1", ""}},
      // A short or unreadable file is named, with the line where reading stopped.
      {"file ends early", "-76.0\n0.0\n1 -20.5\n", 1, 9,
       {"", " The file INPUT.e is short or unreadable (line 3: end of file).", ""}},
      {"energy not a number", "-76.0\n0.0\n1 -20.5\n2 x\n", 1, 9,
       {"", " The file INPUT.e is short or unreadable (line 4: unreadable value 'x').", ""}},
      {"header only", "-76.0\n", 1, 9,
       {"", " The file INPUT.e is short or unreadable (line 1: end of file).", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file("INPUT.e", c.file);
    try {
      const Matrix e = read_orbital_energies(2, c.spins);
      EXPECT_EQ(c.code, 0);
      EXPECT_EQ(e(2, 1), -1.25);
      EXPECT_EQ(e(1, c.spins), c.spins == 1 ? -20.5 : -20.0);
    } catch (const QorixError& error) {
      EXPECT_EQ(error.code(), c.code);
      EXPECT_EQ(error.file(), "INPUT.e");
      {
        TextWriter console("console.txt");
        ET(console, error);
      }
      const auto lines = read_lines("console.txt");
      ASSERT_GE(lines.size(), c.console.size());
      for (std::size_t k = 0; k < c.console.size(); ++k) EXPECT_EQ(lines[k], c.console[k]) << k;
    }
  }
  TempDir dir;
  try {
    read_orbital_energies(2, 1);
    ADD_FAILURE() << "a missing INPUT.e must stop the run";
  } catch (const QorixError& error) {
    EXPECT_EQ(error.code(), kErrFileMissing);
  }
}

// ---- whole runs on a converted package output ------------------------------------------------

// Orbital energies (hartree) as the package printed them, per spin: occupied, then virtual.
struct LogEigenvalues {
  std::vector<double> occupied[2], virtual_[2];
};

LogEigenvalues log_eigenvalues(const fs::path& log) {
  LogEigenvalues out;
  for (const auto& line : qorix::testing::read_lines(log)) {
    const std::size_t dashes = line.find("eigenvalues --");
    if (dashes == std::string::npos) continue;
    const int spin = line.find("Beta") != std::string::npos ? 1 : 0;
    auto& target = line.find("occ.") != std::string::npos ? out.occupied[spin] : out.virtual_[spin];
    // Ten-column fields after the marker and one blank; neighbours may touch when large.
    const std::string values = line.substr(dashes + 15);
    for (std::size_t at = 0; at + 10 <= values.size(); at += 10)
      target.push_back(std::stod(values.substr(at, 10)));
  }
  return out;
}

double number_after(const std::string& text, const std::string& lead) {
  const std::size_t at = text.find(lead);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no line " << lead;
    return 0.0;
  }
  return std::stod(text.substr(at + lead.size(), 20));
}

// An own-format file of two basis functions on two atoms (overlap 0.5): MO 1 bonding at the given
// energy (hartree), occupied, MO 2 antibonding and empty at 0.2 hartree; an unrestricted file has
// an alpha and a beta block of each MO, in that order.
std::string own_format_file(const std::string& deep_energy, bool unrestricted) {
  const auto block = [](const std::string& energy, const char* spin, const char* occupation,
                        const char* c1, const char* c2) {
    return " Sym=     A1\n Ene=" + energy + "\n Spin= " + spin + "\n Occup= " + occupation +
           "\n    1   1 H  1    s       " + c1 + "\n    2   2 H  1    s       " + c2 + "\n";
  };
  const std::vector<const char*> spins =
      unrestricted ? std::vector<const char*>{"Alpha", "Beta"} : std::vector<const char*>{"Alpha"};
  std::string text = "[Qorix Format]\n[SCF Energy / Hartree]\n -4.00000000000000E+03\n[MO]\n";
  for (const char* spin : spins)
    text += block(deep_energy, spin, unrestricted ? "1.000000" : "2.000000",
                  " 5.77350269189626E-01", " 5.77350269189626E-01");
  for (const char* spin : spins)
    text += block(" 2.00000000000000E-01", spin, "0.000000", " 1.00000000000000E+00",
                  "-1.00000000000000E+00");
  return text +
         "[overlap matrix]\n"
         " overlap(      1,              1) =    1.000000000000000E+00\n"
         " overlap(      2,              1) =    5.000000000000000E-01\n"
         " overlap(      2,              2) =    1.000000000000000E+00\n[end]\n";
}

// The composition table keeps its 8-column energy field for every MO: an energy below -99999.9 eV
// (-3674.9 hartree, the 1s level of the heaviest elements) shows asterisks there, and the console
// names each such MO with its energy. The notice, the summary and the stick file hold the energy
// in full: one too wide for its field there is written in exponent form, never as asterisks.
TEST(OrbitalEnergiesRun, EnergiesTooWideForTheTableAreNamedOnTheConsole) {
  for (const char* program : {"Qorix-p11", "Qorix-S"})
    if (!fs::exists(qorix::testing::bin_dir() / program)) GTEST_SKIP() << program << " is not built";
  struct Case {
    const char* name;
    std::string energy;  // of MO 1, hartree
    bool unrestricted;
    std::string energy_line;  // the start of the table's energy line
    std::vector<std::string> notices;
    std::string summary_line;  // MO 1 in the summary of the alpha set
    std::string stick_energy;  // the first field of the stick file (MO 1)
  };
  // 27.2116 eV per hartree: -4000 hartree is -108846.4 eV, -3674.9 hartree -99999.9 eV, -1e10
  // hartree -2.72116e11 eV and -1e13 hartree -2.72116e14 eV.
  const auto notice = [](const std::string& energy) {
    return " is printed as asterisks in the composition table; it is " + energy + " eV.";
  };
  const Case cases[] = {
      {"restricted", "-4.00000000000000E+03", false, " Energy(eV):********    5.44",
       {" The energy of MO 1" + notice("-108846.4")}, "   1-108846.40", " -108846.40"},
      {"unrestricted", "-4.00000000000000E+03", true, " Energy(eV):********    5.44",
       {" The energy of alpha MO 1" + notice("-108846.4"),
        " The energy of beta MO 1" + notice("-108846.4")},
       "   1-108846.40", " -108846.40"},
      {"the deepest energy that fits", "-3.67490000000000E+03", false, " Energy(eV):-99999.9    5.44",
       {}, "   1 -99999.91", "  -99999.91"},
      {"beyond the fields of the summary and the sticks", "-1.00000000000000E+10", false,
       " Energy(eV):********    5.44", {" The energy of MO 1" + notice("-272116000000.0")},
       "   1 -2.72E+11", " -2.721E+11"},
      {"beyond the notice's own field", "-1.00000000000000E+13", true,
       " Energy(eV):********    5.44",
       {" The energy of alpha MO 1" + notice("-2.72116000E+14"),
        " The energy of beta MO 1" + notice("-2.72116000E+14")},
       "   1 -2.72E+14", " -2.721E+14"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("heavy.qor", own_format_file(c.energy, c.unrestricted));
    ASSERT_TRUE(convert_fixture(fs::absolute("heavy.qor"), 11)) << c.name << read_file("console.txt");
    fs::remove("INPUT.ind");  // every basis function a fragment
    run_composition();
    const std::string console = read_file("s.txt");
    for (const std::string& line : c.notices)
      EXPECT_NE(console.find("\n" + line + "\n"), std::string::npos) << c.name << "\n" << console;
    const std::string any_notice = " is printed as asterisks in the composition table;";
    std::size_t told = 0;
    for (std::size_t at = console.find(any_notice); at != std::string::npos;
         at = console.find(any_notice, at + 1))
      ++told;
    EXPECT_EQ(told, c.notices.size()) << c.name << "\n" << console;
    const std::string report = read_file("Qorix-MPA-orb.txt");
    EXPECT_NE(report.find("\n" + c.energy_line + "\n"), std::string::npos) << c.name << "\n" << report;
    EXPECT_NE(report.find("\n" + c.summary_line + "  "), std::string::npos) << c.name << "\n" << report;
    const auto sticks = read_lines("Qorix-MPA-orb-DOS-line.txt");
    ASSERT_FALSE(sticks.empty()) << c.name;
    EXPECT_EQ(sticks.front().substr(0, 11), c.stick_energy) << c.name;
  }
}

TEST(OrbitalEnergiesRun, UnrestrictedGapsAndSumsMatchTheLog) {
  QORIX_REQUIRE_CONVERTED_RUN("gaussian/g09-dvb_un_sp.log");
  TempDir dir;
  const fs::path log = qorix::testing::fixtures() / "gaussian/g09-dvb_un_sp.log";
  ASSERT_TRUE(convert_fixture(log));
  run_composition();
  const std::string report = read_file("Qorix-MPA-atom.txt");
  const LogEigenvalues printed = log_eigenvalues(log);
  ASSERT_EQ(printed.occupied[0].size(), 35u);
  ASSERT_EQ(printed.occupied[1].size(), 34u);
  const double ev = 27.2116;
  const double alpha_gap = (printed.virtual_[0].front() - printed.occupied[0].back()) * ev;
  const double beta_gap = (printed.virtual_[1].front() - printed.occupied[1].back()) * ev;
  EXPECT_NEAR(number_after(report, " Alpha-spin HOMO-LUMO gap:"), alpha_gap, 0.0006);
  EXPECT_NEAR(number_after(report, " Beta-spin  HOMO-LUMO gap:"), beta_gap, 0.0006);
  double sums[2] = {0.0, 0.0};
  for (int s = 0; s < 2; ++s)
    for (double e : printed.occupied[s]) sums[s] += e * ev;
  EXPECT_NEAR(number_after(report, " alpha-spin MOs:"), sums[0], 0.0006);
  EXPECT_NEAR(number_after(report, "  beta-spin MOs:"), sums[1], 0.0006);

  // Twenty atoms: no summary or DOS files, but the spin density table and the attribute file.
  EXPECT_NE(report.find("ATOM  == beta- ============== SPIN DENSITY"), std::string::npos);
  EXPECT_EQ(report.find("COMPOSITIONS OF ALPHA-SPIN"), std::string::npos);
  EXPECT_FALSE(fs::exists("Qorix-MPA-atom-DOS.txt"));
  const auto attributes = read_lines("Qorix-atom-chimera.txt");
  EXPECT_EQ(attributes.size(), (21u + 21u) * 23u);
  EXPECT_EQ(attributes.front(), "attribute: alphaMO_25_MPA");
}

TEST(OrbitalEnergiesRun, UserFragmentsGetEveryFileAndTheDosArea) {
  QORIX_REQUIRE_CONVERTED_RUN("gaussian/g09-dvb_un_sp.log");
  TempDir dir;
  const fs::path log = qorix::testing::fixtures() / "gaussian/g09-dvb_un_sp.log";
  ASSERT_TRUE(convert_fixture(log));
  // Two user fragments: the carbon atoms' basis functions and the hydrogen atoms' ones.
  const auto elements = qorix::testing::read_lines("INPUT.ab");
  std::string map = "   0\n";
  int carbon = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const bool is_carbon = elements[i].find('C') != std::string::npos;
    carbon += is_carbon;
    map += std::to_string(i + 1) + " " + (is_carbon ? "1" : "2") + "\n";
  }
  write_file("INPUT.ind", map);
  write_file("INPUT.s03", "carbon\n 0 " + std::to_string(carbon) + " " + std::to_string(carbon) +
                              "\nhydrogen\n 0 " + std::to_string(elements.size() - carbon) + " " +
                              std::to_string(elements.size() - carbon) + "\n");
  write_file("Qorix-fr2-chimera.txt", "attribute: spin_MPA\nrecipient: atoms\n");
  run_composition();

  for (const char* file : {"Qorix-MPA-fr2.txt", "Qorix-MPA-fr2-DOS.txt", "Qorix-MPA-fr2-DOS-line.txt",
                           "Qorix-MPA-fr2-OPDOS.txt", "Qorix-MPA-fr2-OPDOS-line.txt"})
    EXPECT_TRUE(fs::exists(file)) << file;
  const auto attributes = read_lines("Qorix-fr2-chimera.txt");
  ASSERT_GT(attributes.size(), 2u);
  EXPECT_EQ(attributes[0], "attribute: spin_MPA");
  EXPECT_EQ(attributes[2], "attribute: alphaMO_25_MPA");

  // Without a parameter file: Gaussian lines of width 0.5 eV on a 0.05 eV grid. Each MO adds a
  // line of area 0.9394 * sqrt(pi / 4 ln 2) / 2 (the DOS shows half the summed lines), cut by
  // the window's ends.
  const std::string report = read_file("Qorix-MPA-fr2.txt");
  const double lower = number_after(report, " The data window: from ");
  const auto records = read_lines("Qorix-MPA-fr2-DOS.txt");
  ASSERT_FALSE(records.empty());
  // The sum over grid points covers half a step beyond the first and the last point.
  const double from = lower - 0.025;
  const double to = lower + (static_cast<double>(records.size()) - 0.5) * 0.05;
  const LogEigenvalues printed = log_eigenvalues(log);
  const double sigma = 0.5 / std::sqrt(8.0 * std::log(2.0));
  const double area = 0.9394 * std::sqrt(M_PI / 2.7725887) / 2.0;
  double expected[2] = {0.0, 0.0};
  for (int s = 0; s < 2; ++s) {
    std::vector<double> all = printed.occupied[s];
    all.insert(all.end(), printed.virtual_[s].begin(), printed.virtual_[s].end());
    for (double hartree : all) {
      const double e = hartree * 27.2116;
      const double a = (from - e) / (sigma * std::sqrt(2.0));
      const double b = (to - e) / (sigma * std::sqrt(2.0));
      expected[s] += area * 0.5 * (std::erf(b) - std::erf(a));
    }
  }
  double integral[2] = {0.0, 0.0};
  for (const auto& record : records) {
    ASSERT_EQ(record.size(), 11u * 7u);
    integral[0] += std::stod(record.substr(33, 11)) * 0.05;
    integral[1] += std::stod(record.substr(66, 11)) * 0.05;
  }
  EXPECT_GT(expected[0], 5.0);
  EXPECT_NEAR(integral[0], expected[0], 0.01);
  EXPECT_NEAR(integral[1], expected[1], 0.01);
}

}  // namespace
}  // namespace qorix::composition
