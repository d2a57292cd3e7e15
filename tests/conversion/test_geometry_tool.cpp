// The geometry tool run as the analysis programs and the user run it: in a fresh folder, with
// the package output beside it, looking at the files it leaves and what it prints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text_reader.hpp"
#include "conversion/geometry_tool.hpp"
#include "platform/console.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using qorix::testing::listing;
using qorix::testing::read_file;
using qorix::testing::TempDir;

// Inputs for the tests that name no fixture; those that copy from fixtures() state the file they
// need with QORIX_REQUIRE_FIXTURE first.
fs::path geometry_data() { return fs::path(QORIX_TEST_DATA) / "conversion" / "data" / "geometry"; }

// Runs Qorix-p1 in the working directory with no standard input; returns what it printed.
std::string run_tool(const std::string& argument) {
  // The tool is taken from the build's program folder, while every file the tests name is
  // relative, so a TempDir must be alive before this is called.
  fs::path tool = qorix::testing::bin_dir() / "Qorix-p1";
  // Only the tool path is quoted. The argument goes to the shell as it stands, so it must hold no
  // blanks or shell characters.
  std::string command = "\"" + tool.string() + "\"";
  if (!argument.empty()) command += " " + argument;
  // With /dev/null as input, a prompt meets end of input at once instead of waiting at a terminal.
  // The order of the redirections matters: 2>&1 comes after the output file is set, so error text
  // lands in console.out too.
  command += " </dev/null >console.out 2>&1";
  // Each caller thereby also checks for a normal end, even one that ignores the returned text.
  // Runs that should end with another status have to use run_program, as the last test does.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::string out = read_file("console.out");
  // Removed so that the capture file does not stay among the files a test looks at.
  fs::remove("console.out");
  return out;
}

// Splits at newlines and keeps blank lines, but a final newline adds no empty entry: "a\n\nb\n"
// gives "a", "", "b". The line counts expected below, such as 14 or 15, rest on this.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline still counts. The start then moves to one past the size, which
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Words that do not parse as a number are dropped, so an index counts numbers and not columns: in
// "   O     1.174856   0.188679  -0.000010" the x value is at index 0, while in a record that
// begins with the atomic number it is at index 1.
std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> values;
  for (auto word : qorix::free_format_words(line)) {
    if (auto v = qorix::parse_free_real(word)) values.push_back(*v);
  }
  return values;
}

// The rows of the n-th Gaussian orientation table of a log (0-based; -1 the last), as the
// numbers printed on them: center, atomic number, type, x, y, z.
std::vector<std::vector<double>> gaussian_table(const fs::path& log, int which) {
  std::vector<std::vector<std::vector<double>>> tables;
  auto lines = lines_of(read_file(log));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Each heading starts a new table, so the tables are stored in the order in which the log
    // prints them.
    if (lines[i].find("Coordinates (Angstroms)") == std::string::npos) continue;
    std::vector<std::vector<double>> rows;
    // Three lines are passed over: this heading, the second heading line and the rule below it.
    // Starting one line earlier would meet that rule and end the table with no rows. The next
    // rule, or the end of the log, closes it.
    for (std::size_t k = i + 3; k < lines.size() && lines[k].find("----") == std::string::npos; ++k) {
      rows.push_back(numbers_of(lines[k]));
    }
    tables.push_back(rows);
  }
  // A log without a table gives no rows, whichever index was asked for. With tables present, an
  // index past the last one throws from at() and fails the test.
  if (tables.empty()) return {};
  return which < 0 ? tables.back() : tables.at(static_cast<std::size_t>(which));
}

// Each output record against the table row: atomic number and the three coordinates.
void expect_records_match(const std::vector<std::string>& records,
                          const std::vector<std::vector<double>>& rows) {
  // An ASSERT here leaves only this helper. It keeps the loop from indexing past the shorter list,
  // and the calling test goes on after it.
  ASSERT_EQ(records.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto got = numbers_of(records[i]);
    ASSERT_EQ(got.size(), 4u) << records[i];
    // Table rows hold center, atomic number, type, x, y, z, so index 1 is compared with the
    // record's first number and index 3 + k with its coordinates; center and type are not in the
    // output. Exact equality works because both sides are parsed from printed decimals, so a digit
    // lost or rounded by the tool shows up.
    EXPECT_EQ(got[0], rows[i][1]) << records[i];
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got[1 + k], rows[i][3 + k]) << records[i];
  }
}

