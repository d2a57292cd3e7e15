// The suite's own text format: small restricted and unrestricted files through the reader and
// through the converter, and a copy with one fault for each way such a file can be wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
  // The file with `count` lines from line `first` (counted from 1) replaced by `text`, which
  // holds whole lines (each ended by LF) or nothing.
  static std::string lines_replaced(const std::string& s, int first, int count, const std::string& text) {
    std::size_t from = 0;
    for (int k = 1; k < first; ++k) from = s.find('\n', from) + 1;
    std::size_t to = from;
    for (int k = 0; k < count; ++k) to = s.find('\n', to) + 1;
    return s.substr(0, from) + text + s.substr(to);
  }
  // Line `number` of the file, with its LF.
  static std::string line_of(const std::string& s, int number) {
    std::size_t from = 0;
    for (int k = 1; k < number; ++k) from = s.find('\n', from) + 1;
    return s.substr(from, s.find('\n', from) + 1 - from);
  }
  // The file up to (not including) the first `text`, and `keep` characters of it.
  static std::string cut_at(const std::string& s, const std::string& text, std::size_t keep = 0) {
    return s.substr(0, s.find(text) + keep);
  }
  // A tab after every number that ends its line (the symmetry label excepted).
  static std::string tabs_after_numbers(const std::string& s) {
    std::string out;
    for (std::size_t from = 0; from < s.size();) {
      const std::size_t end = s.find('\n', from);
      std::string line = s.substr(from, end - from);
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line.back())) && line.find("Sym=") == std::string::npos)
        line += '\t';
      out += line + '\n';
      from = end + 1;
    }
    return out;
  }
  // The unrestricted file's blocks in another order, given as block numbers in file order.
  static std::string blocks_reordered(const std::string& s, const std::vector<int>& order) {
    const std::size_t first = s.find(" Sym="), end = s.find("[overlap matrix]");
    std::vector<std::string> blocks;
    for (std::size_t at = first; at < end;) {
      const std::size_t next = std::min(s.find(" Sym=", at + 1), end);
      blocks.push_back(s.substr(at, next - at));
      at = next;
    }
    std::string text = s.substr(0, first);
    for (int block : order) text += blocks.at(static_cast<std::size_t>(block - 1));
    return text + s.substr(end);
  }
  // Runs the converter as the driver does, with its note that INPUT.qor is a copy of water.qor.
  qorix::testing::RunResult convert(const std::string& content) {
    write_file("INPUT.qor", content);
    write_file("INPUT.origin", " 0\nwater.qor\n");
    return qorix::testing::run_converter_status(11, "water.qor");
  }
  // Converts both files, each in a folder of its own: both convert, to the same files.
  void expect_same_files(const std::string& other, const std::string& usual) {
    const char* const written[] = {"qorix.c", "qorix.e", "qorix.o", "qorix.g", "qorix.aa", "qorix.ab", "qorix.ao", "INPUT.ind"};
    std::vector<std::string> files[2];
    for (int k = 0; k < 2; ++k) {
      TempDir case_dir;
      const auto run = convert(k == 0 ? usual : other);
      ASSERT_EQ(run.status_line, "   0   0   0  11   1") << run.console;
      for (const char* name : written) files[k].push_back(read_file(name));
    }
    for (std::size_t k = 0; k < files[0].size(); ++k) EXPECT_EQ(files[1][k], files[0][k]) << written[k];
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.usual, c.other);
    expect_same_files(c.other, c.usual);
  }
}

