// The driver's note on where INPUT.qor comes from, as the converter reads it: the user's file and
// the lines the copy left out, so that a fault is reported at the user's line under the user's
// name; a note that is not whole changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "conversion/converter_error.hpp"
#include "conversion/input_origin.hpp"
#include "jobcontrol/conversion.hpp"
#include "test_support.hpp"

namespace qorix::testing {
namespace {

using conversion::InputOrigin;

TEST(InputOrigin, EachLineOfTheCopyIsFoundInTheUsersFile) {
  const std::vector<std::vector<long>> dropped_sets = {{}, {1}, {3, 4}, {2, 5, 9}, {1, 2, 3}};
  for (const auto& dropped : dropped_sets) {
    // The user's file of 12 lines, and the copy made of the lines that are not dropped.
    std::vector<long> copy;
    for (long line = 1; line <= 12; ++line)
      if (std::find(dropped.begin(), dropped.end(), line) == dropped.end()) copy.push_back(line);
    const InputOrigin origin("job.log", dropped);
    for (std::size_t k = 0; k < copy.size(); ++k)
      EXPECT_EQ(origin.line_of(static_cast<long>(k) + 1), copy[k])
          << "copy line " << k + 1 << ", " << dropped.size() << " dropped";
  }
}

// Only the suite's own converter reads the note and removes it: for a file the outside converter
// takes, none is written and an earlier one goes, so that nothing of it is left after the job.
TEST(InputOrigin, NoNoteForTheOutsideConverter) {
  TempDir dir;
  write_file("mopac.out", "line\n");
  write_file(files::kInputCopyOrigin, "0\nearlier.log\n");
  jobcontrol::note_copy_origin(jobcontrol::copy_to_input_copy("mopac.out"), kPkgMopac);
  EXPECT_FALSE(std::filesystem::exists(files::kInputCopyOrigin));
  jobcontrol::note_copy_origin(jobcontrol::copy_to_input_copy("mopac.out"), kPkgGaussian);
  EXPECT_TRUE(std::filesystem::exists(files::kInputCopyOrigin));
}

TEST(InputOrigin, OnlyAWholeNoteNamesTheUsersFileAndTheNoteGoes) {
  struct Case {
    const char* what;
    std::string note;  // the text of INPUT.origin, or none
    bool written;
    std::string name;  // the name messages then use
    long copy_line, user_line;
  };
  const std::vector<Case> cases = {
      {"no note: a run by hand", "", false, "INPUT.qor", 7, 7},
      {"two dropped lines", " 2\n 3\n 4\nmy job.log\n", true, "my job.log", 3, 5},
      {"none dropped, blanks kept in the name", " 0\n  job.log \n", true, "  job.log ", 3, 3},
      {"a name over two records", " 0\nfirst\nsecond\n", true, "first\nsecond", 3, 3},
      {"an empty note", "", true, "INPUT.qor", 3, 3},
      {"cut before the name", " 2\n 3\n 4\n", true, "INPUT.qor", 3, 3},
      {"cut among the numbers", " 2\n 3\n", true, "INPUT.qor", 3, 3},
      {"numbers not rising", " 2\n 4\n 3\njob.log\n", true, "INPUT.qor", 3, 3},
      {"a line 0", " 1\n 0\njob.log\n", true, "INPUT.qor", 3, 3},
      {"a negative count", " -1\njob.log\n", true, "INPUT.qor", 3, 3},
      {"a word for a number", " 1\n x\njob.log\n", true, "INPUT.qor", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.written) write_file("INPUT.origin", c.note);
    const InputOrigin origin = InputOrigin::take();
    EXPECT_EQ(origin.file_name(), c.name);
    EXPECT_EQ(origin.line_of(c.copy_line), c.user_line);
    EXPECT_FALSE(std::filesystem::exists("INPUT.origin"));
  }
}

// Only where a message says which line of INPUT.qor is at fault, or what the user's file holds as
// a whole; the record shown after it, the messages about other files and those about the copy
// itself stay as they are.
TEST(InputOrigin, MessagesAtALineOfTheCopyNameTheUsersLine) {
  const InputOrigin origin("my job.log", {3, 4});
  struct Case {
    const char* what;
    QorixError error;
    std::string expected;
  };
  const int stop = conversion::kStopKeepStatus;
  const std::vector<Case> cases = {
      {"a field that cannot be read",
       QorixError(stop, " Line 12 of INPUT.qor cannot be read: no number in columns 1-5.\n Line 12 of INPUT.qor",
                  "INPUT.qor", 12),
       " Line 14 of my job.log cannot be read: no number in columns 1-5.\n Line 12 of INPUT.qor"},
      {"the end inside a section",
       QorixError(stop, " The file INPUT.qor ends inside the overlap matrix after line 2.", "INPUT.qor", 2),
       " The file my job.log ends inside the overlap matrix after line 2."},
      {"an index that does not match",
       QorixError(stop, "\nMO    5:   12   13\n Line 5 of INPUT.qor", "INPUT.qor", 5),
       "\nMO    5:   12   13\n Line 5 of INPUT.qor"},
      {"another file", QorixError(stop, " Line 4 of detailed.out cannot be read: no number.", "detailed.out", 4),
       " Line 4 of detailed.out cannot be read: no number."},
      {"the copy itself", QorixError(stop, " The file INPUT.qor is not found!", "INPUT.qor"),
       " The file INPUT.qor is not found!"},
      {"what the user's file holds as a whole",
       QorixError(stop, " INPUT.qor cannot be converted: it has no [MO] section.", "INPUT.qor"),
       " my job.log cannot be converted: it has no [MO] section."},
  };
  for (const Case& c : cases) EXPECT_EQ(origin.message(c.error), c.expected) << c.what;
}

// The driver's copy and its note read back as the converter reads them: every line of INPUT.qor is
// found at the line the note gives in the user's file, with dropped lines first, in a row, last.
TEST(InputOrigin, TheDriversCopyAndNoteLeadBackToTheUsersLines) {
  const std::string warning = " WARNING OPEN_M2IO_FILES(): Unable to open input file \"x.rwf\"";
  const std::vector<std::vector<std::string>> files = {
      {warning, "one", "two"},
      {"one", warning, warning, "two   ", warning, "three"},
      {"one", "", "two", warning},
      {"one", "two"},
  };
  for (const auto& lines : files) {
    TempDir dir;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    write_file("a job.log", text);
    jobcontrol::note_copy_origin(jobcontrol::copy_to_input_copy("a job.log"), kPkgGaussian);
    const InputOrigin origin = InputOrigin::take();
    EXPECT_EQ(origin.file_name(), "a job.log");
    const std::string copy = read_file("INPUT.qor");
    long copy_line = 0;
    for (std::size_t start = 0; start < copy.size(); ++copy_line) {
      const std::size_t end = copy.find('\n', start);
      ASSERT_NE(end, std::string::npos);
      const long user_line = origin.line_of(copy_line + 1);
      ASSERT_GE(user_line, 1);
      ASSERT_LE(user_line, static_cast<long>(lines.size()));
      const std::string& original = lines[static_cast<std::size_t>(user_line) - 1];
      EXPECT_EQ(copy.substr(start, end - start), original.substr(0, original.find_last_not_of(' ') + 1))
          << text << "copy line " << copy_line + 1;
      start = end + 1;
    }
  }
}

// A file cut short ends in a line without its line end; the copy keeps it so, because the
// converter takes such a line for one whose last number may be cut. Every other line is ended.
TEST(InputOrigin, TheCopyEndsALineOnlyWhereTheUsersFileDoes) {
  const std::string warning = " WARNING OPEN_M2IO_FILES(): Unable to open input file \"x.rwf\"";
  struct Case {
    const char* what;
    std::string user;
    std::string copy;
  };
  const Case cases[] = {
      {"every line ended", "one\ntwo\n", "one\ntwo\n"},
      {"the last line cut", "one\n    3   2 H  2    px       1.015", "one\n    3   2 H  2    px       1.015"},
      {"a cut line of blanks only", "one\n   ", "one\n"},
      {"a carriage return before the cut", "one\r\ntwo\r", "one\ntwo"},
      {"a dropped warning cut after the last line", "one\n" + warning, "one\n"},
      {"a cut line after a dropped warning", warning + "\none", "one"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("a job.log", c.user);
    jobcontrol::copy_to_input_copy("a job.log");
    EXPECT_EQ(read_file("INPUT.qor"), c.copy) << c.what;
  }
}

}  // namespace
}  // namespace qorix::testing