// The names come in near pairs to pin the case of the letters: "fragm1.log" selects fragment mode
// but "Fragm1.log" does not, and "INPUT.qor" is the input copy while "input.qor" is an ordinary
// named file. Fragment and input-copy runs share one output name; a named run adds ".xyz" to the
// full name, extension included.
TEST(GeometryTool, ModeAndOutputNameFollowTheExactName) {
  using qorix::geometry::OutputMode;
  struct Case {
    const char* name;
    OutputMode mode;
    const char* output;
  };
  const Case cases[] = {
      {"fragm1.log", OutputMode::kFragment, "Qorix-fragments.xyz"},
      {"fragment-water.out", OutputMode::kFragment, "Qorix-fragments.xyz"},
      {"INPUT.qor", OutputMode::kInputCopy, "Qorix-fragments.xyz"},
      {"input.qor", OutputMode::kNamed, "input.qor.xyz"},
      {"Fragm1.log", OutputMode::kNamed, "Fragm1.log.xyz"},
      {"water.log", OutputMode::kNamed, "water.log.xyz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qorix::geometry::output_mode_for(c.name), c.mode) << c.name;
    EXPECT_EQ(qorix::geometry::output_file_for(c.name), c.output) << c.name;
  }
}

TEST(GeometryTool, FragmentRunsAppendTheFirstTableOfEachFile) {
  QORIX_REQUIRE_FIXTURE("fo-bh3co/fragm2.log");
  TempDir dir;
  fs::copy_file(qorix::testing::fixtures() / "fo-bh3co/fragm1.log", "fragm1.log");
  fs::copy_file(qorix::testing::fixtures() / "fo-bh3co/fragm2.log", "fragm2.log");

  // Both runs work in the same folder and their order is the point: the second must add its 2
  // records after the 4 of the first. The console gives the count of the current file, not the
  // running total of 6.
  std::string first = run_tool("fragm1.log");
  std::string second = run_tool("fragm2.log");
  EXPECT_EQ(first, " fragm1.log   number of atoms:    4\n");
  EXPECT_EQ(second, " fragm2.log   number of atoms:    2\n");

  // Byte for byte: the atomic-number field as printed, then the coordinates as printed.
  EXPECT_EQ(read_file("Qorix-fragments.xyz"),
            "    5          0.064567   -0.027896    0.013639\n"
            "    1          0.031167   -0.023173    1.216042\n"
            "    1          1.163475    0.052509   -0.468179\n"
            "    1         -0.667785   -0.824243   -0.512249\n"
            "    6         -0.611870    1.401829   -0.375526\n"
            "    8         -1.072579    2.374082   -0.640747\n");
  auto records = lines_of(read_file("Qorix-fragments.xyz"));
  auto rows = gaussian_table("fragm1.log", 0);
  auto rows2 = gaussian_table("fragm2.log", 0);
  // The expected rows are joined in run order, since the records are compared by position.
  rows.insert(rows.end(), rows2.begin(), rows2.end());
  expect_records_match(records, rows);
}

TEST(GeometryTool, NamedAndInputCopyRunsKeepTheLastTable) {
  QORIX_REQUIRE_FIXTURE("gaussian/g09-dvb_sp.out");
  TempDir dir;
  // The new name matters: it neither begins with "fragm" nor equals "INPUT.qor", so the run is a
  // named one.
  fs::copy_file(qorix::testing::fixtures() / "gaussian/g09-dvb_sp.out", "water.log");

  std::string console = run_tool("water.log");
  EXPECT_EQ(console,
            "  number of atoms:                  20\n"
            "  number of translation vectors:     0\n");
  EXPECT_FALSE(fs::exists("Qorix-fragments.xyz"));
  expect_records_match(lines_of(read_file("water.log.xyz")), gaussian_table("water.log", -1));
  // The three tables differ, so keeping the last one is visible.
  ASSERT_NE(gaussian_table("water.log", 0), gaussian_table("water.log", -1));

  fs::copy_file("water.log", "INPUT.qor");
  // These two names differ only in case, so this test needs a file system that tells them apart;
  // elsewhere the second copy would fail because its target exists.
  fs::copy_file("water.log", "input.qor");
  std::string banner_run = run_tool("INPUT.qor");
  // A box 53 characters wide: corners, 51 rules, the title left and the tag right.
  using qorix::platform::cp437;
  std::string rule;
  for (int k = 0; k < 51; ++k) rule += cp437(0xC4);
  // The middle row adds up to the same 51 columns as the rule: 13 for the title with its two
  // leading blanks, 26 blanks, and 12 for the tag with its two trailing blanks. The two side
  // pieces make it 53.
  const std::string banner = cp437(0xDA) + rule + cp437(0xBF) + "\n" + cp437(0xB3) + "  Qorix - XYZ" +
                             std::string(26, ' ') + "v. 01-2009  " + cp437(0xB3) + "\n" + cp437(0xC0) +
                             rule + cp437(0xD9) + "\n";
  // The banner must be the very start of the output. Its size is counted in bytes, not in the 53
  // columns, so the cut stays right however many bytes cp437 gives for a character.
  EXPECT_EQ(banner_run.substr(0, banner.size()), banner);
  EXPECT_EQ(banner_run.substr(banner.size()),
            "  number of atoms:                  20\n"
            "  number of translation vectors:     0\n");
  // Qorix-fragments.xyz was shown above not to exist before this run, so its whole content comes
  // from the INPUT.qor run and can be compared with the named output.
  EXPECT_EQ(read_file("Qorix-fragments.xyz"), read_file("water.log.xyz"));
  std::string plain_run = run_tool("input.qor");
  EXPECT_EQ(plain_run.find("Qorix - XYZ"), std::string::npos);
  EXPECT_EQ(read_file("input.qor.xyz"), read_file("water.log.xyz"));
}

TEST(GeometryTool, UnrestrictedAndOtherGaussianLogsGiveTheirLastTable) {
  for (const char* name : {"gaussian/g09-dvb_un_sp.log", "gaussian/g03-BH3CO-sp.log",
                           "gaussian/g09-Mo4OCl4-sp.log", "gaussian/g09-C_bigbasis.out"}) {
    QORIX_REQUIRE_FIXTURE(name);
    // A new folder for each log, because copy_file does not overwrite and job.log would still be
    // there from the round before.
    TempDir dir;
    fs::copy_file(qorix::testing::fixtures() / name, "job.log");
    run_tool("job.log");
    expect_records_match(lines_of(read_file("job.log.xyz")), gaussian_table("job.log", -1));
  }
}

TEST(GeometryTool, BlankRowNumberEndsAGaussianTable) {
  TempDir dir;
  fs::copy_file(geometry_data() / "gaussian_blank_row.log", "w.log");
  std::string console = run_tool("w.log");
  // Only the two rows above the blank one are kept, and the count on the console below agrees with
  // them.
  EXPECT_EQ(read_file("w.log.xyz"),
            "      8        0.000000    0.000000    0.117790\n"
            "      1        0.000000    0.755453   -0.471161\n");
  EXPECT_NE(console.find("number of atoms:                   2"), std::string::npos);
}

// MOPAC 2012 prints its final geometry with eight decimals and "*" flags: the XYZ file takes
// atom 1 as the origin.
TEST(GeometryTool, MopacFinalGeometryAsXyzAndMopacInput) {
  QORIX_REQUIRE_FIXTURE("mopac/mopac2012-co-.out");
  TempDir dir;
  fs::copy_file(qorix::testing::fixtures() / "mopac/mopac2012-co-.out", "co.out");
  std::string console = run_tool("co.out");
  EXPECT_EQ(console,
            " The atomic coordinates from the MOPAC calculation.\n"
            "  number of atoms:                   2\n"
            "  number of translation vectors:     0\n");
  EXPECT_EQ(read_file("co.out.xyz"),
            "   2\n"
            "\n"
            "   C     0.000000   0.000000   0.000000\n"
            "   O     1.174856   0.188679  -0.000010\n");
  // The line after "CALCULATION DONE:" is part of the starred keyword block: no titles.
  EXPECT_EQ(read_file("mopac.mop"),
            "\n\n\n"
            "   C     0.000000 +1    0.000000 +1    0.000000 +1\n"
            "   O     1.174856 +1    0.188679 +1   -0.000010 +1\n");

  // The same numbers straight from the last table of the log.
  auto lines = lines_of(read_file("co.out"));
  // The reference is worked out from the log itself, apart from the fixed text above. The rows are
  // cleared at each heading, so after the loop only the last table is left; a table ends at the
  // first line that holds no number.
  std::vector<std::vector<double>> rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("NUMBER   SYMBOL") == std::string::npos) continue;
    rows.clear();
    for (std::size_t k = i + 2; k < lines.size() && !numbers_of(lines[k]).empty(); ++k) {
      rows.push_back(numbers_of(lines[k]));
    }
  }
  ASSERT_EQ(rows.size(), 2u);
  auto oxygen = numbers_of(lines_of(read_file("co.out.xyz"))[3]);
  // Index 0 of a log row is the atom number, so the coordinates start at 1. Subtracting atom 1
  // repeats the shift of origin. The file has six decimals against eight in the log, so rounding
  // can move a value by up to half of 1e-6.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(oxygen[k], rows[1][1 + k] - rows[0][1 + k], 1e-6);
}

