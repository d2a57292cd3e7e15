// The one reader of the intermediate files: its rules, and damaged files run through the three
// analysis programs that read them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>

#include "common/error.hpp"
#include "common/fragment_files.hpp"
#include "common/intermediate_files.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

using namespace qorix;
namespace qt = qorix::testing;
namespace fs = std::filesystem;

namespace {

const std::string kHeadH2 = "%chk=h2.chk\nH2 test\n#p hf\nh2.log\n6.52\n   1   1  17\n";

// The error a call throws, or code -1 when it throws none.
QorixError error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const QorixError& error) {
    return error;
  }
  return QorixError(-1, "");
}

CoefficientHeader header_of(const std::string& name, const HeaderRules& rules) {
  TextReader file(name);
  FreeFormatReader in(file);
  return read_coefficient_header(in, name, rules);
}

}  // namespace

TEST(CoefficientHeader, RulesOfEachProgram) {
  struct Case {
    const char* what;
    std::string text;
    HeaderRules rules;
    int code;             // -1: read
    const char* message;  // part of the error's lines
  };
  HeaderRules exact;
  HeaderRules at_least;
  at_least.revision = RevisionRule::kAtLeast;
  HeaderRules any_mo_count;
  any_mo_count.mos_within_basis = false;
  const std::string coefficients = " 0.5\n 0.5\n 1.0\n -1.0\n";
  const Case cases[] = {
      {"read", kHeadH2 + "     2     2     1     0     1     0     0\n" + coefficients, exact, -1, ""},
      {"later revision, exact rule", "t\nt\nt\nt\n6.60\n   1   1  17\n 2 2 1 0 1 0 0\n" + coefficients,
       exact, 9, ""},
      {"later revision, at-least rule", "t\nt\nt\nt\n6.60\n   1   1  17\n 2 2 1 0 1 0 0\n" + coefficients,
       at_least, -1, ""},
      {"earlier revision, at-least rule", "t\nt\nt\nt\n6.51\n   1   1  17\n 2 2 1 0 1 0 0\n" + coefficients,
       at_least, 9, ""},
      {"three spin sets", "t\nt\nt\nt\n6.52\n   1   3  17\n 2 2 1 0 1 0 0\n" + coefficients, exact, 9,
       "holds a spin-set count other than 1 and 2 (line 6)."},
      {"more MOs than basis functions", "t\nt\nt\nt\n6.52\n   1   1  17\n 2 3 1 0 1 0 0\n" + coefficients +
           coefficients, exact, 9, "do not fit together (line 7)."},
      {"more MOs than basis functions, allowed", "t\nt\nt\nt\n6.52\n   1   1  17\n 2 3 1 0 1 0 0\n" +
           coefficients + coefficients, any_mo_count, -1, ""},
      {"occupied above NMO", "t\nt\nt\nt\n6.52\n   1   1  17\n 2 2 3 0 1 0 0\n" + coefficients, exact, 9,
       "count outside 0..2 (line 7)."},
      {"negative removed core", "t\nt\nt\nt\n6.52\n   1   1  17\n 2 2 1 -1 1 0 0\n" + coefficients, exact, 9,
       "count outside 0..2 (line 7)."},
      // 20000 x 20000 coefficients cannot stand in a file of a few hundred bytes: refused before
      // anything is sized by the counts.
      {"counts beyond the file", "t\nt\nt\nt\n6.52\n   1   1  17\n 20000 20000 1 0 1 0 0\n" + coefficients,
       exact, 9, "cannot hold the 400000000 values its counts call for."},
      {"letters in a count", "t\nt\nt\nt\n6.52\n   1   1  17\n 2 2x 1 0 1 0 0\n" + coefficients, exact, 9,
       "is short or unreadable (line 7"},
      {"revision not finite", "t\nt\nt\nt\n1e400\n   1   1  17\n 2 2 1 0 1 0 0\n" + coefficients, exact, 9,
       "(line 5: a value that is not a finite number below 1E+100)."},
      // The revision is kept in single precision: a later one no float holds is no revision.
      {"revision beyond single precision, at-least rule",
       "t\nt\nt\nt\n1e50\n   1   1  17\n 2 2 1 0 1 0 0\n" + coefficients, at_least, 9,
       "(line 5: a value that is not a finite number within single precision, at most 3.4028235E+38 after rounding)."},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    qt::write_file("INPUT.c", c.text);
    const QorixError error = error_of([&] { header_of("INPUT.c", c.rules); });
    EXPECT_EQ(error.code(), c.code) << c.what << ": " << error.what();
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
  }
  qt::TempDir dir;
  qt::write_file("INPUT.c", kHeadH2 + "     2     2     1     0     1     0     0\n" + coefficients);
  const CoefficientHeader h = header_of("INPUT.c", exact);
  EXPECT_EQ(h.titles[0], "%chk=h2.chk");
  EXPECT_EQ(h.titles[3], "h2.log");
  EXPECT_EQ(h.package_code, 17);
  EXPECT_EQ(h.nbf, 2);
  EXPECT_EQ(h.occupied, (std::array<int, 2>{1, 1}));
}

