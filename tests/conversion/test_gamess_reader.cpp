// GAMESS(US) outputs through the converter: the real fixtures end to end with their printed
// Mulliken populations as the check, and a small hand-written output for each fault.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/text_reader.hpp"
#include "conversion/converter_error.hpp"
#include "conversion/package_reader.hpp"
#include "converted_files.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using qorix::conversion::OrbitalData;
using qorix::testing::read_file;
using qorix::testing::TempDir;

fs::path gamess_data() { return fs::path(QORIX_TEST_DATA) / "conversion" / "data" / "gamess"; }

// Mulliken atomic populations as GAMESS prints them after "TOTAL MULLIKEN AND LOWDIN ATOMIC
// POPULATIONS": one table per heading that has rows (alpha, beta, total for a UHF run; total
// only for RHF). The first number after the atom's symbol is its Mulliken population.
std::vector<std::map<int, double>> printed_mulliken(const fs::path& log) {
  std::vector<std::map<int, double>> tables;
  auto text = read_file(log);
  std::size_t pos = 0;
  const std::string heading = "TOTAL MULLIKEN AND LOWDIN ATOMIC POPULATIONS";
  while ((pos = text.find(heading, pos)) != std::string::npos) {
    pos = text.find('\n', pos) + 1;
    pos = text.find('\n', pos) + 1;  // column titles
    std::map<int, double> table;
    for (;;) {
      std::size_t end = text.find('\n', pos);
      auto words = qorix::free_format_words(std::string_view(text).substr(pos, end - pos));
      if (words.size() < 3) break;
      auto atom = qorix::parse_free_int(words[0]);
      auto population = qorix::parse_free_real(words[2]);
      if (!atom || !population) break;
      table.emplace(static_cast<int>(*atom), *population);
      pos = end + 1;
    }
    if (!table.empty()) tables.push_back(table);
  }
  return tables;
}

struct GamessCase {
  const char* fixture;
  int spin_sets;
};

class GamessFixture : public ::testing::TestWithParam<GamessCase> {};

