// The suite's own text format: small restricted and unrestricted files through the reader and
// through the converter, and a copy with one fault for each way such a file can be wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conversion/converter_error.hpp"
#include "conversion/package_reader.hpp"
#include "converted_files.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using qorix::conversion::OrbitalData;
using qorix::testing::read_file;
using qorix::testing::TempDir;
using qorix::testing::write_file;

fs::path own_data() { return fs::path(QORIX_TEST_DATA) / "conversion" / "data" / "own"; }

class OwnFormat : public ::testing::Test {
 protected:
  OrbitalData read(const std::string& content, int spin_sets) {
    return qorix::testing::read_as_input(content, spin_sets, 3, 3, qorix::conversion::READTURBO);
  }
  int error_code(const std::string& content, int spin_sets) {
    return qorix::testing::error_code_of([&] { read(content, spin_sets); });
  }
  static std::string replaced(std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return s;
  }
  // The file with the occupations of its first blocks, in file order, printed as given.
  static std::string with_occupations(std::string s, const std::vector<std::string>& printed) {
    std::size_t at = 0;
    for (const std::string& occupation : printed) {
      at = s.find("Occup= ", at) + 7;
      s.replace(at, occupation.size(), occupation);
    }
    return s;
  }
  // The "[overlap matrix]" section moved before the "[MO]" section.
  static std::string sections_swapped(const std::string& s) {
    const std::size_t mo = s.find("[MO]"), overlap = s.find("[overlap matrix]"), end = s.find("[end]");
    return s.substr(0, mo) + s.substr(overlap, end - overlap) + s.substr(mo, overlap - mo) + s.substr(end);
  }
  // Each block's occupation line moved before its spin line.
  static std::string occupation_before_spin(std::string s) {
    for (std::size_t at = s.find(" Spin="); at != std::string::npos; at = s.find(" Spin=", at)) {
      const std::size_t occupation = s.find('\n', at) + 1, after = s.find('\n', occupation) + 1;
      s = s.substr(0, at) + s.substr(occupation, after - occupation) + s.substr(at, occupation - at) + s.substr(after);
      at = after;
    }
    return s;
  }
  // Runs the converter as the driver does, with its note that INPUT.qor is a copy of water.qor.
  qorix::testing::RunResult convert(const std::string& content) {
    write_file("INPUT.qor", content);
    write_file("INPUT.origin", " 0\nwater.qor\n");
    return qorix::testing::run_converter_status(11, "water.qor");
  }
  TempDir dir;
  std::string restricted = read_file(own_data() / "restricted.qor");
  std::string unrestricted = read_file(own_data() / "unrestricted.qor");
};

TEST_F(OwnFormat, RestrictedFileFillsEveryArray) {
  OrbitalData d = read(restricted, 1);
  EXPECT_DOUBLE_EQ(d.energy(1, 1), -2.4);
  EXPECT_DOUBLE_EQ(d.energy(3, 1), 0.2);
  EXPECT_EQ(d.symmetry(3, 1), "B1 ");
  EXPECT_DOUBLE_EQ(d.coefficient(1, 1, 1), 8.82971786218411E-01);
  EXPECT_DOUBLE_EQ(d.coefficient(3, 3, 1), 1.01511969075069E+00);
  // D-exponent overlap lines of one triangle fill both.
  EXPECT_DOUBLE_EQ(d.overlap()(1, 2), 0.25);
  EXPECT_DOUBLE_EQ(d.overlap()(2, 1), 0.25);
  EXPECT_DOUBLE_EQ(d.overlap()(2, 3), 0.3);
  EXPECT_EQ(d.atom_of(1), 1);
  EXPECT_EQ(d.atom_of(3), 2);
  EXPECT_EQ(d.element(1), "Li");
  EXPECT_EQ(d.angular(1), 0);
  EXPECT_EQ(d.angular(3), 1);
  // Orbital name, then columns 7-12 (atom number and element) in parentheses, cut to 12.
  EXPECT_EQ(d.ao_label(1), "1    s(  1 L");
}