// A value kept in single precision is refused only when it rounds to no finite float: the
// largest float as usually printed, and anything up to half a unit in its last place above it,
// rounds to the largest float; from there on (the exact half rounds to the even 2^128) a float
// overflows. In double precision all of them are kept.
TEST(IntermediateValues, SinglePrecisionRefusesOnlyWhatRoundsBeyondTheLargestFloat) {
  qt::TempDir dir;
  const double overflow = 0x1p128 - 0x1p103;  // FLT_MAX + half an ulp: 3.4028235677973366E+38
  char below[40];
  std::snprintf(below, sizeof below, "%.17g", std::nextafter(overflow, 0.0));
  struct Case {
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"3.4028235E+38", false},
      {"-3.4028235E+38", false},
      {"3.40282347E+38", false},
      {"3.40282356E+38", false},
      {below, false},
      {"340282356779733661637539395458142568448", true},
      {"-340282356779733661637539395458142568448", true},
      {"3.4028236E+38", true},
      {"-3.5E+38", true},
      {"1.0E+99", true},
  };
  for (const Case& c : cases) {
    qt::write_file("INPUT.e", "    1  " + c.text + "\n");
    for (const Precision precision : {Precision::kSingle, Precision::kDouble}) {
      TextReader file("INPUT.e");
      FreeFormatReader in(file);
      const QorixError error = error_of([&] {
        read_orbital_energies(in, "INPUT.e", 1, 15, [](int, long long) { return std::string(); }, precision);
      });
      const bool refused = precision == Precision::kSingle && c.refused;
      EXPECT_EQ(error.code(), refused ? kErrFormat : -1) << c.text << ": " << error.what();
      if (refused) {
        EXPECT_STREQ(error.what(),
                     "\nThe file INPUT.e is unreadable (line 1: a value that is not a finite number within "
                     "single precision, at most 3.4028235E+38 after rounding).")
            << c.text;
      }
    }
  }
}

// A block read into a part of a larger matrix (a fragment's orbitals in the FO matrix) and a
// triangle read into a diagonal block leave everything else as it was.
TEST(IntermediateBlocks, BlocksLandInTheirPlace) {
  qt::TempDir dir;
  qt::write_file("block.txt", " 1\n 2\n 3\n 4\n 5\n 6\n");
  TextReader file("block.txt");
  FreeFormatReader in(file);
  std::vector<double> m(4 * 4, -1.0);  // column-major, ld 4; the block starts at (2, 2)
  read_block(in, "block.txt", 2, 3, m.data() + 1 * 4 + 1, 4);
  const std::vector<double> expected = {-1, -1, -1, -1, -1, 1, 2, -1, -1, 3, 4, -1, -1, 5, 6, -1};
  EXPECT_EQ(m, expected);

  qt::write_file("overlap.txt", " 0.1\n 0.2\n 0.3\n");
  for (std::size_t ld : {3, 5}) {
    TextReader triangle("overlap.txt");
    std::vector<double> s(ld * ld, 7.0);
    read_overlap_triangle(triangle, "overlap.txt", 3, s.data(), ld);
    auto at = [&](std::size_t i, std::size_t j) { return s[(j - 1) * ld + (i - 1)]; };
    EXPECT_EQ(at(1, 2), 0.1);
    EXPECT_EQ(at(2, 1), 0.1);
    EXPECT_EQ(at(1, 3), 0.2);
    EXPECT_EQ(at(3, 2), 0.3);
    EXPECT_EQ(at(2, 2), 1.0);
    if (ld == 5) {
      EXPECT_EQ(at(4, 4), 7.0);
    }
  }
  // One value short of the triangle the counts call for.
  qt::write_file("short.txt", " 0.1\n 0.2\n");
  TextReader short_file_reader("short.txt");
  std::vector<double> s(9);
  const QorixError error = error_of([&] { read_overlap_triangle(short_file_reader, "short.txt", 3, s.data(), 3); });
  EXPECT_EQ(error.code(), kErrFormat);
  EXPECT_NE(std::string(error.what()).find("short.txt is short or unreadable (line 2: end of file)"),
            std::string::npos)
      << error.what();
}

