// The error exit of Qorix-S: the console text around the caller's lines and the status record.
#include <gtest/gtest.h>

#include "composition/error_exit.hpp"
#include "test_support.hpp"

using namespace qorix;
using namespace qorix::composition;
namespace qt = qorix::testing;

TEST(QorixSErrorExit, ConsoleTextAndStatusRecordPerCode) {
  std::string separator = " ";
  for (int i = 0; i < 70; ++i) separator += "\u2500";
  struct Case {
    int code;
    std::string detail;
    std::string console;
    const char* status;
  };
  const std::vector<Case> cases = {
      // A missing file: the caller's empty line and free-format line, then ET's own text.
      {kErrFileMissing, "\nThe file INPUT.c is not found.",
       "\n The file INPUT.c is not found.\n\n" + separator +
           "\n  Make sure that the file is located in the working directory.\n",
       "   6   0   0   0   0\n"},
      // A fixed-layout caller line keeps its first column; code 12 has no message of its own.
      {kErrEnergyIndex, fixed_layout_line("Error reading the MO energy    3"),
       "Error reading the MO energy    3\n\n" + separator + "\n", "  12   0   0   0   0\n"},
      {kErrFormat, "", "\n" + separator + "\n  A format problem in the Qorix input files.\n",
       "   9   0   0   0   0\n"},
      {kErrOutOfMemory, "",
       "\n" + separator + "\n  Qorix failed to allocate enough free memory for this calculation!\n",
       "   2   0   0   0   0\n"},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    {
      TextWriter console("console.txt");
      ET(console, QorixError(c.code, c.detail));
    }
    EXPECT_EQ(qt::read_file("console.txt"), c.console) << c.code;
    EXPECT_EQ(qt::read_file("jobstat.txt"), c.status) << c.code;
  }
}
