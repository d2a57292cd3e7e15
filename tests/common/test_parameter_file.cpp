/*
 * Checks how qorixpar.txt is created, kept, loaded and searched, and how the numbers in it are
 * judged. ensure_parameter_file looks at the first line and either keeps the file or writes the
 * defaults; ParameterFile::load then hands out lines cut to the width its caller asks for. The
 * keyword and number functions work on single strings and need no file. File names are relative,
 * so a test that touches the file makes a TempDir first and keeps it alive until its last access.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/parameter_file.hpp"
#include "test_support.hpp"

namespace qorix {
namespace {

using qorix::testing::read_file;
using qorix::testing::TempDir;
using qorix::testing::write_file;

// The default file written out by hand, line 11 being this suite's own wording.
const char* const kDefaultFile =
    "# --- Qorix. Version 6.52\n"
    "###############################################################\n"
    "##                Qorix  SOFTWARE PARAMETERS                 ##\n"
    "##                --------------------------                 ##\n"
    "##       You can modify them according to your needs         ##\n"
    "##  All the fields with the # symbols are comments and will  ##\n"
    "##  be ignored by the software. Do not use TABs to format    ##\n"
    "##  this file!                                               ##\n"
    "##                                                           ##\n"
    "## Refer to the Qorix manual (Qorix-manual.pdf at            ##\n"
    "##  docs/Qorix-manual.md, installed: PREFIX/share/doc/qorix) ##\n"
    "###############################################################\n"
    " \n"
    "MULTI-CENTER=3\n"
    "S-EIGV=OFF\n"
    "PROJECTION=OFF\n"
    "SPDF=OFF\n"
    "NETPOP=OFF\n"
    "OP=ON\n"
    "CUBE=OFF ESP\n"
    "PSEUDOBONDS= 3 0.1 blue\n"
    "# NOSYMM\n"
    "# GUESS=CARDS\n"
    "# MMPA - uncomment to perform the MMPA calculation in addition\n"
    "        to the MPA calculation.\n"
    "# SCPA - uncomment to perform the SCPA calculation instead of\n"
    "        the MPA calculation.\n"
    " \n"
    "##### Qorix-FO ################################################\n"
    "4.0 0.0 0.0\n"
    "# all three FO parameters in the above line must be real numbers\n"
    "# (the N.N format). Do not insert # character in that line.\n"
    "\n"
    "CORE 100.0\n"
    "FORMAT.P = 1\n"
    "#FO OVERLAP\n"
    "#FLIP 2x\n"
    "#CDA-ALWAYS\n"
    "###############################################################\n"
    " \n"
    "###############################################################\n"
    "##       Density-of-States (DOS) convolution parameters      ##\n"
    "##                 for the Qorix-S program                   ##\n"
    "###############################################################\n"
    "# 1st DOS parameter: Peak Shape.\n"
    "#     Possible values: 0 -Gaussian; 1 -Lorentzian; 2 -pseudo-Voigt\n"
    "# 2nd parameter: Print Window. Default value: 10.0 eV\n"
    "# 3rd parameter: Width at Half-Height. Default value: 0.5 eV\n"
    "# 4th parameter: Data sampling step. Default value: 0.05 eV\n"
    "# 5th parameter: the gaussian-weight coefficient in the pseudo-\n"
    "#     Voigt function. Default value: 0.50. This parameter only\n"
    "#     applies if the peak shape parameter is 2 (pseudo-Voigt).\n"
    "\n"
    "DOS\n"
    "0 10.0 0.5 0.05 0.50\n"
    "# 1st parameter must be an integer, parameters 2-5 must be\n"
    "# real numbers (the N.NN format).\n";

TEST(ParameterFile, DefaultFileByteForByte) {
  TempDir dir;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ensure_parameter_file(), ParameterFileState::kCreated);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " The new QORIXPAR.TXT with default settings has been created.\n"
            " Edit this file to change the execution / output settings.\n");
  // The expected text is a separate copy, not built from default_parameter_lines(), so a change to
  // the defaults has to be made in both places.
  EXPECT_EQ(read_file("qorixpar.txt"), kDefaultFile);

  const auto& lines = default_parameter_lines();
  ASSERT_EQ(lines.size(), 57u);
  // These numbers count from 1, hence the - 1 in the index. They name the rulers and boxed lines,
  // whose right edges line up when each is 63 characters wide.
  for (int number : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 29, 39, 41, 42, 43, 44})
    EXPECT_EQ(lines[number - 1].size(), 63u) << "line " << number;
}

TEST(ParameterFile, RecreatedOnlyWhenMissingEmptyOrOutdated) {
  struct Case {
    const char* content;  // nullptr: no file
    ParameterFileState state;
  };
  // The kept cases have "Version 6.5" somewhere in the first line, whatever digit follows: 6.51,
  // 6.52 and 6.59 pass, 6.40 does not. Neither the text around it nor a missing line end matters.
  const Case cases[] = {
      {nullptr, ParameterFileState::kCreated},
      {"", ParameterFileState::kCreated},
      {"\n", ParameterFileState::kCreated},
      {"# --- Qorix. Version 6.40\nNOCLEANUP\n", ParameterFileState::kCreated},
      {"# --- Qorix. version 6.52\n", ParameterFileState::kCreated},  // letter case counts
      {"NOCLEANUP\n# --- Qorix. Version 6.52\n", ParameterFileState::kCreated},  // first line only
      {"# --- Qorix. Version 6.52\nNOCLEANUP\n", ParameterFileState::kKept},
      {"any text Version 6.59 here", ParameterFileState::kKept},
      {"# --- Qorix. Version 6.51\r\n", ParameterFileState::kKept},
  };
  for (const auto& c : cases) {
    // A fresh directory for each case, since a file left by the previous one would decide the next
    // result.
    TempDir dir;
    // nullptr leaves the directory without a file, while "" writes an empty one; both must end in
    // the defaults.
    if (c.content) write_file("qorixpar.txt", c.content);
    ::testing::internal::CaptureStdout();
    const ParameterFileState state = ensure_parameter_file();
    const std::string console = ::testing::internal::GetCapturedStdout();
    const char* label = c.content ? c.content : "(none)";
    EXPECT_EQ(state, c.state) << label;
    if (c.state == ParameterFileState::kKept) {
      // Kept means untouched to the byte, so the \r\n of the last case has to survive, and nothing
      // is printed.
      EXPECT_EQ(read_file("qorixpar.txt"), c.content) << label;
      EXPECT_EQ(console, "") << label;
    } else {
      // The whole file is replaced, not merged: the NOCLEANUP line of the 6.40 case is gone
      // afterwards.
      EXPECT_EQ(read_file("qorixpar.txt"), kDefaultFile) << label;
    }
  }
}

TEST(ParameterFile, AnOutdatedFileInAnotherLetterCaseStaysBesideTheNewDefaults) {
  TempDir dir;
  // The text has no version, so it counts as outdated. Both names must be able to exist side by
  // side, which takes a file system that tells letter case apart.
  write_file("QORIXPAR.TXT", "old settings\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ensure_parameter_file(), ParameterFileState::kCreated);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(read_file("QORIXPAR.TXT"), "old settings\n");
  EXPECT_EQ(read_file("qorixpar.txt"), kDefaultFile);
  // The exact name wins from now on.
  EXPECT_EQ(ParameterFile::load(150).lines().front(), default_parameter_lines().front());
}

// A folder of that name can be neither read as the file nor replaced: the settings it stands for
// are unknown, so neither the driver nor a program that loads the settings goes on with defaults.
TEST(ParameterFile, AFolderInPlaceOfTheFileIsError6) {
  TempDir dir;
  std::filesystem::create_directory("qorixpar.txt");
  // Both calls run against the same folder, so the first must leave it in place for the second to
  // meet the same obstacle.
  for (const auto& call : std::vector<std::function<void()>>{[] { ensure_parameter_file(); },
                                                             [] { ParameterFile::load(150); }}) {
    try {
      call();
      // ADD_FAILURE lets the loop go on to the second call; FAIL would return from the test here.
      ADD_FAILURE() << "no error";
    } catch (const QorixError& error) {
      EXPECT_EQ(error.code(), kErrFileMissing);
      EXPECT_STREQ(error.what(), "The file qorixpar.txt cannot be read.");
      EXPECT_EQ(error.file(), "qorixpar.txt");
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory("qorixpar.txt"));
}

TEST(ParameterFile, LoadCutsEveryLineToTheReadersField) {
  TempDir dir;
  // A missing file is no error for load, unlike a folder of that name: the result just reports
  // that it is not present.
  EXPECT_FALSE(ParameterFile::load(250).present());
  // The second line has 130 blanks and a 9-character keyword, 139 in all: a field of 128 keeps
  // blanks alone, one of 250 keeps the whole line. The first line ends in \r\n to show that the \r
  // is dropped too.
  write_file("qorixpar.txt", "DOS\r\n" + std::string(130, ' ') + "ZQ-MASTER\nshort\n");
  const ParameterFile file = ParameterFile::load(128);
  ASSERT_TRUE(file.present());
  // The newline at the end of the file does not add a fourth, empty line.
  ASSERT_EQ(file.lines().size(), 3u);
  EXPECT_EQ(file.lines()[0], "DOS");
  EXPECT_EQ(file.lines()[1], std::string(128, ' '));  // the keyword lies beyond this field
  EXPECT_EQ(ParameterFile::load(250).lines()[1], std::string(130, ' ') + "ZQ-MASTER");
  ASSERT_NE(file.line_after(0), nullptr);
  // line_after takes an index from 0 and points to the line that follows it: 1 gives the third
  // line, and the last index, 2, gives nullptr.
  EXPECT_EQ(*file.line_after(1), "short");
  EXPECT_EQ(file.line_after(2), nullptr);
}

TEST(ParameterFile, KeywordsAreCaseSensitiveSubstringsOutsideComments) {
  struct Case {
    const char* line;
    const char* keyword;
    bool found;  // as a keyword: present and the line is no comment
  };
  // A match needs no word boundary: "OP=OFF" is found at the end of "NETPOP=OFF", "ON" inside
  // "NONE", and "MULTI-CENTER=3" at the start of "MULTI-CENTER=34". A # after the keyword is
  // enough to turn the whole line into a comment.
  const Case cases[] = {
      {"NOCLEANUP", "NOCLEANUP", true},
      {"NOCLEANUP # remark", "NOCLEANUP", false},
      {"zq-master", "ZQ-MASTER", false},
      {"  ZQ-MASTER  ", "ZQ-MASTER", true},
      {"NETPOP=OFF", "OP=OFF", true},
      {"SPDF=NONE", "ON", true},
      {"MULTI-CENTER=34", "MULTI-CENTER=3", true},
      {"# NOSYMM", "NOSYMM", false},
      {"        to the MPA calculation.", "MMPA", false},
      {"", "DOS", false},
  };
  for (const auto& c : cases) {
    // Both tests are needed, because has_keyword is a search for text and the comment rule is
    // checked separately by the caller.
    const bool found = !is_comment_line(c.line) && has_keyword(c.line, c.keyword);
    EXPECT_EQ(found, c.found) << c.line << " / " << c.keyword;
  }
  // The default file sets none of the driver's keywords.
  for (const auto& line : default_parameter_lines()) {
    // Continuation lines such as "        to the MPA calculation." have no #, so they are not
    // skipped and must be free of these keywords as well.
    if (is_comment_line(line)) continue;
    for (const char* keyword : {"FO-ALWAYS", "NOCLEANUP", "ZQ-MASTER"})
      EXPECT_FALSE(has_keyword(line, keyword)) << line;
  }
}

TEST(ParameterFile, SettingNumbersOutsideTheirRangeOrNotFiniteAreRefused) {
  struct Case {
    const char* text;
    bool field;  // a fixed-column field with one implied decimal, else a free-format word
    SettingRange range;
    bool readable;
    // Empty both for text that is no number and for a number out of range; readable tells the two
    // apart.
    std::optional<double> value;
  };
  // The bounds themselves are allowed: 1 passes in 0 to 1. In a field, digits without a point take
  // the implied decimal, so "   100" is 100 / 10 = 10.0, while the written point in " 100.0"
  // overrides it and gives 100.0. D is accepted as an exponent letter beside e.
  const Case cases[] = {
      {"0.5", false, {0.0, 1.0}, true, 0.5},
      {"1", false, {0.0, 1.0}, true, 1.0},
      {"1.5", false, {0.0, 1.0}, true, std::nullopt},
      {"-0.01", false, {0.0, 1.0}, true, std::nullopt},
      // Beyond double precision the number reads as infinity: a number, but no setting.
      {"1e400", false, kFiniteSetting, true, std::nullopt},
      {"-1D400", false, kFiniteSetting, true, std::nullopt},
      {"1e300", false, kFiniteSetting, true, 1e300},
      {"1e300", false, kEnergySettingRange, true, std::nullopt},
      {"-999999", false, kEnergySettingRange, true, -999999.0},
      {"blue", false, kFiniteSetting, false, std::nullopt},
      {" 100.0", true, kEnergySettingRange, true, 100.0},
      {"   100", true, kEnergySettingRange, true, 10.0},
      {" 1e400", true, kEnergySettingRange, true, std::nullopt},
      {"  x.0 ", true, kEnergySettingRange, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // The 1 is the number of implied decimals and applies to the fixed-column form alone.
    const SettingNumber number = c.field ? setting_field(c.text, 1, c.range) : setting_number(c.text, c.range);
    EXPECT_EQ(number.readable, c.readable) << c.text;
    EXPECT_EQ(number.value, c.value) << c.text;
    // Unreadable text such as "blue" does not count as refused; that is kept for numbers that were
    // read but rejected.
    EXPECT_EQ(number.refused(), c.readable && !c.value) << c.text;
  }
  // The wording follows the bounds that are set: both ends, one end, or neither. A bound left out
  // of the initializer keeps its default and is not mentioned in the text.
  EXPECT_EQ(kEnergySettingRange.text(), "a number from -1000000 to 1000000");
  EXPECT_EQ((SettingRange{.highest = 5.5}).text(), "a number of at most 5.5");
  EXPECT_EQ((SettingRange{.lowest = 0.0}).text(), "a number of at least 0");
  EXPECT_EQ(kFiniteSetting.text(), "a finite number");
}

}  // namespace
}  // namespace qorix