TEST_F(OwnFormat, UnrestrictedBlocksAlternateAlphaAndBeta) {
  OrbitalData d = read(unrestricted, 2);
  EXPECT_DOUBLE_EQ(d.energy(1, 2), -2.35);
  EXPECT_DOUBLE_EQ(d.energy(2, 1), -0.3);
  EXPECT_DOUBLE_EQ(d.energy(2, 2), -0.1);
  EXPECT_EQ(d.symmetry(2, 2), "B1 ");
  EXPECT_DOUBLE_EQ(d.coefficient(1, 2, 2), 8.89010846615866E-01);
  EXPECT_DOUBLE_EQ(d.overlap()(3, 1), 0.1);
}

TEST_F(OwnFormat, AnMoMarkerThatEndsTheOverlapSectionIsRead) {
  OrbitalData d = read(sections_swapped(restricted), 1);
  EXPECT_DOUBLE_EQ(d.overlap()(1, 2), 0.25);
  EXPECT_DOUBLE_EQ(d.energy(1, 1), -2.4);
}

TEST_F(OwnFormat, FaultsStopTheConversionWithTheDriversStatus) {
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"basis-function index", replaced(restricted, "    2   2 H  1    s        1.6", "    5   2 H  1    s        1.6")},
      {"file ends inside a block", restricted.substr(0, restricted.find("    3   2 H  2    px"))},
      {"coefficient not a number", replaced(restricted, "8.82971786218411E-01", "8.8297178621841xE-1")},
      {"overlap index beyond NBF", replaced(restricted, "(      3,              1)", "(      4,              1)")},
      {"overlap index 0", replaced(restricted, "(      2,              1)", "(      2,              0)")},
      {"blank coefficient", replaced(restricted, "8.82971786218411E-01", "                    ")},
      {"energy without its point", replaced(restricted, "Ene=-2.40000000000000E+00", "Ene=-240000000000000E+00 ")},
      {"coefficient beyond the range of numbers", replaced(restricted, "8.82971786218411E-01", "8.8297178621841E+999")},
      {"overlap value shifted into two numbers", replaced(restricted, "2.500000000000000E-01", "2.50000 0000000000E-01")},
  };
  for (const auto& c : cases) EXPECT_EQ(error_code(c.content, 1), qorix::conversion::kStopKeepStatus) << c.what;
}

TEST_F(OwnFormat, IndexMismatchShowsTheMoTheExpectedAndThePrintedIndex) {
  const std::string bad = "    5   2 H  1    s        1.60540324766984E-01";
  std::string message;
  try {
    read(replaced(restricted, "    2   2 H  1    s        1.6", "    5   2 H  1    s        1.6"), 1);
  } catch (const qorix::QorixError& e) {
    message = e.what();
  }
  EXPECT_EQ(message, " Line 10 of INPUT.qor: the index printed there is not the one expected; a row is missing,"
                     " doubled or out of place.\n\nMO     1:    2    5\n " +
                         bad + std::string(80 - bad.size(), ' '));
}