TEST(GeometryTool, MopacBenzeneKeepsTheFinalTable) {
  QORIX_REQUIRE_FIXTURE("mopac/mopac2016-benzene.out");
  TempDir dir;
  fs::copy_file(qorix::testing::fixtures() / "mopac/mopac2016-benzene.out", "benzene.out");
  std::string console = run_tool("benzene.out");
  EXPECT_NE(console.find("  number of atoms:                  12\n"), std::string::npos);
  auto xyz = lines_of(read_file("benzene.out.xyz"));
  // A count line, a blank line and 12 atoms make 14 lines, which puts atom 12 at index 13.
  ASSERT_EQ(xyz.size(), 14u);
  EXPECT_EQ(xyz[0], "  12");
  EXPECT_EQ(xyz[1], "");
  EXPECT_EQ(xyz[2], "   C     0.000000   0.000000   0.000000");
  // Final geometry: H 12 at (-3.40291105, -2.51637764) against C 1 at (-4.51183329, -0.66872364).
  auto h12 = numbers_of(xyz[13]);
  // The log coordinates are shifted by atom 1: x should come out near 1.108922 and y near
  // -1.847654.
  EXPECT_NEAR(h12[0], -3.40291105 + 4.51183329, 2e-6);
  EXPECT_NEAR(h12[1], -2.51637764 + 0.66872364, 2e-6);
  auto mop = lines_of(read_file("mopac.mop"));
  // Three lines come before the atoms here, against two in the XYZ file, so 12 atoms give 15 lines
  // and the flag check starts at index 3.
  ASSERT_EQ(mop.size(), 15u);
  for (std::size_t i = 3; i < mop.size(); ++i) EXPECT_TRUE(mop[i].ends_with(" +1")) << mop[i];
}

