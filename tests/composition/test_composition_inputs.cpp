// Set-up rules of Qorix-S: the checkpoint name and the spdf selection.
#include <gtest/gtest.h>

#include "composition/inputs.hpp"
#include "test_support.hpp"

using namespace qorix;
using namespace qorix::composition;
namespace qt = qorix::testing;

// The name is what follows the equals sign, with trailing blanks and the extension removed in
// lower or upper case, and a folder path is kept. A record lacking the percent sign or the equals
// sign gives chkname.
TEST(CompositionInputs, CheckpointNameFromTheFirstRecord) {
  struct Case { const char* record; const char* name; };
  const Case cases[] = {
      {"%chk=water.chk", "water"},
      {"%chk=C:\\calc\\job.CHK", "C:\\calc\\job"},
      {"no percent sign = here", "chkname"},
      {"%chk no equals sign", "chkname"},
      {"%chk=plain   ", "plain"},
      {"%chk=a.CHK.chk", "a"},  // cut once for ".chk" and once more for ".CHK"
  };
  for (const Case& c : cases) EXPECT_EQ(checkpoint_name_from(c.record), c.name) << c.record;
}

TEST(CompositionInputs, SpdfSelectionModes) {
  struct Case {
    int mode;
    std::vector<std::string> records;
    std::vector<int> selection;
    int mode_after;
    std::string console;
  };
  const std::vector<int> owner = {1, 1, 2, 3, 4, 5, 6, 6};
  const std::vector<int> angular = {0, 1, 0, 0, 2, 0, 0, 3};
  // Mode 2 gives each fragment the highest angular number among its functions: fragment 1 owns
  // functions with 0 and 1, so it gets 1, and fragment 6 gets 3 from 0 and 3. In mode 3 a record
  // that selects nothing sets the mode to 0, and a later record that does select leaves it there.
  const std::vector<Case> cases = {
      {1, {}, {1, 1, 1, 1, 1, 1}, 1, ""},
      {2, {}, {1, 0, 0, 2, 0, 3}, 2, ""},
      {3, {"SPDF= 2, 5 ,99"}, {0, 1, 0, 0, 1, 0}, 3, " SPDF fragments:    2    5\n"},
      {3, {"SPDF= 99"}, {0, 0, 0, 0, 0, 0}, 0,
       " SPDF fragments: No fragments for the SPDF analysis.\n"},
      // Words that are not numbers select nothing; a later record can add fragments.
      {3, {"SPDF=OFF", "SPDF= 1 x 3"}, {1, 0, 1, 0, 0, 0}, 0,
       " SPDF fragments: No fragments for the SPDF analysis.\n SPDF fragments:    1    3\n"},
      {3, {"# SPDF= 4", "SPDF= 6"}, {0, 0, 0, 0, 0, 1}, 3, " SPDF fragments:    6\n"},
      // At most 20 words of a record are used.
      {3, {"SPDF= 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 2"}, {1, 0, 0, 0, 0, 0}, 3,
       std::string(" SPDF fragments:") +
           "    1    1    1    1    1    1    1    1    1    1"
           "    1    1    1    1    1    1    1    1    1    1\n"},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    qt::TempDir dir;
    // Six entries, matching the fragment count passed below; owner and angular have one entry for
    // each of the eight functions.
    std::vector<int> selection(6, 0);
    int mode = c.mode;
    {
      // Lives in its own scope so that console.txt is complete before it is read back.
      TextWriter console("console.txt");
      READSPDF(console, mode, 6, 8, owner, angular, selection, c.records);
    }
    EXPECT_EQ(selection, c.selection) << "case " << n;
    EXPECT_EQ(mode, c.mode_after) << "case " << n;
    EXPECT_EQ(qt::read_file("console.txt"), c.console) << "case " << n;
  }
}