// A file that holds records beyond those its header counts: the first of them is named; blank
// records are passed over as the reads pass over them, and a file that ends early is left to the
// reads.
TEST(IntermediateBlocks, RecordsBeyondTheCountedOnes) {
  qt::TempDir dir;
  struct Case {
    const char* text;
    std::uintmax_t to_come;
    long surplus_line;  // 0: none
  };
  const Case cases[] = {
      {" 1\n 2\n", 2, 0},
      {" 1\n 2\n 3\n", 2, 3},
      {" 1\n\n 2\n \t\n\n", 2, 0},
      {" 1\n\n 2\n \n 3\n", 2, 5},
      {" 1\n", 2, 0},
      {"\n\n x\n", 0, 3},
  };
  for (const Case& c : cases) {
    qt::write_file("records.txt", c.text);
    TextReader file("records.txt");
    const QorixError error = error_of([&] { check_no_surplus(file, "records.txt", c.to_come); });
    EXPECT_EQ(error.code(), c.surplus_line > 0 ? kErrFormat : -1) << c.text;
    if (c.surplus_line > 0) {
      EXPECT_EQ(error.line(), c.surplus_line) << c.text;
    }
  }
  // The triangle of three basis functions and a fourth record.
  qt::write_file("overlap.txt", " 0.1\n 0.2\n 0.3\n 0.4\n");
  TextReader triangle("overlap.txt");
  std::vector<double> s(9);
  const QorixError error = error_of([&] { read_overlap_triangle(triangle, "overlap.txt", 3, s.data(), 3); });
  EXPECT_EQ(error.code(), kErrFormat);
  EXPECT_EQ(error.line(), 4);
}

TEST(IntermediateLists, NumberedRecordsAndMapOwners) {
  qt::TempDir dir;
  qt::write_file("INPUT.aa", "       1   0\n       3   1\n");
  TextReader file("INPUT.aa");
  FreeFormatReader in(file);
  const QorixError error =
      error_of([&] { read_numbered_integers(in, "INPUT.aa", 2, IndexFault{7, "out of place"}); });
  EXPECT_EQ(error.code(), 7);
  EXPECT_STREQ(error.what(), "out of place");
  EXPECT_EQ(error.line(), 2);

  struct Case {
    const char* map;
    int lowest;
    int code;  // -1: read
    long line;  // of the error
  };
  const Case cases[] = {
      {"   2\n 1 0\n 2 0\n", 0, -1, 0},
      {"   2\n 1 0\n 2 0\n", 1, 7, 2},
      {"   2\n 1 1\n 2 -1\n", 0, 7, 3},
      {"   2\n 1 1\n 2 3\n", 0, 7, 3},  // above the two basis functions
      {"   2\n 1 1\n 2 100000\n", 0, 7, 3},
      {"   0\n 1 1\n 2 3\n", 0, -1, 0},  // mode 0 here allows a third, empty fragment
      {"   0\n 1 1\n 2 4\n", 0, 7, 3},
      {"   2\n 1 1\n", 0, 9, 2},
      // More records than basis functions: the header and the map disagree.
      {"   2\n 1 1\n 2 2\n 3 2\n", 0, 9, 4},
      {"   2\n 1 1\n 2 2\n\n   \n 3 2\n", 0, 9, 6},
      {"   2\n 1 1\n 2 2\n\n  \t \n", 0, -1, 0},
  };
  for (const Case& c : cases) {
    qt::write_file("INPUT.ind", c.map);
    MapReading rules;
    rules.lowest_owner = c.lowest;
    rules.highest_owner = [](int mode) { return mode == 0 ? 3 : 2; };
    rules.owner_fault_code = 7;
    const QorixError error = error_of([&] { read_fragment_map("INPUT.ind", 2, rules); });
    EXPECT_EQ(error.code(), c.code) << c.map;
    if (c.code >= 0) {
      EXPECT_EQ(error.line(), c.line) << c.map;
    }
  }
  qt::write_file("INPUT.ind", "   2\n 1 1\n 2 2\n 3 2\n");
  EXPECT_NE(std::string(error_of([] { read_fragment_map("INPUT.ind", 2, MapReading{}); }).what())
                .find("The file INPUT.ind holds more records than the counts in INPUT.c call for"
                      " (line 4: the first surplus record)."),
            std::string::npos);
  fs::remove("INPUT.ind");
  EXPECT_FALSE(read_fragment_map("INPUT.ind", 2, MapReading{}).has_value());
}

// ---------------------------------------------------------------------------------------------
// Damaged files through the built programs

