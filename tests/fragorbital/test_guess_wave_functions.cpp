// Guess wave functions: the records of the Gaussian and GAMESS files, the orbital order (occupied
// FOs first), the fragments' geometry through the geometry tool and the faults around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/text_reader.hpp"
#include "fragorbital/guess_wave_functions.hpp"
#include "fo_run_support.hpp"
#include "fo_tiny_files.hpp"
#include "test_support.hpp"

namespace qorix::fragorbital {
namespace {

namespace fs = std::filesystem;
using qorix::testing::read_file;
using qorix::testing::TempDir;
using qorix::testing::write_file;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Orbitals whose coefficient (mu, c) is c + mu / 1000, so each written value names its place.
GuessOrbitals numbered_orbitals(const std::vector<int>& signed_index) {
  const std::size_t n = signed_index.size();
  GuessOrbitals o{Matrix(n, n), signed_index};
  for (std::size_t c = 1; c <= n; ++c)
    for (std::size_t mu = 1; mu <= n; ++mu) o.coefficients(mu, c) = c + mu / 1000.0;
  return o;
}

std::vector<int> signed_index_of(const std::vector<int>& basis, const std::vector<int>& occupied) {
  std::vector<int> index;
  for (std::size_t k = 0; k < basis.size(); ++k)
    for (int j = 1; j <= basis[k]; ++j)
      index.push_back(j <= occupied[k] ? static_cast<int>(k + 1) : -static_cast<int>(k + 1));
  return index;
}

TEST(GuessOrder, OccupiedFosOfEveryFragmentComeFirst) {
  struct Case {
    std::vector<int> basis, occupied, order;
  };
  const Case cases[] = {
      {{5, 4}, {3, 2}, {1, 2, 3, 6, 7, 4, 5, 8, 9}},
      {{2, 3}, {2, 0}, {1, 2, 3, 4, 5}},  // all of fragment 1 occupied, none of fragment 2
      {{3}, {1}, {1, 2, 3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(guess_orbital_order(signed_index_of(c.basis, c.occupied)), c.order);
}

TEST(GuessOrbitalBlocks, FiveValuesPerRecordAndEveryOrbitalOnRecordsOfItsOwn) {
  struct Case {
    int n;
    std::vector<std::size_t> record_lengths;  // values on the records of one orbital
  };
  const Case cases[] = {{10, {5, 5}}, {12, {5, 5, 2}}, {4, {4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    TempDir dir;
    const GuessOrbitals o = numbered_orbitals(signed_index_of({c.n}, {1}));
    {
      TextWriter gauss("g.txt");
      NEWGUESSGAUSS(gauss, o);
      TextWriter gamess("m.txt");
      NEWGUESSGAMESS(gamess, o);
    }
    const auto g = lines_of(read_file("g.txt"));
    const auto m = lines_of(read_file("m.txt"));
    const std::size_t per_orbital = c.record_lengths.size();
    ASSERT_EQ(g.size(), 1 + per_orbital * c.n);
    ASSERT_EQ(m.size(), per_orbital * c.n);
    EXPECT_EQ(g[0], "   -1");
    for (std::size_t r = 0; r < per_orbital; ++r) {
      EXPECT_EQ(g[1 + r].size(), 16 * c.record_lengths[r]);
      EXPECT_EQ(m[r].size(), 5 + 15 * c.record_lengths[r]);
    }
    // First orbital, first value: coefficient (1, 1) = 1.001.
    EXPECT_EQ(g[1].substr(0, 16), "  1.00100000E+00");
    EXPECT_EQ(m[0].substr(0, 20), " 1  1 1.00100000E+00");
    EXPECT_EQ(m[1].substr(0, 5), per_orbital > 1 ? " 1  2" : " 2  1");
  }
}

TEST(GuessOrbitalBlocks, GamessOrbitalNumbersRunModuloOneHundred) {
  TempDir dir;
  const GuessOrbitals o = numbered_orbitals(std::vector<int>(120, 1));
  {
    TextWriter out("m.txt");
    NEWGUESSGAMESS(out, o);
  }
  const auto m = lines_of(read_file("m.txt"));
  ASSERT_EQ(m.size(), 120u * 24u);
  EXPECT_EQ(m[98 * 24].substr(0, 5), "99  1");
  EXPECT_EQ(m[99 * 24].substr(0, 5), " 0  1");
  EXPECT_EQ(m[100 * 24 + 23].substr(0, 5), " 1 24");
  EXPECT_EQ(m[119 * 24].substr(0, 5), "20  1");
}

TEST(GuessSpinSets, OnlyAFragmentWithTwoSetsGivesTheUnrestrictedForm) {
  struct Case {
    std::vector<int> spin_sets, alpha, beta;
    int expected;
  };
  const Case cases[] = {
      {{1, 1}, {3, 2}, {3, 2}, 1},
      {{1, 2}, {3, 2}, {3, 2}, 2},
      // Two radicals read as one-set calculations: a restricted open-shell start.
      {{1, 1}, {1, 1}, {0, 0}, 1},
      {{1, 1}, {3, 2}, {2, 2}, 1},
  };
  for (const Case& c : cases) {
    GuessFragments f{{2, 2}, c.spin_sets, c.alpha, c.beta, {0, 0}};
    EXPECT_EQ(guess_spin_sets(f), c.expected);
  }
}

// Two fragment header files whose titles the "Frag." records quote.
void write_fragment_headers() {
  write_file("INPUT.c1", " %chk=a\nBH3 borane   \nroute\nfragm1.log\n6.52\n   1   1  18\n");
  write_file("INPUT.c2", " %chk=b\nCO monoxide\nroute\nfragm2.log\n6.52\n   1   1  18\n");
}

GuessFragments two_fragments(std::vector<int> alpha, std::vector<int> beta,
                             std::vector<int> charge = {0, 0}) {
  return GuessFragments{{3, 2}, {1, 1}, std::move(alpha), std::move(beta), std::move(charge)};
}

PrepareGuessSpin numbered_preparation(const GuessFragments& f, std::vector<int>* spins_seen) {
  return [f, spins_seen](int spin, GuessOrbitals& o) {
    spins_seen->push_back(spin);
    o = numbered_orbitals(signed_index_of(f.basis_count, spin == 1 ? f.alpha_occupied : f.beta_occupied));
  };
}

TEST(GamessGuess, RecordsOfARestrictedGuess) {
  TempDir dir;
  write_fragment_headers();
  const GuessFragments f = two_fragments({2, 1}, {2, 1});
  std::vector<int> spins;
  {
    TextWriter console("console.txt"), report("report.txt");
    write_guess_wave_function({17, true, {}}, f, numbered_preparation(f, &spins), console, report);
  }
  EXPECT_EQ(spins, std::vector<int>{1});
  const auto lines = lines_of(read_file(kGamessGuessFile));
  ASSERT_EQ(lines.size(), 4u + 5u + 1u);
  EXPECT_EQ(lines[0].rfind("--- CLOSED SHELL ORBITALS --- GENERATED AT ", 0), 0u);
  EXPECT_EQ(lines[0].size(), 43u + 24u);
  EXPECT_EQ(lines[1], "Title ");
  EXPECT_EQ(lines[2], "E()=        0.0000000000, E(NUC)=    0.0000000000,  0 ITERS");
  EXPECT_EQ(lines[3], " $VEC");
  // Order 1, 2, 4 (occupied), 3, 5: the first value of each orbital names its column.
  const char* firsts[] = {" 1  1 1.00100000E+00", " 2  1 2.00100000E+00", " 3  1 4.00100000E+00",
                          " 4  1 3.00100000E+00", " 5  1 5.00100000E+00"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[4 + i].substr(0, 20), firsts[i]);
  EXPECT_EQ(lines[9], " $END");
  const std::string report = read_file("report.txt");
  EXPECT_NE(report.find("\n Qorix-fragment-wave.dat: a wave function built from the fragment\n"
                        " wave functions (the $VEC format) to be added to a GAMESS input\n"
                        " file with the GUESS=MOREAD and NORB=   5 keywords\n"
                        " in the $GUESS section.\n"),
            std::string::npos)
      << report;
  const std::string console = read_file("console.txt");
  EXPECT_NE(console.find(" Spin-restricted guess wavefunction\n"), std::string::npos);
  // No mixing on the GAMESS path, even with the keyword.
  EXPECT_EQ(report.find("Mixing"), std::string::npos);
}

TEST(GamessGuess, MoreBetaThanAlphaStopsWithError14AfterTheHead) {
  TempDir dir;
  write_fragment_headers();
  const GuessFragments f = two_fragments({1, 1}, {2, 1});
  std::vector<int> spins;
  TextWriter console("console.txt"), report("report.txt");
  try {
    write_guess_wave_function({17, false, {}}, f, numbered_preparation(f, &spins), console, report);
    FAIL() << "no error";
  } catch (const QorixError& e) {
    EXPECT_EQ(e.code(), 14);
    const std::string lines = e.what();
    EXPECT_NE(lines.find(" The number of beta-spin electrons (   3) is greater than"), std::string::npos);
    EXPECT_NE(lines.find(" the number of alpha-spin electrons (   2)."), std::string::npos);
  }
  console.close();
  EXPECT_TRUE(spins.empty());
  EXPECT_EQ(lines_of(read_file(kGamessGuessFile)).size(), 4u);
}

// The geometry records the tool takes from a Gaussian orientation table row: columns 12-20 and
// the text from column 33, as the guess writes them (left-adjusted after one blank).
std::vector<std::string> first_table_rows(const fs::path& log) {
  TextReader in(log.string());
  std::string_view line;
  std::vector<std::string> rows;
  bool in_table = false;
  int skip = 0;
  while (in.next(line)) {
    if (!in_table && line.find("Input orientation") != std::string_view::npos) {
      in_table = true;
      skip = 4;
      continue;
    }
    if (!in_table) continue;
    if (skip > 0) { --skip; continue; }
    if (line.find("-----") != std::string_view::npos) break;
    std::string record = std::string(columns(line, 12, 20)) + std::string(line.substr(32));
    rows.push_back(" " + std::string(fmt::trim(record)));
  }
  return rows;
}

class GaussianGuess : public ::testing::Test {
 protected:
  void SetUp() override {
    QORIX_REQUIRE_FIXTURE("fo-bh3co/fragm1.log");
    dir_ = std::make_unique<TempDir>();
    for (const char* name : {"fragm1.log", "fragm2.log"})
      fs::copy_file(qorix::testing::fixtures() / "fo-bh3co" / name, name);
    fs::create_symlink(qorix::testing::bin_dir() / "Qorix-p1", "Qorix-p1");
    qorix::testing::use_working_folder_for_programs();
    write_fragment_headers();
  }
  std::unique_ptr<TempDir> dir_;
};

TEST_F(GaussianGuess, RecordsOfAnUnrestrictedGuessWithBothGeometries) {
  // A stale geometry file of an earlier run must not reach the guess.
  write_file("Qorix-fragments.xyz", "   99    stale line\n");
  // Fragment 1 is a calculation of two spin sets.
  const GuessFragments f{{3, 2}, {2, 1}, {2, 1}, {1, 1}, {1, -1}};
  std::vector<int> spins;
  {
    TextWriter console("console.txt"), report("report.txt");
    write_guess_wave_function({18, false, {}}, f, numbered_preparation(f, &spins), console, report);
  }
  EXPECT_EQ(spins, (std::vector<int>{1, 2}));
  EXPECT_FALSE(fs::exists("Qorix-fragments.xyz"));
  EXPECT_TRUE(fs::exists("fragm1.log"));
  const auto lines = lines_of(read_file(kGaussianGuessFile));
  std::vector<std::string> expected = {
      "%Mem=1800MB",
      "%NProc=4",
      "%chk=temp.chk",
      "",
      "#P SCF=(NoVarAcc,TIGHT) GUESS=CARDS NOSYMM POP=(FULL,NPA) IOp(3/33=1)",
      "",
      "The spin-unrestricted wave function from the molecular fragments.",
      "Frag.  1: AE=   2, BE=   1, BH3 borane",
      "Frag.  2: AE=   1, BE=   1, CO monoxide",
      "",
      "   0   2",
  };
  for (const char* log : {"fragm1.log", "fragm2.log"})
    for (const std::string& row : first_table_rows(log)) expected.push_back(row);
  ASSERT_EQ(expected.size(), 11u + 6u);
  expected.push_back("");
  expected.push_back(" (5E16.8)");
  ASSERT_EQ(lines.size(), expected.size() + 2 * 6 + 3);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "record " << i + 1;
  // Two blocks of five orbitals of one record each, then the end records.
  std::size_t at = expected.size();
  for (const std::vector<int>& order : {std::vector<int>{1, 2, 4, 3, 5}, std::vector<int>{1, 4, 2, 3, 5}}) {
    EXPECT_EQ(lines[at++], "   -1");
    for (int c : order) EXPECT_EQ(lines[at++].substr(0, 16), fmt::PE(c + 0.001, 16, 8));
  }
  EXPECT_EQ(lines[at++], "    0");
  EXPECT_EQ(lines[at++], "");
  EXPECT_EQ(lines[at++], "");
  EXPECT_EQ(at, lines.size());
  EXPECT_NE(read_file("report.txt").find("\nQorix-fragment-wave.gjf: a wave function built from the fragment\n"
                                         "wave functions (the Gaussian GUESS=CARDS format).\n"),
            std::string::npos);
}

TEST_F(GaussianGuess, AFragmentWithoutGeometryStopsTheRunAndKeepsTheUsersFiles) {
  struct Case {
    const char* fragm2;  // content of fragm2.log, or nullptr to remove it
  };
  const Case cases[] = {{"Gaussian output without an orientation table\n"}, {nullptr}};
  for (const Case& c : cases) {
    fs::remove("fragm2.log");
    if (c.fragm2) write_file("fragm2.log", c.fragm2);
    try {
      collect_fragment_geometry(2);
      FAIL() << "no error";
    } catch (const QorixError& e) {
      EXPECT_EQ(e.code(), 6);
      EXPECT_NE(std::string(e.what()).find("No geometry for the guess from fragm2.log"), std::string::npos);
    }
    EXPECT_TRUE(fs::exists("fragm1.log"));
    EXPECT_EQ(fs::exists("fragm2.log"), c.fragm2 != nullptr);
    // The geometry of fragment 1 alone is of no use to anyone.
    EXPECT_FALSE(fs::exists("Qorix-fragments.xyz"));
  }
}

// The geometry tool as a step of the guess: one that does not end normally on a fragment stops the
// run with error 205 naming it and how it ended, and leaves neither the geometry collected so far
// nor a guess file of an earlier run; one that ends normally without writing the geometry (no
// file, or an empty one) is error 6, as a fragment without an orientation table is, and the
// empty file does not stay either.
TEST(GuessGeometry, AToolThatDoesNotEndNormallyStopsTheRunWithError205) {
  // Appends a line for fragm1.log and acts on fragm2.log as the case says.
  const auto tool = [](const std::string& on_second) {
    return "echo \" 1   0.0   0.0   0.0\" >> Qorix-fragments.xyz\n"
           "if [ \"$1\" = fragm2.log ]; then\n" + on_second + "\nfi";
  };
  struct Case {
    const char* name;
    std::string tool;
    int code;
    std::string message;
  } cases[] = {
      {"killed on fragment 2", tool("kill -KILL $$"), 205,
       "\nThe program Qorix-p1 was ended by signal " + std::to_string(SIGKILL) + " (" +
           strsignal(SIGKILL) + ")."},
      {"non-zero exit on fragment 2", tool("exit 2"), 205,
       "\nThe program Qorix-p1 ended with exit status 2."},
      {"normal end without any geometry", "exit 0", 6,
       "\nNo geometry for the guess from fragm1.log: the geometry tool wrote no "
       "Qorix-fragments.xyz."},
      {"normal end with an empty geometry file", ": > Qorix-fragments.xyz", 6,
       "\nNo geometry for the guess from fragm1.log: the geometry tool wrote no "
       "Qorix-fragments.xyz."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const char* log : {"fragm1.log", "fragm2.log"}) write_file(log, "fragment output\n");
    qorix::testing::write_stand_in("Qorix-p1", c.tool);
    write_file(kGaussianGuessFile, "a guess of an earlier run\n");
    try {
      collect_fragment_geometry(2);
      ADD_FAILURE() << "no error";
    } catch (const QorixError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_TRUE(fs::exists("fragm1.log"));
    EXPECT_TRUE(fs::exists("fragm2.log"));
    EXPECT_FALSE(fs::exists("Qorix-fragments.xyz"));
    if (c.code == 205) {
      EXPECT_FALSE(fs::exists(kGaussianGuessFile));
    }
  }
}

// Two radical fragments of two basis functions, each with one alpha and no beta electron in a
// file of two spin sets, converted from the given package; no INPUT.c, so a new-guess run.
void write_two_radicals(int package) {
  for (int k = 1; k <= 2; ++k) {
    qorix::testing::TinyCalculation radical;
    radical.package = package;
    radical.spin_sets = 2;
    radical.occupied[0] = 1;
    radical.occupied[1] = 0;
    radical.overlap = Matrix::identity(2);
    radical.coefficients = {qorix::testing::rotation(0.3 * k), qorix::testing::rotation(-0.2 * k)};
    radical.energies = {{-10.0, 2.0}, {-8.0, 3.0}};
    radical.labels = {{"A  ", "A  "}, {"A  ", "A  "}};
    qorix::testing::write_intermediate_files(radical, k);
  }
}

TEST(NewGuessRun, TwoRadicalFragmentsGiveARestrictedGuessOfMultiplicityThree) {
  if (!fs::exists(qorix::testing::bin_dir() / "Qorix-FO")) GTEST_SKIP() << "Qorix-FO is not built";
  {
    TempDir dir;
    write_two_radicals(17);
    const std::string console = qorix::testing::run_fo();
    EXPECT_NE(console.find("\n Spin-restricted guess wavefunction\n"), std::string::npos) << console;
    const auto lines = lines_of(read_file(kGamessGuessFile));
    ASSERT_EQ(lines.size(), 4u + 4u + 1u) << read_file(kGamessGuessFile);
    EXPECT_EQ(lines[0].rfind("--- CLOSED SHELL ORBITALS --- GENERATED AT ", 0), 0u);
    // One block: the occupied FO of each fragment, then the unoccupied ones.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[4 + i].substr(0, 5), fmt::I(i + 1, 2) + "  1");
    EXPECT_EQ(lines[8], " $END");
  }
  {
    TempDir dir;
    write_two_radicals(18);
    for (const char* log : {"fragm1.log", "fragm2.log"}) write_file(log, "fragment output\n");
    qorix::testing::write_stand_in("Qorix-p1", "echo ' 1   0.000000   0.000000   0.000000' >> Qorix-fragments.xyz");
    const std::string console = qorix::testing::run_fo();
    EXPECT_NE(console.find("\n Spin-restricted guess wavefunction\n"), std::string::npos) << console;
    const auto lines = lines_of(read_file(kGaussianGuessFile));
    ASSERT_GE(lines.size(), 11u) << console;
    EXPECT_EQ(lines[6], "The spin-restricted wave function from the molecular fragments.");
    EXPECT_EQ(lines[7].rfind("Frag.  1: AE=   1, BE=   0, ", 0), 0u);
    EXPECT_EQ(lines[10], "   0   3");  // charge, multiplicity 2 - 0 + 1
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "   -1"), 1);
  }
}

// The run stopped by the geometry tool: " Error FO-205" after the sentence naming the tool, and
// the sentence as record 2 of the status record, where the job-end tool finds it.
TEST(NewGuessRun, AKilledGeometryToolEndsTheRunWithError205) {
  if (!fs::exists(qorix::testing::bin_dir() / "Qorix-FO")) GTEST_SKIP() << "Qorix-FO is not built";
  TempDir dir;
  write_two_radicals(18);
  for (const char* log : {"fragm1.log", "fragm2.log"}) write_file(log, "fragment output\n");
  qorix::testing::write_stand_in("Qorix-p1", "kill -KILL $$");
  const std::string console = qorix::testing::run_fo();
  const std::string failure = "The program Qorix-p1 was ended by signal " +
                              std::to_string(SIGKILL) + " (" + strsignal(SIGKILL) + ").";
  EXPECT_NE(console.find("\n " + failure + "\n\n Error FO-205\n"), std::string::npos) << console;
  EXPECT_EQ(qorix::testing::read_lines("jobstat.txt"),
            (std::vector<std::string>{" 205   1   1   0   0",
                                      failure + std::string(120 - failure.size(), ' ')}));
  EXPECT_FALSE(fs::exists(kGaussianGuessFile));
}

}  // namespace
}  // namespace qorix::fragorbital
