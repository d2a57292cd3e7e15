// The error routine of Qorix-L: console lines per code and the status record it leaves.
#include <gtest/gtest.h>

#include <string>

#include "bondorder/error_exit.hpp"
#include "common/status_record.hpp"
#include "platform/console.hpp"
#include "test_support.hpp"

using namespace qorix;
using namespace qorix::bondorder;
namespace qt = qorix::testing;

// Passes errors to ET and compares the console text and jobstat.txt it leaves; a last test checks
// the error that unreadable_file throws for a bad number. The console gets the detail text if
// there is one, an empty line, the separator and then advice for codes that have it. The status
// record holds the code and four zeros, each in four columns.
TEST(ErrorExit, MessagesAndStatusRecordPerCode) {
  const std::string separator = " " + platform::repeat(platform::cp437(0xC4), 68) + "\n";
  struct Case {
    int code;
    std::string detail;
    std::string console;
    std::string status;
  };
  // Codes 8 and 210 have no advice, so the separator comes last. In the detail of code 6 the
  // leading newline gives the empty first line, and the sentence after it is indented by one
  // blank.
  const Case cases[] = {
      {8, "", "\n" + separator, "   8   0   0   0   0\n"},
      {210, "", "\n" + separator, " 210   0   0   0   0\n"},
      {9, "", "\n" + separator +
                  " A format problem in the Qorix input files.\n"
                  " Make sure that you use the most recent version of Qorix to create\n"
                  " the input files.\n",
       "   9   0   0   0   0\n"},
      {6, "\nThe file INPUT.c is not found!",
       "\n The file INPUT.c is not found!\n\n" + separator +
           " Make sure that the file is in the current directory.\n",
       "   6   0   0   0   0\n"},
      {2, "", "\n" + separator + " Qorix failed to allocate enough memory for this calculation!\n",
       "   2   0   0   0   0\n"},
      {7, "", "\n" + separator + " There is a problem in the fragment list file.\n", "   7   0   0   0   0\n"},
      {11, "", "\n" + separator + " The wave function check has failed!\n", "  11   0   0   0   0\n"},
      {30, "", "\n" + separator + " Failed to obtain the eigenvalues of the overlap matrix.\n",
       "  30   0   0   0   0\n"},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    // The old status has two records and nonzero fields, so the comparison fails if ET appends to
    // the file or keeps any of it.
    qt::write_file("jobstat.txt", "   1   0   1  18   1\nold.log\n");
    {
      TextWriter console("console.txt");
      ET(console, QorixError(c.code, c.detail));
    }
    EXPECT_EQ(qt::read_file("console.txt"), c.console) << c.code;
    EXPECT_EQ(qt::read_file("jobstat.txt"), c.status) << c.code;
  }
  // A program Qorix-L started that did not end normally: its sentence before the separator, and
  // as record 2 (120 columns) for the job-end tool.
  qt::TempDir dir;
  const std::string failure = "The program Qorix-p1 ended with exit status 3.";
  {
    TextWriter console("console.txt");
    // A StepFailure needs no code from the caller: the status record shows 205.
    ET(console, StepFailure(StepEnd{true, failure}));
  }
  EXPECT_EQ(qt::read_file("console.txt"), "\n " + failure + "\n\n" + separator);
  // Unlike on the console, the sentence starts in column 1 here; its 46 characters are followed by
  // 74 blanks.
  EXPECT_EQ(qt::read_file("jobstat.txt"),
            " 205   0   0   0   0\n" + failure + std::string(120 - failure.size(), ' ') + "\n");
}

TEST(ErrorExit, UnreadableFileNamesFileAndLine) {
  qt::TempDir dir;
  qt::write_file("INPUT.o", "0.5\nabc\n");
  TextReader file("INPUT.o");
  FreeFormatReader in(file);
  double value = 0;
  ASSERT_TRUE(in.read(value));
  try {
    if (!in.read(value)) unreadable_file("INPUT.o", in);
    // Reached if the word is accepted as a number or unreadable_file returns instead of throwing.
    FAIL() << "read a word as a number";
  } catch (const QorixError& error) {
    EXPECT_EQ(error.code(), kErrFormat);
    EXPECT_EQ(error.file(), "INPUT.o");
    EXPECT_EQ(error.line(), 2);
    // The message itself must name the file too, since the message is what ET prints.
    EXPECT_NE(std::string(error.what()).find("INPUT.o"), std::string::npos);
  }
}