namespace {

// H2 in a minimal basis; for Qorix-FO its two atoms are the fragments (H- and H+).
std::map<std::string, std::string> small_system() {
  const std::string head = "t\nt\nt\nh2.log\n6.52\n   1   1  17\n";
  return {
      {"INPUT.c", head + "     2     2     1     0     1     0     0\n"
                         " 0.577350269\n 0.577350269\n 1.000000000\n -1.000000000\n"},
      {"INPUT.e", " -1.1\n 0.0\n    1  -15.0\n    2  5.0\n"},
      {"INPUT.g", "       1   SGG\n       2   SGU\n"},
      {"INPUT.o", " 0.500000000\n"},
      {"INPUT.ind", "   2\n       1   1\n       2   2\n"},
      {"INPUT.aa", "       1   0\n       2   0\n"},
      {"INPUT.ab", " H\n H\n"},
      {"INPUT.c1", head + "     1     1     1     0     1     0     0\n 1.000000000\n"},
      {"INPUT.c2", head + "     1     1     0     0     0     0     0\n 1.000000000\n"},
      {"INPUT.e1", " -0.5\n 0.0\n    1  -10.0\n"},
      {"INPUT.e2", " -0.1\n 0.0\n    1  -5.0\n"},
      {"INPUT.o1", ""},
      {"INPUT.o2", ""},
      {"INPUT.g1", "       1   A  \n"},
      {"INPUT.g2", "       1   A  \n"},
  };
}

std::string with_line(const std::string& text, int line, const std::string& replacement) {
  std::string out;
  int number = 0;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    ++number;
    out += (number == line ? replacement : text.substr(begin, end - begin)) + "\n";
    begin = end + 1;
  }
  return out;
}

// Report files that show a number that is no number.
std::string reports_with_non_numbers() {
  static const std::regex non_number(R"((^|[^A-Za-z])[-+]?(nan|inf|infinity)([^A-Za-z]|$))",
                                     std::regex::icase);
  std::string found;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Qorix", 0) != 0) continue;
    if (std::regex_search(qt::read_file(entry.path()), non_number)) found += name + " ";
  }
  return found;
}

struct Expected {
  const char* status;   // nullptr: the program does not read the file
  const char* console;  // part of the console output
};

constexpr const char* kReaders[] = {"Qorix-S", "Qorix-L", "Qorix-FO"};

const Expected& expected_of(const std::string& program, const Expected& s, const Expected& l,
                            const Expected& fo) {
  return program == "Qorix-FO" ? fo : program == "Qorix-L" ? l : s;
}

// Writes the files into the current folder, the fragments' files only for Qorix-FO.
void write_files(const std::string& program, const std::map<std::string, std::string>& files) {
  const bool fo = program == "Qorix-FO";
  for (const auto& [name, text] : files)
    if (fo || name.find_first_of("0123456789") == std::string::npos) qt::write_file(name, text);
}

// Runs the program in the current folder and returns its console output. A program that has not
// ended after a minute waits on something (a FIFO, a device): it is stopped and the case fails.
std::string run_here(const std::string& program) {
  const qt::ProgramRun run = qt::run_program(qt::bin_dir() / program, {});
  EXPECT_TRUE(run.finished) << program << " did not end\n" << run.output;
  EXPECT_EQ(run.exit_status, 0) << program;
  return run.output;
}

std::string run_on(const std::string& program, const std::map<std::string, std::string>& files) {
  write_files(program, files);
  return run_here(program);
}

// Runs the program in the current folder and checks its status record and console; returns
// the case, the program and the console, for the caller's further checks.
std::string expect_outcome(const std::string& what, const std::string& program,
                           const Expected& expected) {
  const std::string console = run_here(program);
  const std::string where = what + ", " + program + "\n" + console;
  EXPECT_EQ(qt::read_file("jobstat.txt"), expected.status) << where;
  EXPECT_NE(console.find(expected.console), std::string::npos) << where;
  return where;
}

}  // namespace