TEST_P(GamessFixture, ConvertsAndReproducesPrintedMullikenPopulations) {
  const GamessCase& c = GetParam();
  QORIX_REQUIRE_FIXTURE(c.fixture);
  QORIX_REQUIRE_CONVERTER();
  TempDir dir;
  fs::copy_file(qorix::testing::fixtures() / c.fixture, "INPUT.qor");
  auto run = qorix::testing::run_converter_status(17, "job.out");
  ASSERT_EQ(run.status_line, "   0   0   0  17   1") << run.console;
  auto files = qorix::testing::read_converted();
  ASSERT_EQ(files.spin_sets, c.spin_sets);
  ASSERT_GT(files.nbf, 0);

  // c'Sc = 1 for every occupied MO.
  for (int spin = 1; spin <= files.spin_sets; ++spin) {
    for (int mo = 1; mo <= files.occupied[spin - 1]; ++mo) {
      EXPECT_NEAR(files.mo_overlap(mo, mo, spin), 1.0, 2e-5) << "spin " << spin << " MO " << mo;
    }
  }

  // Mulliken atomic populations from the occupied MOs against GAMESS's own table.
  auto printed = printed_mulliken(qorix::testing::fixtures() / c.fixture);
  ASSERT_FALSE(printed.empty());
  std::vector<std::map<int, double>> ours;
  if (files.spin_sets == 1) {
    auto alpha = files.mulliken_atoms(1);
    for (auto& [atom, pop] : alpha) pop *= 2.0;
    ours.push_back(alpha);
  } else {
    auto alpha = files.mulliken_atoms(1);
    auto beta = files.mulliken_atoms(2);
    auto total = alpha;
    for (auto& [atom, pop] : total) pop += beta[atom];
    ours = {alpha, beta, total};
  }
  ASSERT_EQ(printed.size(), ours.size());
  for (std::size_t t = 0; t < ours.size(); ++t) {
    ASSERT_EQ(printed[t].size(), ours[t].size());
    for (const auto& [atom, pop] : printed[t]) {
      EXPECT_NEAR(ours[t][atom], pop, 2e-3) << "table " << t << " atom " << atom;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GamessFixture,
                         ::testing::Values(GamessCase{"gamess/gamess2017-dvb_sp.out", 1},
                                           GamessCase{"gamess/gamess2017-dvb_un_sp.out", 2},
                                           GamessCase{"gamess/gamess2017-MoOCl4-sp.out", 1}));

TEST(GamessReader, BasisFunctionLabelsAndShellsFromTheFirstBlock) {
  QORIX_REQUIRE_FIXTURE("gamess/gamess2017-MoOCl4-sp.out");
  QORIX_REQUIRE_CONVERTER();
  TempDir dir;
  fs::copy_file(qorix::testing::fixtures() / "gamess/gamess2017-MoOCl4-sp.out", "INPUT.qor");
  qorix::testing::run_converter(17, "MoOCl4.out");
  auto files = qorix::testing::read_converted();
  // Mo carries the first functions, then O; d functions are not classified.
  EXPECT_EQ(files.ao_labels.front(), " S(MO1)     ");
  EXPECT_EQ(files.elements.front(), "MO");
  std::map<int, int> shells;
  for (int a : files.angular) ++shells[a];
  EXPECT_GT(shells[0], 0);
  EXPECT_GT(shells[1], 0);
  EXPECT_GT(shells[-1], 0);
  EXPECT_EQ(shells.count(2), 0u);
  // Symmetry labels of a C1 run.
  EXPECT_EQ(files.symmetry.front(), "A  ");
}

// The reader on a three-function output written by hand, and on copies with one fault each.
class SmallGamess : public ::testing::Test {
 protected:
  std::string text = read_file(gamess_data() / "small_rhf.out");

  // The small arrays, and the records the reader streamed into qorix.c (headerless here) and
  // qorix.o, one value to a record.
  struct Read {
    OrbitalData data;
    std::vector<double> c, o;
  };
  Read read(const std::string& content, int spin_sets = 1) {
    Read r;
    r.data = qorix::testing::read_as_input(content, spin_sets, 3, 3, [](qorix::TextReader& in, OrbitalData& d) {
      qorix::conversion::RecordStream c("qorix.c", qorix::conversion::kCoefficientRecord),
          o("qorix.o", qorix::conversion::kOverlapRecord);
      qorix::conversion::READGAMESS(17, in, d, {c, o});
      c.commit();
      o.commit();
    });
    for (const std::string& line : qorix::testing::read_lines("qorix.c")) r.c.push_back(qorix::testing::numbers_in(line).at(0));
    for (const std::string& line : qorix::testing::read_lines("qorix.o")) r.o.push_back(qorix::testing::numbers_in(line).at(0));
    return r;
  }
  int error_code(const std::string& content, int spin_sets = 1) {
    return qorix::testing::error_code_of([&] { read(content, spin_sets); });
  }
  // The last occurrence, so that a text also found in the overlap section is changed in the MOs.
  static std::string replaced(std::string s, const std::string& from, const std::string& to) {
    s.replace(s.rfind(from), from.size(), to);
    return s;
  }
  TempDir dir;
};

TEST_F(SmallGamess, FillsEveryArrayAndStreamsTheMatrices) {
  const Read r = read(text);
  const OrbitalData& d = r.data;
  // The strict upper triangle row by row: S12, S13, S23.
  EXPECT_EQ(r.o, (std::vector<double>{0.2, 0.1, 0.3}));
  // MO after MO, the basis function inner.
  ASSERT_EQ(r.c.size(), 9u);
  EXPECT_DOUBLE_EQ(r.c[(2 - 1) * 3 + (2 - 1)], 1.020621);
  EXPECT_DOUBLE_EQ(r.c[(3 - 1) * 3 + (1 - 1)], -0.043719);
  EXPECT_DOUBLE_EQ(d.energy(1, 1), -0.5123);
  EXPECT_DOUBLE_EQ(d.energy(3, 1), 0.7777);
  EXPECT_EQ(d.symmetry(2, 1), "B2 ");
  EXPECT_EQ(d.atom_of(3), 3);
  EXPECT_EQ(d.element(1), "O ");
  EXPECT_EQ(d.ao_label(1), " S(O1)      ");
  EXPECT_EQ(d.ao_label(3), " X(H3)      ");
  EXPECT_EQ(d.angular(1), 0);
  EXPECT_EQ(d.angular(3), 1);
}

TEST_F(SmallGamess, StarsLoseOnlyTheirOwnEnergy) {
  const Read r = read(replaced(text, "     0.1234", "  *********"));
  EXPECT_DOUBLE_EQ(r.data.energy(1, 1), -0.5123);
  EXPECT_DOUBLE_EQ(r.data.energy(2, 1), 0.0);
  EXPECT_DOUBLE_EQ(r.data.energy(3, 1), 0.7777);
  EXPECT_DOUBLE_EQ(r.c[(2 - 1) * 3 + (2 - 1)], 1.020621);
}

// Through the converter: the MO whose energy is asterisks is named on the console with the 0 put
// in its place, and only that one; an output without asterisks names none.
TEST_F(SmallGamess, StarsAreNamedOnTheConsole) {
  QORIX_REQUIRE_CONVERTER();
  const std::string notice = " is printed as asterisks; ";
  qorix::testing::write_file("INPUT.qor", text);
  auto run = qorix::testing::run_converter_status(17, "small.out");
  ASSERT_EQ(run.status_line, "   0   0   0  17   1") << run.console;
  EXPECT_EQ(run.console.find(notice), std::string::npos) << run.console;

  qorix::testing::write_file("INPUT.qor", replaced(text, "     0.1234", "  *********"));
  run = qorix::testing::run_converter_status(17, "small.out");
  ASSERT_EQ(run.status_line, "   0   0   0  17   1") << run.console;
  EXPECT_NE(run.console.find("\n The energy of MO 2 is printed as asterisks; 0.0 hartree is put in its place.\n"),
            std::string::npos)
      << run.console;
  EXPECT_EQ(run.console.find(notice), run.console.rfind(notice)) << run.console;
  const auto files = qorix::testing::read_converted();
  ASSERT_EQ(files.energies.size(), 3u);
  EXPECT_DOUBLE_EQ(files.energies[1], 0.0);
  EXPECT_NEAR(files.energies[0], -0.5123 * 27.2116, 1e-9);
}

TEST_F(SmallGamess, FaultsStopTheConversion) {
  using qorix::conversion::kErrNoMoSection;
  using qorix::conversion::kStopKeepStatus;
  const std::string section = text.substr(text.find("          EIGENVECTORS"));
  struct Case {
    const char* what;
    std::string content;
    int spin_sets;
    int code;
  };
  const Case cases[] = {
      {"section printed twice", text + section, 1, kErrNoMoSection},
      {"one section for two spin sets", text, 2, kErrNoMoSection},
      {"no section", text.substr(0, text.find("          EIGENVECTORS")), 1, kErrNoMoSection},
      {"overlap row index", replaced(text, "    2  H  2  S    0.200000   1.0", "    7  H  2  S    0.200000   1.0"), 1,
       kStopKeepStatus},
      {"MO number line", replaced(text, "                      1          2", "                      4          2"),
       1, kStopKeepStatus},
      {"MO row index", replaced(text, "    3  H  3  X    0.000000", "   30  H  3  X    0.000000"), 1,
       kStopKeepStatus},
      {"file ends inside the section", text.substr(0, text.find("    3  H  3  X    0.000000")), 1,
       kStopKeepStatus},
      {"coefficient not a number", replaced(text, "1.049246", "1.04x246"), 1, kStopKeepStatus},
  };
  for (const auto& c : cases) EXPECT_EQ(error_code(c.content, c.spin_sets), c.code) << c.what;
}

// What the user reads when a printed index is off: the file and line, an empty line, the kind of
// block with the numbers compared, then the offending line as read (80 columns after one blank).
TEST_F(SmallGamess, MismatchDiagnosticsShowTheNumbersAndTheLine) {
  auto message_of = [&](const std::string& content) {
    try {
      read(content);
    } catch (const qorix::QorixError& e) {
      return std::string(e.what());
    }
    return std::string("no stop");
  };
  auto as_read = [](const std::string& line) { return " " + line + std::string(80 - line.size(), ' '); };
  // Where the fault stands, in the form of the converter's other stops.
  auto at_line = [](int line) {
    return " Line " + std::to_string(line) +
           " of INPUT.qor: the index printed there is not the one expected; a row is missing, doubled or out of place.\n";
  };
  struct Case {
    const char* what;
    std::string from, to;
    std::string expected;
  };
  const Case cases[] = {
      {"overlap row: block start, expected row, printed row", "    2  H  2  S    0.200000   1.0",
       "    7  H  2  S    0.200000   1.0",
       at_line(12) + "\nOverlap     1:    2    7\n" + as_read("    7  H  2  S    0.200000   1.000000")},
      {"MO-number line: block start and the printed first MO", "                      1          2",
       "                      4          2",
       at_line(18) + "\nMO     1:    4\n" + as_read("                      4          2          3")},
      {"MO row: the MOs before the block, expected row, printed row", "    3  H  3  X    0.000000",
       "   30  H  3  X    0.000000",
       at_line(23) + "\nMO     0:    3   30\n" + as_read("   30  H  3  X    0.000000   0.000000   1.049246")},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(replaced(text, c.from, c.to)), c.expected) << c.what;
}

}  // namespace
