// Real package outputs broken by one small edit each, the way a damaged or hand-edited log
// reaches the converter: a lost or mangled header count, a missing section, a blank, shifted or
// malformed number field, a row index of asterisks, a value beyond any range. Each must end the
// conversion with its error and a message, never with the status of a good conversion.
#include <algorithm>
#include <filesystem>

#include "converted_files.hpp"
#include "program_runner.hpp"

namespace qorix::testing {
namespace {

// One edit of a fixture: `from` (its first occurrence after `anchor`) becomes `to`.
struct Edit {
  std::string anchor, from, to;
};

std::string edited(const std::string& fixture, const Edit& edit) {
  std::string text = read_file(fixtures() / fixture);
  const std::size_t start = edit.anchor.empty() ? 0 : text.find(edit.anchor);
  const std::size_t at = start == std::string::npos ? start : text.find(edit.from, start);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the fixture " << fixture << " holds no \"" << edit.from << "\"";
    return text;
  }
  return text.replace(at, edit.from.size(), edit.to);
}

// Converts the edited copy of the fixture in the current folder, as the driver starts the
// converter on it; the console text.
std::string convert_edited(const std::string& fixture, const Edit& edit, int package_code,
                           const std::string& file_name) {
  write_file("INPUT.qor", edited(fixture, edit));
  return run_converter(package_code, file_name);
}

struct BrokenCase {
  const char* what;
  Edit edit;
  std::string status;   // the first 20 characters of jobstat.txt afterwards
  std::string message;  // a part of the console text; empty for the silent error codes
};

// Runs the converter on each broken copy in a fresh folder: the expected status record, the
// message, and none of the intermediate files.
void expect_refused(const std::string& fixture, int package_code, const std::vector<BrokenCase>& cases) {
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string console = convert_edited(fixture, c.edit, package_code, "broken.log");
    EXPECT_EQ(read_file("jobstat.txt").substr(0, 20), c.status);
    if (!c.message.empty()) {
      EXPECT_NE(console.find(c.message), std::string::npos) << console;
    }
    EXPECT_FALSE(std::filesystem::exists("qorix.c"));
    EXPECT_FALSE(std::filesystem::exists("qorix.o"));
  }
}

const std::string kDriversStatus18 = "   1   0   0  18   1";
const std::string kDriversStatus17 = "   1   0   0  17   1";

TEST(BrokenInputs, GaussianLogsAreRefused) {
  const std::string fixture = "gaussian/g09-dvb_sp.out";
  QORIX_REQUIRE_FIXTURE(fixture);
  QORIX_REQUIRE_CONVERTER();
  const std::string mo = "Molecular Orbital Coefficients";
  const std::string electrons = "    35 alpha electrons       35 beta electrons\n";
  const std::vector<BrokenCase> cases = {
      {"electron counts deleted", {"", electrons, ""}, kDriversStatus18,
       "gives 0 alpha- and 0 beta-spin electrons for 60 MOs"},
      {"electron count -1", {"", "    35 alpha", "    -1 alpha"}, kDriversStatus18,
       "gives -1 alpha- and 35 beta-spin electrons"},
      {"electron count 99999", {"", "    35 alpha", " 99999 alpha"}, kDriversStatus18,
       "gives 99999 alpha- and 35 beta-spin electrons"},
      {"NBsUse below the MOs printed", {"", "NBsUse=    60", "NBsUse=    58"}, kDriversStatus18,
       "does not number MOs 56 to 58 of the 58"},
      {"NBsUse a whole block below the MOs printed", {"", "NBsUse=    60", "NBsUse=    55"},
       kDriversStatus18, "go on beyond the 55 MOs"},
      {"20,000 basis functions claimed by a 400 KB log", {"", "    60 basis functions,", " 20000 basis functions,"},
       kDriversStatus18, "cannot hold what the header gives: 20000 basis functions"},
      {"blank coefficient field", {mo, "   0.69929", "          "}, kDriversStatus18,
       "a blank number field in columns 22-31"},
      {"row shifted right by two columns", {mo, "   2        2S          0.03157", "   2        2S            0.03157"},
       kDriversStatus18, "blanks inside the number in columns 32-41"},
      {"row index of asterisks where the index fits", {mo, "\n   3        2PX", "\n****        2PX"},
       kDriversStatus18, "the row index is asterisks where row 3 would fit"},
      {"sign inside the mantissa", {mo, "  -0.00005", "  -0.00-05"}, kDriversStatus18,
       "a misplaced sign or character in columns 22-31"},
      {"coefficient without its point", {mo, "   0.69929", "   0969929"}, kDriversStatus18,
       "a number without its decimal point in columns 22-31"},
      {"overlap beyond the range of numbers", {"*** Overlap ***", "  0.248362D+00", "  0.24836D+999"},
       kDriversStatus18, "a number too large to hold in columns 8-21"},
      {"MO row index off", {mo, "\n   4        2PY", "\n   9        2PY"}, kDriversStatus18,
       "MO     0:    4    9"},
      {"overlap section missing", {"", "*** Overlap ***", "*** Ovrlap ***"}, " 260   0   0  18   0", ""},
  };
  expect_refused(fixture, 18, cases);
}