TEST(GeometryTool, MopacTranslationVectorAndTitles) {
  TempDir dir;
  fs::copy_file(geometry_data() / "mopac_translation.out", "chain.out");
  std::string console = run_tool("chain.out");
  // The translation vector is counted apart from the atoms. It is left out of the XYZ file, whose
  // count is 3, but is written as the last line, Tv, of mopac.mop.
  EXPECT_NE(console.find("  number of atoms:                   3\n"
                         "  number of translation vectors:     1\n"),
            std::string::npos);
  EXPECT_EQ(read_file("chain.out.xyz"),
            "   3\n"
            "\n"
            "C        0.000000   0.000000   0.000000\n"
            "H        1.090000   0.000000   0.000000\n"
            "H       -0.500000   0.943000   0.000000\n");
  EXPECT_EQ(read_file("mopac.mop"),
            " PERIODIC CHAIN OF CH2\n"
            " two atoms per cell\n"
            "\n"
            "C        0.000000 +1    0.000000 +1    0.000000 +1\n"
            "H        1.090000 +1    0.000000 +1    0.000000 +1\n"
            "H       -0.500000 +1    0.943000 +1    0.000000 +1\n"
            "Tv       2.500000 +1    0.000000 +1    0.000000 +1\n");
}

TEST(GeometryTool, MopacIncompleteCalculationList) {
  TempDir dir;
  fs::copy_file(geometry_data() / "mopac_incomplete.out", "stop.out");
  std::string console = run_tool("stop.out");
  EXPECT_NE(console.find(" INCOMPLETE CALCULATION\n"), std::string::npos);
  EXPECT_NE(console.find("  number of atoms:                   0\n"), std::string::npos);
  // The rows of the list are written although the count is 0, both on the console and on the first
  // line. The Tv row appears only in mopac.mop.
  EXPECT_EQ(read_file("stop.out.xyz"),
            "   0\n"
            "\n"
            "   C       0.00000000   0.00000000    0.00000000\n"
            "   H       1.10000000   0.00000000    0.00000000\n");
  auto mop = lines_of(read_file("mopac.mop"));
  // Two titles, a blank line and three list rows, the Tv row being the last at index 5.
  ASSERT_EQ(mop.size(), 6u);
  EXPECT_EQ(mop[0], " CH stopped early");
  EXPECT_EQ(mop[1], " second title");
  EXPECT_EQ(mop[2], "");
  // Columns 1-60 of each list line, blanks included, after the one leading blank.
  EXPECT_EQ(mop[3], "   C          0.00000000+1    0.00000000+1    0.00000000 +1  ");
  EXPECT_EQ(mop[5], "   Tv         2.50000000+1    0.00000000+1    0.00000000 +1  ");
}