TEST(DamagedIntermediateFiles, EachProgramStopsWithItsCodeAndNoNonNumbers) {
  for (const char* program : kReaders)
    if (!fs::exists(qt::bin_dir() / program)) GTEST_SKIP() << program << " is not built";
  struct Case {
    const char* what;
    const char* file;
    int line;                 // 0: the whole file is `text`
    const char* text;         // nullptr: the file is removed
    Expected s, l, fo;
  };
  const char* kS = "   9   0   0   0   0\n";
  const char* kL = "   9   0   0   0   0\n";
  const char* kFo = "   9   1   1   0   0\n";
  const Case cases[] = {
      {"coefficient beyond the largest number", "INPUT.c", 9, " 1.0D+400",
       {kS, " The file INPUT.c is unreadable (line 9: a value that is not a finite number below 1E+100)."},
       {kL, " The file INPUT.c is unreadable (line 9: a value that is not a finite number below 1E+100)."},
       {kFo, " The file INPUT.c is unreadable (line 9: a value that is not a finite number below 1E+100)."}},
      {"coefficient written as NaN", "INPUT.c", 8, " NaN",
       {kS, " The file INPUT.c is "}, {kL, " The file INPUT.c is "}, {kFo, " The file INPUT.c is "}},
      {"fragment coefficient beyond the largest number", "INPUT.c1", 8, " -1e400",
       {nullptr, ""}, {nullptr, ""},
       {kFo, " The file INPUT.c1 is unreadable (line 8: a value that is not a finite number below 1E+100)."}},
      {"overlap beyond the largest number", "INPUT.o", 1, " 1e400",
       {kS, " The file INPUT.o is unreadable (line 1: a value that is not a finite number below 1E+100)."},
       {kL, " The file INPUT.o is unreadable (line 1: a value that is not a finite number below 1E+100)."},
       {kFo, " The file INPUT.o is unreadable (line 1: a value that is not a finite number below 1E+100)."}},
      {"energy beyond the largest number", "INPUT.e", 4, "    2  5.0E+999",
       {kS, " The file INPUT.e is unreadable (line 4: a value that is not a finite number below 1E+100)."},
       {nullptr, ""},
       {kFo, " The file INPUT.e is unreadable (line 4: a value that is not a finite number below 1E+100)."}},
      {"revision beyond single precision", "INPUT.c", 5, "1.0E+50",
       {kS, " The file INPUT.c is unreadable (line 5: a value that is not a finite number within single precision, at most 3.4028235E+38 after rounding)."},
       {kL, " The file INPUT.c is unreadable (line 5: a value that is not a finite number within single precision, at most 3.4028235E+38 after rounding)."},
       {kFo, " The file INPUT.c is unreadable (line 5: a value that is not a finite number within single precision, at most 3.4028235E+38 after rounding)."}},
      {"letters in a number", "INPUT.o", 1, " 0.5x0",
       {kS, " The file INPUT.o is short or unreadable (line 1: unreadable value '0.5x0')."},
       {kL, " The file INPUT.o is short or unreadable (line 1: unreadable value '0.5x0')."},
       {kFo, "INPUT.o is short or unreadable (line 1: unreadable value '0.5x0')."}},
      {"short coefficient file", "INPUT.c", 0,
       "t\nt\nt\nh2.log\n6.52\n   1   1  17\n     2     2     1     0     1     0     0\n 0.5\n 0.5\n 1.0\n",
       {kS, " The file INPUT.c is short or unreadable (line 10: end of file)."},
       {kL, " The file INPUT.c is short or unreadable (line 10: end of file)."},
       {kFo, " The file INPUT.c is short or unreadable (line 10: end of file)."}},
      {"header claiming 20000 basis functions", "INPUT.c", 7, " 20000 20000 1 0 1 0 0",
       {kS, " The file INPUT.c is short: its "},
       {kL, " The file INPUT.c is short: its "},
       {kFo, " The file INPUT.c is short: its "}},
      {"fragment header claiming 8000 basis functions", "INPUT.c2", 7, " 8000 8000 0 0 0 0 0",
       {nullptr, ""}, {nullptr, ""}, {kFo, " The file INPUT.c2 is short: its "}},
      {"missing overlap", "INPUT.o", 0, nullptr,
       {"   6   0   0   0   0\n", " The file INPUT.o is not found!"},
       {"   6   0   0   0   0\n", " The file INPUT.o is not found!"},
       {"   6   1   1   0   0\n", " The file INPUT.o is not found!"}},
      {"missing fragment energies", "INPUT.e2", 0, nullptr, {nullptr, ""}, {nullptr, ""},
       {"   6   1   1   0   0\n", " Error opening the file INPUT.e2"}},
      {"coefficient no field of the file holds", "INPUT.c", 8, " -2.5E+200",
       {kS, " The file INPUT.c is unreadable (line 8: a value that is not a finite number below 1E+100)."},
       {kL, " The file INPUT.c is unreadable (line 8: a value that is not a finite number below 1E+100)."},
       {kFo, " The file INPUT.c is unreadable (line 8: a value that is not a finite number below 1E+100)."}},
      // A header that counts fewer basis functions or MOs than its files hold: the first file
      // read beyond the counts is named with its first surplus record. Qorix-FO reads only
      // square calculations (an MO count of its own is error 4) and checks the coefficient
      // files at their headers.
      {"header claiming fewer basis functions", "INPUT.c", 7, "     1     1     1     0     1     0     0",
       {kS, " The file INPUT.ind holds more records than the counts in INPUT.c call for (line 3: the first surplus record)."},
       {kL, " The file INPUT.ind holds more records than the counts in INPUT.c call for (line 3: the first surplus record)."},
       {kFo, " The file INPUT.c holds more records than the counts of its header call for (line 9: the first surplus record)."}},
      {"header claiming fewer MOs", "INPUT.c", 7, "     2     1     1     0     1     0     0",
       {kS, " The file INPUT.c holds more records than the counts of its header call for (line 10: the first surplus record)."},
       {kL, " The file INPUT.c holds more records than the counts of its header call for (line 10: the first surplus record)."},
       {"   4   1   1   0   0\n", ""}},
      {"fragment coefficient past NBF x NMO", "INPUT.c1", 0,
       "t\nt\nt\nh2.log\n6.52\n   1   1  17\n     1     1     1     0     1     0     0\n 1.0\n\n 0.0\n",
       {nullptr, ""}, {nullptr, ""},
       {kFo, " The file INPUT.c1 holds more records than the counts of its header call for (line 10: the first surplus record)."}},
      {"overlap record past the triangle", "INPUT.o", 0, " 0.500000000\n 0.0\n",
       {kS, " The file INPUT.o holds more records than the counts in INPUT.c call for (line 2: the first surplus record)."},
       {kL, " The file INPUT.o holds more records than the counts in INPUT.c call for (line 2: the first surplus record)."},
       {kFo, " The file INPUT.o holds more records than the counts in INPUT.c call for (line 2: the first surplus record)."}},
      {"fragment overlap record", "INPUT.o2", 0, " 0.0\n", {nullptr, ""}, {nullptr, ""},
       {kFo, " The file INPUT.o2 holds more records than the counts in INPUT.c2 call for (line 1: the first surplus record)."}},
      // An owner far beyond the molecule is refused before anything is sized by it.
      {"owner far beyond the molecule", "INPUT.ind", 3, "       2  100000",
       {"   7   0   0   0   0\n",
        " The file INPUT.ind gives basis function 2 the fragment 100000 (line 3); fragments are numbered from 1 to 2."},
       {"   7   0   0   0   0\n",
        " The file INPUT.ind gives basis function 2 the fragment 100000 (line 3); fragments are numbered from 1 to 2."},
       {nullptr, ""}},
      {"shell number past the basis", "INPUT.aa", 0, "       1   0\n       2   0\n       3   0\n",
       {kS, " The file INPUT.aa holds more records than the counts in INPUT.c call for (line 3: the first surplus record)."},
       {nullptr, ""}, {nullptr, ""}},
      {"element symbol past the basis", "INPUT.ab", 0, " H\n H\n\n H\n",
       {kS, " The file INPUT.ab holds more records than the counts in INPUT.c call for (line 4: the first surplus record)."},
       {kL, " The file INPUT.ab holds more records than the counts in INPUT.c call for (line 4: the first surplus record)."},
       {nullptr, ""}},
      // A symmetry label or an orbital energy that belongs to no MO: inserted, every later
      // record would go to the MO after its own; at the end, it would be passed over.
      {"symmetry record inserted", "INPUT.g", 1, "       1   SGG\n       2   XX ",
       {kS, " The file INPUT.g holds more records than the counts in INPUT.c call for (line 3: the first surplus record)."},
       {kL, " The file INPUT.g holds more records than the counts in INPUT.c call for (line 3: the first surplus record)."},
       {kFo, " The file INPUT.g holds more records than the counts in INPUT.c call for (line 3: the first surplus record)."}},
      {"symmetry record at the end", "INPUT.g", 0, "       1   SGG\n       2   SGU\n\n       3   XX \n",
       {kS, " The file INPUT.g holds more records than the counts in INPUT.c call for (line 4: the first surplus record)."},
       {kL, " The file INPUT.g holds more records than the counts in INPUT.c call for (line 4: the first surplus record)."},
       {kFo, " The file INPUT.g holds more records than the counts in INPUT.c call for (line 4: the first surplus record)."}},
      {"energy record inserted", "INPUT.e", 3, "    1  -15.0\n    2  -14.0",
       {kS, " The file INPUT.e holds more records than the counts in INPUT.c call for (line 5: the first surplus record)."},
       {nullptr, ""},
       {kFo, " The file INPUT.e holds more records than the counts in INPUT.c call for (line 5: the first surplus record)."}},
      {"energy record at the end", "INPUT.e", 4, "    2  5.0\n    3  9.0",
       {kS, " The file INPUT.e holds more records than the counts in INPUT.c call for (line 5: the first surplus record)."},
       {nullptr, ""},
       {kFo, " The file INPUT.e holds more records than the counts in INPUT.c call for (line 5: the first surplus record)."}},
      {"fragment symmetry record inserted", "INPUT.g1", 1, "       1   XX \n       1   A  ",
       {nullptr, ""}, {nullptr, ""},
       {kFo, " The file INPUT.g1 holds more records than the counts in INPUT.c1 call for (line 2: the first surplus record)."}},
      {"fragment symmetry record at the end", "INPUT.g2", 0, "       1   A  \n\t\n       2   XX \n",
       {nullptr, ""}, {nullptr, ""},
       {kFo, " The file INPUT.g2 holds more records than the counts in INPUT.c2 call for (line 3: the first surplus record)."}},
      {"fragment energy record at the end", "INPUT.e2", 3, "    1  -5.0\n    2  9.0",
       {nullptr, ""}, {nullptr, ""},
       {kFo, " The file INPUT.e2 holds more records than the counts in INPUT.c2 call for (line 4: the first surplus record)."}},
      // Large values that a field holds are read as they stand; each program's own checks answer
      // them.
      {"coefficient of an occupied MO of 1e20", "INPUT.c", 8, " 1e20",
       {"   0   0   0  17   1\n", " Spin model:  restricted "},
       {"  11   0   0   0   0\n", " The wave function check has failed!"},
       {"  11   1   1   0   0\n", "Wave function check failure!"}},
  };
  for (const Case& c : cases) {
    for (const std::string program : kReaders) {
      const Expected& expected = expected_of(program, c.s, c.l, c.fo);
      if (!expected.status) continue;
      qt::TempDir dir;
      auto files = small_system();
      if (!c.text)
        files.erase(c.file);
      else
        files[c.file] = c.line == 0 ? std::string(c.text) : with_line(files[c.file], c.line, c.text);
      write_files(program, files);
      const std::string where = expect_outcome(c.what, program, expected);
      EXPECT_EQ(reports_with_non_numbers(), "") << where;
    }
  }
}