TEST(BrokenInputs, GamessOutputsAreRefused) {
  const std::string fixture = "gamess/gamess2017-dvb_sp.out";
  QORIX_REQUIRE_FIXTURE(fixture);
  QORIX_REQUIRE_CONVERTER();
  const std::string vectors = "EIGENVECTORS";
  const std::string count = "NUMBER OF CARTESIAN GAUSSIAN BASIS FUNCTIONS =   60";
  const std::vector<BrokenCase> cases = {
      {"overlap heading deleted", {"", " OVERLAP MATRIX", "               "}, " 260   0   0  17   0", ""},
      {"basis-function count of 1", {"", count, "NUMBER OF CARTESIAN GAUSSIAN BASIS FUNCTIONS =    1"},
       kDriversStatus17, "gives 35 alpha- and 35 beta-spin electrons for 1 MOs"},
      {"basis-function count one short", {"", count, "NUMBER OF CARTESIAN GAUSSIAN BASIS FUNCTIONS =   59"},
       kDriversStatus17, "the OVERLAP MATRIX goes on beyond the 59 rows"},
      {"20,000 basis functions claimed by a 200 KB output",
       {"", count, "NUMBER OF CARTESIAN GAUSSIAN BASIS FUNCTIONS =20000"}, kDriversStatus17,
       "cannot hold what the header gives: 20000 basis functions"},
      {"occupied count above the MOs", {"", "(ALPHA)          =   35", "(ALPHA)          =   61"},
       kDriversStatus17, "gives 61 alpha- and 35 beta-spin electrons for 60 MOs"},
      {"blank coefficient field", {vectors, "   0.699297", "           "}, kDriversStatus17,
       "a blank number field in columns 16-26"},
      {"row shifted right by two columns", {vectors, "    2  C  1  S    0.031568", "    2  C  1  S      0.031568"},
       kDriversStatus17, "blanks inside the number in columns 27-37"},
      {"row index of asterisks where the index fits", {vectors, "\n    3  C  1  X", "\n*****  C  1  X"},
       kDriversStatus17, "the row index is asterisks where row 3 would fit"},
      {"sign inside the mantissa", {vectors, "  -0.027509", "   -0.00-05"}, kDriversStatus17,
       "a misplaced sign or character in columns 38-48"},
      {"coefficient without its point", {vectors, "   0.699297", "   0699297 "}, kDriversStatus17,
       "a number without its decimal point in columns 16-26"},
      {"overlap beyond the range of numbers", {"OVERLAP MATRIX", "   0.248362", "0.2483D+999"},
       kDriversStatus17, "a number too large to hold in columns 16-26"},
      {"MO numbers of a block off", {vectors, "                      6          7", "                      6          8"},
       kDriversStatus17, "does not number MOs 6 to 10"},
  };
  expect_refused(fixture, 17, cases);
}