// Files that hold what the analyses cannot work with: the driver's status stays, no file is
// written, and the console names the user's file, the line and the fault. In restricted.qor the
// occupation lines are lines 8, 15 and 22, the "[overlap matrix]" marker is line 26 and S(2,2)
// line 29; in unrestricted.qor the occupation of beta MO 2 is line 29 and S(2,1) line 49. A
// number written one column further right than its field is refused, since the columns read hold
// another number (-7.865 for -0.7865, 2.5 for 0.25, 2 for 0.2); the overlap lines of
// unrestricted.qor give their values with D exponents, read from columns 38-55 only.
TEST_F(OwnFormat, RefusedFilesNameTheFileTheLineAndTheFault) {
  QORIX_REQUIRE_CONVERTER();
  const std::string zero_diagonal = " overlap(      2,              2) =    0.000000000000000E+00";
  const std::string last_diagonal = " overlap(      3,              3) =    1.000000000000000E+00\n";
  const std::string row_five = "    5   2 H  1    s        1.60540324766984E-01";
  // The message for a number past its field: the line, the columns read, then the line itself.
  auto past_field = [](int line, const std::string& columns, const std::string& shown) {
    return " Line " + std::to_string(line) + " of water.qor cannot be read: characters after the number, which is"
           " read in columns " + columns + ".\n " + shown + "\n";
  };
  struct Case {
    const char* what;
    std::string content;
    std::string message;
  };
  const Case cases[] = {
      {"restricted: MO 2 doubly occupied after an empty MO 1",
       with_occupations(restricted, {"0.000000", "2.000000", "0.000000"}),
       " Line 15 of water.qor: MO 2 has occupation 2 after MO 1 with occupation 0; the MOs of a spin set"
       " must come in the order of falling occupation (2, then 1, then 0).\n  Occup= 2.000000\n"},
      {"restricted: 1.5 counts as 1, after an MO of 0.9 that counts as 0",
       with_occupations(restricted, {"2.000000", "0.900000", "1.500000"}),
       " Line 22 of water.qor: MO 3 has occupation 1 after MO 2 with occupation 0;"},
      {"unrestricted: beta MO 2 occupied after an empty beta MO 1",
       // Blocks alpha 1, beta 1, alpha 2, beta 2, ...
       with_occupations(unrestricted, {"1.000000", "0.000000", "1.000000", "1.000000"}),
       " Line 29 of water.qor: beta MO 2 has occupation 1 after beta MO 1 with occupation 0; the MOs of a"
       " spin set must come in the order of falling occupation (2, then 1, then 0).\n  Occup= 1.000000\n"},
      {"restricted: MO 2 doubly occupied after an MO 1 of 3, which counts no electron",
       with_occupations(restricted, {"3.000000", "2.000000", "0.000000"}),
       " Line 15 of water.qor: MO 2 has occupation 2 after MO 1 with occupation 3 (counted as 0); the MOs of a"
       " spin set must come in the order of falling occupation (2, then 1, then 0).\n  Occup= 2.000000\n"},
      {"a total energy one column past its field", replaced(restricted, " -7.86543210000000E+00", "  -7.86543210000000E-01"),
       past_field(3, "2-22", "  -7.86543210000000E-01")},
      {"an orbital energy one column past its field", replaced(restricted, "Ene=-3.00000000000000E-01", "Ene= -3.00000000000000E-01"),
       past_field(13, "6-26", " Ene= -3.00000000000000E-01")},
      {"an occupation past its field", replaced(restricted, "Occup= 0.000000", "Occup= 2.000000E-01"),
       past_field(15, "9-16", " Occup= 2.000000E-01")},
      {"an MO coefficient one column past its field", replaced(restricted, "s        1.60540324766984E-01", "s         1.60540324766984E-01"),
       past_field(10, "27-47", "    2   2 H  1    s         1.60540324766984E-01")},
      {"an overlap (E exponent) one column past its field", replaced(restricted, "=    2.500000000000000E-01", "=     2.500000000000000E-01"),
       past_field(28, "38-60", " overlap(      2,              1) =     2.500000000000000E-01")},
      {"an overlap (D exponent) one column past its field", replaced(unrestricted, "=    2.5000000000D-01", "=     2.5000000000D-01"),
       past_field(49, "38-55", " overlap(      2,              1) =     2.5000000000D-01")},
      {"a diagonal overlap of 0",
       replaced(restricted, " overlap(      2,              2) =    1.000000000000000E+00", zero_diagonal),
       " Line 29 of water.qor: basis function 2 has no norm: its overlap with itself is"
       " 0.000000000000000E+00.\n " +
           zero_diagonal + "\n"},
      {"a diagonal overlap left out", replaced(restricted, last_diagonal, ""),
       " Line 26 of water.qor: basis function 3 has no norm: the [overlap matrix] section from here on gives no"
       " overlap of it with itself.\n"},
      {"a basis-function row out of place",
       replaced(restricted, "    2   2 H  1    s        1.6", "    5   2 H  1    s        1.6"),
       " Line 10 of water.qor: the index printed there is not the one expected; a row is missing, doubled or"
       " out of place.\n\nMO     1:    2    5\n " +
           row_five + std::string(80 - row_five.size(), ' ') + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir case_dir;
    const auto run = convert(c.content);
    EXPECT_EQ(run.status_line, "   1   0   0  11   1");
    EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
    EXPECT_FALSE(fs::exists("qorix.c"));
  }
}

// Layouts the reader takes besides the usual one give the very same intermediate files.
TEST_F(OwnFormat, OtherLayoutsGiveTheFilesOfTheUsualOne) {
  QORIX_REQUIRE_CONVERTER();
  struct Case {
    const char* what;
    std::string usual, other;
  };
  const Case cases[] = {
      {"restricted, overlap section first", restricted, sections_swapped(restricted)},
      {"unrestricted, overlap section first", unrestricted, sections_swapped(unrestricted)},
      {"restricted, occupation line before spin line", restricted, occupation_before_spin(restricted)},
      {"unrestricted, occupation line before spin line", unrestricted, occupation_before_spin(unrestricted)},
  };
  const char* const written[] = {"qorix.c", "qorix.e", "qorix.o", "qorix.g", "qorix.aa", "qorix.ab", "qorix.ao", "INPUT.ind"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.usual, c.other);
    std::vector<std::string> usual, other;
    for (auto [content, files] : {std::pair{&c.usual, &usual}, std::pair{&c.other, &other}}) {
      TempDir case_dir;
      const auto run = convert(*content);
      ASSERT_EQ(run.status_line, "   0   0   0  11   1") << run.console;
      for (const char* name : written) files->push_back(read_file(name));
    }
    for (std::size_t k = 0; k < usual.size(); ++k) EXPECT_EQ(other[k], usual[k]) << written[k];
  }
}