// Blank records after the counted ones are no surplus, and neither is the beta block of an
// unrestricted calculation (nor that of a fragment whose beta or alpha count is 0, which Qorix-FO
// reads as one spin set); a record after the beta block is.
TEST(DamagedIntermediateFiles, TrailingBlankRecordsAndTheBetaBlockAreNoSurplus) {
  for (const char* program : {"Qorix-S", "Qorix-L", "Qorix-FO"})
    if (!fs::exists(qt::bin_dir() / program)) GTEST_SKIP() << program << " is not built";
  const std::string head = "t\nt\nt\nh2.log\n6.52\n   1   2  17\n     2     2     1     0     1     0     0\n";
  const std::string block = " 0.577350269\n 0.577350269\n 1.000000000\n -1.000000000\n";
  const std::string blanks = "\n   \n\t\n";
  // Every file ends in blank records, but the case's file in its own end.
  auto unrestricted = [&](const std::string& file, const std::string& end) {
    auto files = small_system();
    files["INPUT.c"] = head + block + block;
    files["INPUT.e"] += "    1  -15.0\n    2  5.0\n";
    files["INPUT.g"] += files["INPUT.g"];
    for (auto& [name, text] : files) text += name == file ? end : blanks;
    return files;
  };
  struct Case {
    const char* what;
    const char* file;
    std::string end;  // after the file's blocks
    std::array<const char*, 3> status;  // Qorix-S, Qorix-L (nullptr: none written), Qorix-FO
    const char* surplus;  // the console's line (nullptr: none)
  };
  const char* kSound = "   0   0   0  17   1\n";
  const char* kFoSound = "   0   1   2  17   1\n";
  const char* kS9 = "   9   0   0   0   0\n";
  const char* kFo9 = "   9   1   1   0   0\n";
  const Case cases[] = {
      {"blank records", "INPUT.c", blanks, {kSound, nullptr, kFoSound}, nullptr},
      {"a record after the beta block", "INPUT.c", " 0.0\n", {kS9, kS9, kFo9},
       " The file INPUT.c holds more records than the counts of its header call for (line 16: the first surplus record)."},
      {"a symmetry record after the beta block", "INPUT.g", blanks + "       3   XX \n", {kS9, kS9, kFo9},
       " The file INPUT.g holds more records than the counts in INPUT.c call for (line 8: the first surplus record)."},
      {"an energy record after the beta block", "INPUT.e", blanks + "    3  9.0\n", {kS9, nullptr, kFo9},
       " The file INPUT.e holds more records than the counts in INPUT.c call for (line 10: the first surplus record)."},
  };
  const std::array<std::string, 3> programs = {"Qorix-S", "Qorix-L", "Qorix-FO"};
  for (const Case& c : cases) {
    const auto files = unrestricted(c.file, c.end);
    for (std::size_t p = 0; p < programs.size(); ++p) {
      qt::TempDir dir;
      const std::string console = run_on(programs[p], files);
      const std::string where = std::string(c.what) + ", " + programs[p] + "\n" + console;
      if (c.status[p])
        EXPECT_EQ(qt::read_file("jobstat.txt"), c.status[p]) << where;
      else
        EXPECT_FALSE(fs::exists("jobstat.txt")) << where;
      EXPECT_EQ(console.find(" holds more records than ") != std::string::npos,
                c.surplus != nullptr && c.status[p] != nullptr)
          << where;
      if (c.surplus && c.status[p]) EXPECT_NE(console.find(c.surplus), std::string::npos) << where;
    }
  }
  // Fragment 2 (H+) from an unrestricted calculation: two blocks of every file, no electrons.
  qt::TempDir dir;
  auto files = small_system();
  files["INPUT.c2"] = "t\nt\nt\nh2.log\n6.52\n   1   2  17\n     1     1     0     0     0     0     0\n"
                      " 1.000000000\n 1.000000000\n";
  files["INPUT.e2"] += "    1  -5.0\n";
  files["INPUT.g2"] += files["INPUT.g2"];
  const std::string console = run_on("Qorix-FO", files);
  EXPECT_EQ(qt::read_file("jobstat.txt"), kFoSound) << console;
}