// Four-letter labels of g functions touch the atom number ("C  1XXXX"): the row is read by its
// position, and the conversion goes on with the atom and the label the row gives.
TEST(BrokenInputs, GamessFourLetterLabelsAreReadByPosition) {
  const std::string fixture = "gamess/gamess2017-dvb_sp.out";
  QORIX_REQUIRE_FIXTURE(fixture);
  QORIX_REQUIRE_CONVERTER();
  struct Case {
    Edit edit;
    int bf;
    std::string label;
    int atom;
  };
  const Case cases[] = {
      {{"EIGENVECTORS", "    5  C  1  Z ", "    5  C  1XXXX"}, 5, "XXXX(C1)    ", 1},
      {{"EIGENVECTORS", "   51  C 15  Z ", "   51  C 15XXXX"}, 51, "XXXX(C15)   ", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string console = convert_edited(fixture, c.edit, 17, "g.out");
    ASSERT_EQ(read_file("jobstat.txt"), "   0   0   0  17   1\n") << console;
    const ConvertedFiles files = read_converted();
    EXPECT_EQ(files.ao_labels.at(c.bf - 1), c.label);
    EXPECT_EQ(files.atoms.at(c.bf - 1), c.atom);
    EXPECT_EQ(files.angular.at(c.bf - 1), -1);  // beyond f: no shell row
  }
}

// A finite number that the intermediate file cannot hold: a coefficient or an overlap too wide
// for its fixed field (it would be written as asterisks), an orbital energy or a total energy of
// 1E+100 or more, in hartree or after the turn into eV (the analysis programs refuse such a value
// in INPUT.e, far from its cause). Each is refused where it is read, with the line, as a
// malformed field is; every package reader, each kind of value.
const std::string kTooLarge = "cannot be read: a number too large for ";
const std::string kCoefficient = "a coefficient of INPUT.c (15 columns)";
const std::string kOverlap = "an overlap of INPUT.o (12 columns)";
const std::string kEnergy = "an orbital energy in eV";
const std::string kTotalEnergy = "the total energy of INPUT.e";

TEST(OversizedValues, GaussianLogsAreRefusedAtTheirLine) {
  const std::string fixture = "gaussian/g09-dvb_sp.out";
  QORIX_REQUIRE_FIXTURE(fixture);
  QORIX_REQUIRE_CONVERTER();
  const std::string mo = "Molecular Orbital Coefficients";
  const std::string at_3850 = "Line 3850 of INPUT.qor " + kTooLarge + kCoefficient + ", in columns 22-31.";
  const std::vector<BrokenCase> cases = {
      {"the coefficient -0.19E43", {mo, "   0.69929", "  -0.19E43"}, kDriversStatus18, at_3850},
      // F15.9 holds 5 integer digits, 4 with a minus sign.
      {"a coefficient of 100000", {mo, "   0.69929", "100000.000"}, kDriversStatus18, at_3850},
      {"a coefficient of -10000", {mo, "   0.69929", " -10000.00"}, kDriversStatus18, at_3850},
      {"an overlap of 248.362", {"*** Overlap ***", "  0.248362D+00", "  0.248362D+03"}, kDriversStatus18,
       kTooLarge + kOverlap + ", in columns 8-21."},
      {"an overlap of -10", {"*** Overlap ***", "  0.248362D+00", " -0.100000D+02"}, kDriversStatus18,
       kTooLarge + kOverlap + ", in columns 8-21."},
      {"an energy that overflows in eV", {mo, "-10.02021", "-.19D+308"}, kDriversStatus18,
       "Line 3849 of INPUT.qor " + kTooLarge + kEnergy + ", in columns 22-31."},
      {"an energy of 1.0D+300", {mo, "-10.02021", " 1.0D+300"}, kDriversStatus18,
       "Line 3849 of INPUT.qor " + kTooLarge + kEnergy + ", in columns 22-31."},
      {"an energy of -1.0D+100", {mo, "-10.02021", "-1.0D+100"}, kDriversStatus18,
       "Line 3849 of INPUT.qor " + kTooLarge + kEnergy + ", in columns 22-31."},
      // 3.7E+98 hartree are 1.007E+100 eV.
      {"an energy of 1E+100 only in eV", {mo, "-10.02021", " 0.37D+99"}, kDriversStatus18,
       "Line 3849 of INPUT.qor " + kTooLarge + kEnergy + ", in columns 22-31."},
      {"a coefficient of 1.0D+100", {mo, "   0.69929", "  1.0D+100"}, kDriversStatus18, at_3850},
      {"an overlap of -1.0D+100", {"*** Overlap ***", "  0.248362D+00", " -0.10000D+101"}, kDriversStatus18,
       kTooLarge + kOverlap + ", in columns 8-21."},
      {"a total energy of 1.0D+300", {"SCF Done:", "-382.308266580", "1.0D+300"}, kDriversStatus18,
       "Line 3812 of INPUT.qor " + kTooLarge + kTotalEnergy + ", in columns 24-39."},
  };
  expect_refused(fixture, 18, cases);
}

TEST(OversizedValues, GamessOutputsAreRefusedAtTheirLine) {
  const std::string fixture = "gamess/gamess2017-dvb_sp.out";
  QORIX_REQUIRE_FIXTURE(fixture);
  QORIX_REQUIRE_CONVERTER();
  const std::string vectors = "EIGENVECTORS";
  const std::vector<BrokenCase> cases = {
      {"the coefficient -0.19E43", {vectors, "   0.699297", " -0.190E+43"}, kDriversStatus17,
       "Line 1868 of INPUT.qor " + kTooLarge + kCoefficient + ", in columns 16-26."},
      {"an overlap of 248.362", {"OVERLAP MATRIX", "   0.248362", " 248.362000"}, kDriversStatus17,
       "Line 441 of INPUT.qor " + kTooLarge + kOverlap + ", in columns 16-26."},
      {"an energy that overflows in eV", {vectors, "  -10.0162", " -1.9D+307"}, kDriversStatus17,
       "Line 1866 of INPUT.qor " + kTooLarge + kEnergy},
      {"an energy of 1.0D+300", {vectors, "  -10.0162", "  1.0D+300"}, kDriversStatus17,
       "Line 1866 of INPUT.qor " + kTooLarge + kEnergy + ", in columns 16-26."},
      {"a coefficient of -1.0D+100", {vectors, "   0.699297", "-1.000D+100"}, kDriversStatus17,
       "Line 1868 of INPUT.qor " + kTooLarge + kCoefficient + ", in columns 16-26."},
      {"a total energy of 1.0D+100", {"FINAL R-B3LYP", "-382.0506353326", "   1.00000D+100"}, kDriversStatus17,
       "Line 1857 of INPUT.qor " + kTooLarge + kTotalEnergy},
  };
  expect_refused(fixture, 17, cases);
}

// Just below 1E+100 an energy is written as read: the analysis programs take it back.
TEST(OversizedValues, EnergiesJustBelowTheLimitAreConverted) {
  const std::string fixture = "gaussian/g09-dvb_sp.out";
  QORIX_REQUIRE_FIXTURE(fixture);
  QORIX_REQUIRE_CONVERTER();
  struct Case {
    const char* what;
    Edit edit;
    std::size_t record;  // of qorix.e
    double expected;     // the value read back from its last word
  };
  const Case cases[] = {
      // 3.6E+98 hartree are 9.796E+99 eV.
      {"the first MO energy 3.6D+98", {"Molecular Orbital Coefficients", "-10.02021", " 0.36D+99"}, 2,
       3.6e98 * 27.2116},
      {"a total energy of 9.9D+99", {"SCF Done:", "-382.308266580", "9.9D+99"}, 0, 9.9e99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string console = convert_edited(fixture, c.edit, 18, "g.log");
    ASSERT_EQ(read_file("jobstat.txt"), "   0   0   0  18   1\n") << console;
    const auto numbers = numbers_in(read_lines("qorix.e").at(c.record));
    ASSERT_FALSE(numbers.empty());
    EXPECT_DOUBLE_EQ(numbers.back(), c.expected);
  }
}

// The suite's own format and DFTB+ from the hand-written sets beside the tests.
TEST(OversizedValues, OwnFormatAndDftbFilesAreRefusedAtTheirLine) {
  QORIX_REQUIRE_CONVERTER();
  const std::filesystem::path data = std::filesystem::path(QORIX_TEST_DATA) / "conversion" / "data";
  struct Case {
    const char* what;
    int package_code;
    std::string file;  // the file edited
    Edit edit;
    std::string message;
  };
  const Case cases[] = {
      {"own format: a coefficient of 8.8E+41", 11, "INPUT.qor", {"[MO]", "8.82971786218411E-01", "8.82971786218411E+41"},
       "Line 9 of INPUT.qor " + kTooLarge + kCoefficient + ", in columns 27-47."},
      {"own format: an overlap of 250", 11, "INPUT.qor",
       {"[overlap matrix]", "2.500000000000000E-01", "2.500000000000000E+02"},
       "Line 28 of INPUT.qor " + kTooLarge + kOverlap + ", in columns 38-60."},
      {"own format: an energy that overflows in eV", 11, "INPUT.qor",
       {"[MO]", "-2.40000000000000E+00", "-9.0000000000000E+307"},
       "Line 6 of INPUT.qor " + kTooLarge + kEnergy + ", in columns 6-26."},
      {"DFTB+: a coefficient of 1.2E+45", 14, "eigenvec.out", {"", "0.90388911", "1.2345E+45"},
       "Line 5 of eigenvec.out " + kTooLarge + kCoefficient + ", in columns 15-26."},
      // The element of row 3 in column 1 is the one INPUT.o takes; row 1 holds it again.
      {"DFTB+: an overlap of 150", 14, "oversqr.dat", {"\n   1.500000000000000E-01", "1.500000000000000E-01", "1.500000000000000E+02"},
       "oversqr.dat holds a number too large for " + kOverlap + " in line 8, field 1"},
      {"DFTB+: an energy that overflows in eV", 14, "detailed.out", {"", "   -0.51234567", " -9.00000D+307"},
       "Line 4 of detailed.out " + kTooLarge + kEnergy + ", in columns 1-14."},
      {"own format: an energy of 1.0E+300", 11, "INPUT.qor", {"[MO]", "-2.40000000000000E+00", "1.00000000000000E+300"},
       "Line 6 of INPUT.qor " + kTooLarge + kEnergy + ", in columns 6-26."},
      {"own format: a total energy of -1.0E+100", 11, "INPUT.qor", {"", "-7.86543210000000E+00", "-1.0000000000000E+100"},
       "Line 3 of INPUT.qor " + kTooLarge + kTotalEnergy + ", in columns 2-22."},
      {"DFTB+: an energy of 1.0E+300", 14, "detailed.out", {"", "   -0.51234567", " 1.000000E+300"},
       "Line 4 of detailed.out " + kTooLarge + kEnergy + ", in columns 1-14."},
      {"DFTB+: a total energy of -1.0E+100", 14, "INPUT.qor", {"", "-1.2345678901", "-1.00000E+100"},
       "Line 5 of INPUT.qor " + kTooLarge + kTotalEnergy + ", in columns 25-50."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.package_code == 11) {
      std::filesystem::copy_file(data / "own" / "restricted.qor", "INPUT.qor");
    } else {
      std::filesystem::copy_file(data / "dftb" / "restricted" / "dftb.out", "INPUT.qor");
      for (const char* name : {"detailed.out", "oversqr.dat", "eigenvec.out"})
        std::filesystem::copy_file(data / "dftb" / "restricted" / name, name);
    }
    std::string text = read_file(c.file);
    const std::size_t start = c.edit.anchor.empty() ? 0 : text.find(c.edit.anchor);
    const std::size_t at = start == std::string::npos ? start : text.find(c.edit.from, start);
    ASSERT_NE(at, std::string::npos);
    write_file(c.file, text.replace(at, c.edit.from.size(), c.edit.to));
    const std::string console = run_converter(c.package_code, "broken.log");
    EXPECT_EQ(read_file("jobstat.txt").substr(0, 12), "   1   0   0");
    EXPECT_NE(console.find(c.message), std::string::npos) << console;
    EXPECT_FALSE(std::filesystem::exists("qorix.c"));
    EXPECT_FALSE(std::filesystem::exists("qorix.o"));
  }
}

// The driver leaves out of its copy INPUT.qor (which the job-end tool removes) the lines that
// report the package's missing scratch file. A fault is reported under the name of the file the
// user gave, at its line there: two such lines stand before the damaged line and one after it
// (none when the file ends at the damage), and the line expected is counted in the user's file.
// A fragment output file of an FO job is named as well, and so is a file whose header holds
// counts no analysis can use; a row whose printed index is out of step is named above the indices
// compared.
TEST(BrokenInputs, ThroughTheDriverAFaultNamesTheUsersFileAndItsLine) {
  QORIX_REQUIRE_FIXTURE("gaussian/g09-dvb_sp.out");
  QORIX_REQUIRE_FIXTURE("fo-bh3co/complex.log");
  for (const char* program :
       {"Qorix", "Qorix-p1", "Qorix-p11", "Qorix-p9", "Qorix-P8", "Qorix-FO", "Qorix-L", "Qorix-S"})
    if (!std::filesystem::exists(bin_dir() / program)) GTEST_SKIP() << program << " is not built";
  const std::string warning =
      " WARNING OPEN_M2IO_FILES(): Unable to open input file \"/scratch/Gau-123.rwf\"";
  const std::string mo = "Molecular Orbital Coefficients";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string fixture;  // the file damaged, written as `name`
    std::string name;
    Edit edit;
    bool cut;             // the file ends with the line of the edit
    std::string message;  // the line of the damage in the user's file in place of the @
  };
  const std::vector<Case> cases = {
      {"a coefficient too large, in a file named with blanks", {"dvb run.log"}, "gaussian/g09-dvb_sp.out",
       "dvb run.log", {mo, "   0.69929", "  -0.19E43"}, false,
       " Line @ of dvb run.log " + kTooLarge + kCoefficient + ", in columns 22-31.\n"},
      {"a file that ends inside the MO coefficients", {"cut.log"}, "gaussian/g09-dvb_sp.out", "cut.log",
       {mo, "   0.69929", "   0.69929"}, true, " The file cut.log ends inside the MO coefficients after line @.\n"},
      {"a fragment output file of an FO job", {"complex.log", "FO"}, "fo-bh3co/fragm2.log", "fragm2.log",
       {mo, "   0.99591", "  -0.19E43"}, false,
       " Line @ of fragm2.log " + kTooLarge + kCoefficient + ", in columns 32-41.\n"},
      {"a coefficient row out of place", {"dvb.log"}, "gaussian/g09-dvb_sp.out", "dvb.log",
       {mo, "   4        2PY", "   9        2PY"}, false,
       " Line @ of dvb.log: the index printed there is not the one expected; a row is missing, doubled or out of "
       "place.\n\nMO     0:    4    9\n    9        2PY"},
      {"a header count no analysis can use", {"dvb.log"}, "gaussian/g09-dvb_sp.out", "dvb.log",
       {"", "    35 alpha", "    -1 alpha"}, false,
       " dvb.log cannot be converted: the header gives -1 alpha- and 35 beta-spin electrons for 60 MOs per "
       "spin.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const char* name : {"complex.log", "fragm1.log"})
      std::filesystem::copy_file(fixtures() / "fo-bh3co" / name, name);
    std::vector<std::string> lines;
    std::string text = edited(c.fixture, c.edit);
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    std::size_t damaged = 0;
    while (lines.at(damaged).find(c.edit.anchor) == std::string::npos) ++damaged;
    while (lines.at(damaged).find(c.edit.to) == std::string::npos) ++damaged;
    if (c.cut) lines.resize(damaged + 1);
    else lines.insert(lines.begin() + static_cast<long>(damaged) + 1, warning);
    lines.insert(lines.begin() + static_cast<long>(damaged), warning);
    lines.insert(lines.begin() + 10, warning);
    std::string user_file;
    for (const std::string& line : lines) user_file += line + "\n";
    write_file(c.name, user_file);

    // Counted again in the file as written: the record after the last of the two warnings.
    long user_line = 0, warnings_seen = 0;
    for (std::size_t i = 0; i < lines.size() && warnings_seen < 2; ++i)
      if (lines[i] == warning && ++warnings_seen == 2) user_line = static_cast<long>(i) + 2;
    const ProgramRun run = run_program(bin_dir() / "Qorix", c.args);
    ASSERT_TRUE(run.finished);
    std::string message = c.message;
    if (const std::size_t at = message.find('@'); at != std::string::npos)
      message.replace(at, 1, std::to_string(user_line));
    EXPECT_NE(run.output.find(message), std::string::npos) << message << run.output;
    EXPECT_EQ(run.output.find("INPUT.qor"), std::string::npos) << run.output;
    EXPECT_NE(run.exit_status, 0);
    EXPECT_FALSE(std::filesystem::exists("INPUT.qor"));
    EXPECT_FALSE(std::filesystem::exists("INPUT.origin"));
  }
}

}  // namespace
}  // namespace qorix::testing