// One table of layouts, each made from the manual's three-function restricted file of section 1.4
// (restricted.qor, 33 lines) or the small unrestricted file beside it (54 lines: blocks of seven
// lines from line 5, MO 1 alpha, MO 1 beta, MO 2 alpha, ...; the overlap elements from line 48,
// written with D exponents). A layout the reader has no place for is refused at its line with
// what belongs there, the driver's status staying; the others give the very files of the usual
// layout. Line numbers are those of the edited file.
TEST_F(OwnFormat, EachLayoutIsRefusedAtItsLineOrGivesTheFilesOfTheUsualOne) {
  QORIX_REQUIRE_CONVERTER();
  auto refused = [](int line, const std::string& why, const std::string& record) {
    return " Line " + std::to_string(line) + " of water.qor: " + why + ".\n " + record + "\n";
  };
  auto left_of_field = [](int line, int column, const std::string& columns, const std::string& record) {
    return " Line " + std::to_string(line) + " of water.qor cannot be read: the number reaches into column " +
           std::to_string(column) + ", left of its field, which is read in columns " + columns + ".\n " + record +
           "\n";
  };
  const std::string head_pair =
      "; the two lines after a block's Ene= line are its Spin= line and its Occup= line, in either order";
  const std::string block_order = "the blocks go MO by MO, alpha then beta (MO 1 alpha, MO 1 beta, MO 2 alpha, ...)";
  const std::string rows_of_three = "; a block has one row for each of the 3 basis functions that the [overlap matrix]"
                                    " section gives";
  const std::string swapped = sections_swapped(restricted);
  const std::size_t mo = restricted.find("[MO]"), overlap = restricted.find("[overlap matrix]");
  const std::string mo_section = restricted.substr(mo, overlap - mo);
  struct Case {
    const char* what;
    std::string content;
    std::string message;  // a part of the console text of a refused layout
    const std::string* usual = nullptr;  // for a layout taken as the usual one: that file
  };
  const Case cases[] = {
      // Numbers beside their fields: the columns read would hold another number.
      {"a coefficient begun one column left, its sign in column 26",
       replaced(restricted, "s       -5.03289700781339E-01", "s      -5.03289700781339E-01 "),
       left_of_field(16, 26, "27-47", "    1   1 Li 1    s      -5.03289700781339E-01")},
      {"Ene= with the blank before the number removed",
       replaced(restricted, " Ene=-2.40000000000000E+00", "Ene=-2.40000000000000E+00"),
       left_of_field(6, 5, "6-26", "Ene=-2.40000000000000E+00")},
      {"an occupation one column left", replaced(restricted, " Occup= 2.000000", " Occup=2.000000"),
       left_of_field(8, 8, "9-16", " Occup=2.000000")},
      {"an overlap (E exponent) begun in column 37",
       replaced(restricted, "=    2.500000000000000E-01", "= -2.500000000000000E-01   "),
       left_of_field(28, 37, "38-60", " overlap(      2,              1) = -2.500000000000000E-01")},
      {"an overlap (D exponent) begun in column 37",
       replaced(unrestricted, "=    2.5000000000D-01", "= -2.5000000000D-01  "),
       left_of_field(49, 37, "38-55", " overlap(      2,              1) = -2.5000000000D-01")},
      {"the total energy one column left", replaced(restricted, " -7.86543210000000E+00", "-7.86543210000000E+00"),
       left_of_field(3, 1, "2-22", "-7.86543210000000E+00")},
      // The total energy.
      {"no [SCF Energy / Hartree] section",
       replaced(restricted, "[SCF Energy / Hartree]\n -7.86543210000000E+00\n", ""),
       " water.qor cannot be converted: it has no [SCF Energy / Hartree] section with the total energy.\n"},
      {"no number on the line after [SCF Energy / Hartree]", replaced(restricted, " -7.86543210000000E+00\n", "\n"),
       " Line 3 of water.qor cannot be read: the total energy of the [SCF Energy / Hartree] section is expected in"
       " columns 2-22, which hold a blank number field.\n"},
      // The end of the file inside a block, in either section order.
      {"cut inside [MO], the MOs first", cut_at(restricted, "    3   2 H  2    px       1.01511969075069E+00"),
       " The file water.qor ends where row 3 of the block of MO 3 is expected, inside the [MO] section after line"
       " 24.\n"},
      {"cut inside [MO], the overlap section first", cut_at(swapped, "    3   2 H  2    px       1.01511969075069E+00"),
       " The file water.qor ends where row 3 of the block of MO 3 is expected, inside the [MO] section after line"
       " 31.\n"},
      {"cut inside the last coefficient, the overlap section first", cut_at(swapped, "1.01511969075069E+00", 16),
       refused(32, "the file ends in this line, which has no line end; a file cut short ends so, and the number at"
                   " its end may be cut: end the line if it is whole",
               "    3   2 H  2    px       1.01511969075069")},
      // The two lines after Ene=: one Spin= line and one Occup= line.
      {"a second Occup= line in place of MO 1's Spin= line (unrestricted)",
       lines_replaced(unrestricted, 7, 1, " Occup= 1.000000\n"),
       refused(8, "a second Occup= line where the block's Spin= line is expected" + head_pair, " Occup= 1.000000")},
      {"another line in place of MO 2's Spin= line", lines_replaced(restricted, 14, 1, " Sym=     A1\n"),
       refused(14, "the block's Spin= line or its Occup= line is expected here" + head_pair, " Sym=     A1")},
      {"the last block without its Occup= line", lines_replaced(restricted, 22, 1, ""),
       refused(22, "the block's Occup= line is expected here" + head_pair,
               "    1   1 Li 1    s       -1.85765933856573E-01")},
      {"an Occup= line doubled after the Spin= line", lines_replaced(restricted, 8, 1, " Occup= 2.000000\n Occup= 2.000000\n"),
       refused(9, "a second Occup= line where row 1 of the block of MO 1 is expected" + head_pair, " Occup= 2.000000")},
      // Spin sets by their places, confirmed by their labels.
      {"every MO's beta block before its alpha block", blocks_reordered(unrestricted, {2, 1, 4, 3, 6, 5}),
       refused(7, "a Beta block first; " + block_order + ", so the first block is the alpha block of MO 1",
               " Spin= Beta")},
      {"all alpha blocks before all beta blocks", blocks_reordered(unrestricted, {1, 3, 5, 2, 4, 6}),
       refused(28, "a Beta block where the block of MO 4 is expected: the first two blocks are both Alpha, which"
                   " makes the file spin-restricted; in a spin-unrestricted file " + block_order,
               " Spin= Beta")},
      {"beta MO 2 labelled Alpha", lines_replaced(unrestricted, 28, 1, " Spin= Alpha\n"),
       refused(28, "an Alpha block where the beta block of MO 2 is expected; " + block_order, " Spin= Alpha")},
      {"Spin= beta in lower case", lines_replaced(unrestricted, 14, 1, " Spin= beta\n"),
       refused(14, "the spin line reads \"Spin= beta\"; a block's spin line is \"Spin= Alpha\" or \"Spin= Beta\","
                   " written so",
               " Spin= beta")},
      {"the beta block of the last MO left out", lines_replaced(unrestricted, 40, 7, ""),
       refused(40, "the beta block of MO 3 is expected here, before the end of the [MO] section; " + block_order,
               "[overlap matrix]")},
      // Exactly one row per basis function.
      {"a row doubled at the end of the last block",
       lines_replaced(restricted, 25, 1, line_of(restricted, 25) + line_of(restricted, 25)),
       refused(26, "a row after the last basis-function row of the block of MO 3" + rows_of_three,
               "    3   2 H  2    px       1.01511969075069E+00")},
      {"a row doubled at the end of MO 1's block",
       lines_replaced(restricted, 11, 1, line_of(restricted, 11) + line_of(restricted, 11)),
       refused(12, "a row after the last basis-function row of the block of MO 1" + rows_of_three,
               "    3   2 H  2    px       2.40810487150476E-01")},
      {"the last row of MO 1's block left out", lines_replaced(restricted, 11, 1, ""),
       refused(11, "row 3 of the block of MO 1 is expected here" + rows_of_three, " Sym=     A1")},
      // Atoms and elements, which the analyses group and name the basis functions by.
      {"no element symbol", replaced(restricted, "    2   2 H  1    s        1.6", "    2   2    1    s        1.6"),
       refused(10, "no element symbol in columns 11-12", "    2   2    1    s        1.60540324766984E-01")},
      {"an atom number beyond the atoms", replaced(restricted, "    3   2 H  2    px       2.4", "    3   9 H  2    px       2.4"),
       refused(11, "basis function 3 is on atom 9, but no basis function is on atom 3; the atoms are numbered 1, 2,"
                   " 3, ... without gaps",
               "    3   9 H  2    px       2.40810487150476E-01")},
      // The overlap section, to the next section or the end of the file.
      {"a blank line inside the overlap section", lines_replaced(restricted, 28, 0, "\n"),
       " Line 28 of water.qor: a blank line inside the [overlap matrix] section; its element lines follow one another"
       " up to the next section (a line that begins with \"[\") or the end of the file.\n"},
      {"another line inside the overlap section", lines_replaced(restricted, 30, 0, " end of row 2\n"),
       refused(30, "an element line of the [overlap matrix] section (\" overlap(  i,  j) = value\") or the next"
                   " section (a line that begins with \"[\") is expected here",
               " end of row 2")},
      {"the overlap section cut short", cut_at(restricted, " overlap(      3,              1)"),
       refused(11, "a row after the last basis-function row of the block of MO 1; a block has one row for each of"
                   " the 2 basis functions that the [overlap matrix] section gives",
               "    3   2 H  2    px       2.40810487150476E-01")},
      // One of each section.
      {"a second [MO] section", replaced(restricted, "[overlap matrix]", mo_section + "[overlap matrix]"),
       refused(26, "a second [MO] section; the file holds one of each section", "[MO]")},
      {"no [MO] section", replaced(restricted, mo_section, ""), " water.qor cannot be converted: it has no [MO] section.\n"},
      {"a block after the end of the [MO] section", lines_replaced(restricted, 19, 0, "[end]\n"),
       refused(20, "a line of an MO block outside the [MO] section, which runs from its marker line to the next line"
                   " that begins with \"[\" or to the end of the file",
               " Sym=     B1")},
      // Layouts taken as the usual one.
      {"a tab after every number", tabs_after_numbers(restricted), "", &restricted},
      {"unrestricted: overlap section first, Occup= before Spin=, a tab after every number",
       tabs_after_numbers(occupation_before_spin(sections_swapped(unrestricted))), "", &unrestricted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.usual) {
      expect_same_files(c.content, *c.usual);
      continue;
    }
    TempDir case_dir;
    const auto run = convert(c.content);
    EXPECT_EQ(run.status_line, "   1   0   0  11   1");
    EXPECT_NE(run.console.find(c.message), std::string::npos) << "expected:\n" << c.message << "console:\n" << run.console;
    EXPECT_FALSE(fs::exists("qorix.c"));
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