// A name that exists but cannot be read as a file (a folder, a FIFO, a device) is error 6 naming
// it in every program that would read it, also where a missing file of that name lets the run go
// on; none of them waits on it or reads it without end.
TEST(DamagedIntermediateFiles, AFolderInPlaceOfAnInputFileIsError6) {
  for (const char* program : kReaders)
    if (!fs::exists(qt::bin_dir() / program)) GTEST_SKIP() << program << " is not built";
  const qt::NotAFile* entry = nullptr;  // the one the cases put in place
  auto folder = [&entry](const char* name) {
    fs::remove(name);
    entry->make(name);
  };
  // Gaussian output: Qorix-S then needs the AO labels and looks for the natural populations in
  // INPUT.qor, Qorix-L and Qorix-FO take the AO labels when they are there.
  auto gaussian = [] {
    for (const char* name : {"INPUT.c", "INPUT.c1", "INPUT.c2"})
      if (fs::exists(name)) qt::write_file(name, with_line(qt::read_file(name), 6, "   1   1  18"));
    qt::write_file("INPUT.ao", " 1S\n 1S\n");
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    Expected s, l, fo;
  };
  const char* kS = "   6   0   0   0   0\n";
  const char* kL = "   6   0   0   0   0\n";
  const char* kFo = "   6   1   1   0   0\n";
  const Case cases[] = {
      {"fragment map", [&] { folder("INPUT.ind"); },
       {kS, "\n The file INPUT.ind cannot be read.\n"}, {kL, "\n The file INPUT.ind cannot be read.\n"},
       {nullptr, ""}},
      {"shell numbers", [&] { folder("INPUT.aa"); },
       {kS, "\n The file INPUT.aa cannot be read.\n"}, {nullptr, ""}, {nullptr, ""}},
      {"AO labels",
       [&] {
         gaussian();
         folder("INPUT.ao");
       },
       {kS, "\n The file INPUT.ao is not found.\n"}, {kL, "\n The file INPUT.ao cannot be read.\n"},
       {kFo, "\n Error opening the file INPUT.ao\n"}},
      // Qorix-S reads the natural populations from it, Qorix-L the geometry of its guess job.
      {"package output",
       [&] {
         gaussian();
         qt::write_file("qorixpar.txt", "GUESS=CARDS\n");
         folder("INPUT.qor");
       },
       {kS, "\n The file INPUT.qor cannot be read.\n"}, {kL, "\n The file INPUT.qor cannot be read.\n"},
       {nullptr, ""}},
      {"fragment table of user fragments",
       [&] {
         qt::write_file("INPUT.ind", "   0\n       1   1\n       2   2\n");
         folder("INPUT.s03");
       },
       {kS, "\n The file INPUT.s03 cannot be read.\n"}, {kL, "\n The file INPUT.s03 cannot be read.\n"},
       {nullptr, ""}},
      {"parameter file", [&] { folder("qorixpar.txt"); },
       {kS, " The file qorixpar.txt cannot be read.\n"}, {kL, " The file qorixpar.txt cannot be read.\n"},
       {kFo, " The file qorixpar.txt cannot be read.\n"}},
      {"molecule's coefficients of a fragment run", [&] { folder("INPUT.c"); },
       {kS, "\n The file INPUT.c is not found.\n"}, {kL, "\n The file INPUT.c is not found!\n"},
       {kFo, "\n Error opening the file INPUT.c\n"}},
  };
  for (const qt::NotAFile& kind : qt::kNotFiles) {
    entry = &kind;
    for (const Case& c : cases) {
      for (const std::string program : kReaders) {
        const Expected& expected = expected_of(program, c.s, c.l, c.fo);
        if (!expected.status) continue;
        qt::TempDir dir;
        write_files(program, small_system());
        c.change();
        expect_outcome(std::string(c.what) + " (" + kind.kind + ")", program, expected);
      }
    }
  }
}