// What stays allowed: occupations that fall or stay after the cut toward zero, and an
// off-diagonal overlap element left out, which is a zero.
TEST_F(OwnFormat, OccupationsInOrderAndOffDiagonalOmissionsConvert) {
  QORIX_REQUIRE_CONVERTER();
  struct Case {
    const char* what;
    std::string content;
    double s13;
  };
  const Case cases[] = {
      {"as written", restricted, 0.1},
      {"1.9999 after 2 and 0.5 after it", with_occupations(restricted, {"2.000000", "1.999900", "0.500000"}), 0.1},
      {"S(1,3) left out", replaced(restricted, " overlap(      3,              1) =    1.000000000000000E-01\n", ""),
       0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir case_dir;
    const auto run = convert(c.content);
    ASSERT_EQ(run.status_line, "   0   0   0  11   1") << run.console;
    const auto f = qorix::testing::read_converted();
    EXPECT_DOUBLE_EQ(f.s(1, 3), c.s13);
    EXPECT_DOUBLE_EQ(f.s(2, 3), 0.3);
  }
}

// Through the converter: the pre-scan's counts, the reader's arrays, the written files.
TEST_F(OwnFormat, ConverterWritesOrthonormalOccupiedOrbitals) {
  QORIX_REQUIRE_CONVERTER();
  struct Case {
    std::string file;
    int spin_sets;
    int occupied_alpha, occupied_beta;
  };
  const Case cases[] = {{restricted, 1, 1, 1}, {unrestricted, 2, 2, 1}};
  for (const auto& c : cases) {
    write_file("INPUT.qor", c.file);
    auto run = qorix::testing::run_converter_status(11, "mine.txt");
    ASSERT_EQ(run.status_line, "   0   0   0  11   1") << run.console;
    auto f = qorix::testing::read_converted();
    ASSERT_EQ(f.nbf, 3);
    ASSERT_EQ(f.spin_sets, c.spin_sets);
    EXPECT_EQ(f.occupied[0], c.occupied_alpha);
    EXPECT_EQ(f.occupied[1], c.occupied_beta);
    EXPECT_NEAR(f.s(1, 2), 0.25, 1e-9);
    EXPECT_NEAR(f.s(2, 3), 0.3, 1e-9);
    for (int spin = 1; spin <= f.spin_sets; ++spin)
      for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b)
          EXPECT_NEAR(f.mo_overlap(a, b, spin), a == b ? 1.0 : 0.0, 1e-8) << spin << " " << a << " " << b;
    EXPECT_EQ(f.symmetry.at(2), "B1 ");
    EXPECT_EQ(f.angular, (std::vector<int>{0, 0, 1}));
  }
}

}  // namespace