TEST(GeometryTool, NoPackageOrNoTableLeavesOldFilesAlone) {
  TempDir dir;
  // The text holds a table heading but nothing that marks it as the output of a package, so the
  // heading alone must not start a conversion. The old XYZ file has to survive with its content
  // unchanged.
  qorix::testing::write_file("notes.txt", "nothing to see\nCenter  Coordinates (Angstroms)\n");
  qorix::testing::write_file("notes.txt.xyz", "old\n");
  std::string console = run_tool("notes.txt");
  EXPECT_EQ(read_file("notes.txt.xyz"), "old\n");
  EXPECT_NE(console.find("  number of atoms:                   0\n"), std::string::npos);
  EXPECT_FALSE(fs::exists("mopac.mop"));
}

// A run that reads no file is a failed run: it ends with status 1 and leaves the folder as it
// was, so that a program that started it does not take old geometry files for this run's. An
// input that is read but holds no geometry table is a normal end.
TEST(GeometryTool, ARunThatReadsNoFileEndsWithStatusOne) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string answers;  // typed on the console; its end is the end of input
    int exit_status;
    std::vector<std::string> console;  // texts the console must hold
    // The default lets a row leave this list out when no text is ruled out.
    std::vector<std::string> not_in_console = {};
  };
  const std::vector<Case> cases = {
      {"a named file that is missing", {"absent.log"}, "", 1,
       {" No file with this name in the current directory!",
        "Enter the name of the output file to be processed:",
        " End of input: no file to read was named; the program stops.\n"},
       {"number of atoms"}},
      {"no argument", {}, "", 1,
       {"Enter the name of the output file to be processed:", " End of input"},
       {"No file with this name", "number of atoms"}},
      {"a folder", {"dir.log"}, "", 1, {" dir.log is a folder, not a file.", " End of input"}},
      {"a link to nothing", {"gone.log"}, "", 1, {" The file gone.log cannot be read.\n"},
       {"number of atoms"}},
      {"answers that name no file, then end", {"absent.log"}, "\nother.log\n", 1,
       {" End of input"}},
      {"a missing file, then one without a table", {"absent.log"}, "notes.txt\n", 0,
       {" No file with this name", "  number of atoms:                   0\n"}, {"End of input"}},
      {"a file without a table", {"notes.txt"}, "", 0,
       {"  number of atoms:                   0\n"}, {"End of input"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder with the same three entries, so nothing left by one case can
    // affect the next.
    TempDir dir;
    fs::create_directory("dir.log");
    // The link itself exists but its target is never created, which separates "cannot be read"
    // from a name that is missing altogether.
    fs::create_symlink("missing-target.log", "gone.log");
    qorix::testing::write_file("notes.txt", "nothing to see\n");
    // Taken after the entries are set up, so that any difference at the end comes from the run.
    const auto before = listing();
    // Not run_tool, which gives no input and expects status 0: these cases need typed answers and
    // the exit status itself.
    const auto run =
        qorix::testing::run_program(qorix::testing::bin_dir() / "Qorix-p1", c.arguments, c.answers);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.output;
    for (const std::string& text : c.console)
      EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    for (const std::string& text : c.not_in_console)
      EXPECT_EQ(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    // Nothing written, whether the run failed or found no table.
    EXPECT_EQ(listing(), before);
  }
}

}  // namespace
