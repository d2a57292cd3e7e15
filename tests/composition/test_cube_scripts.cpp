#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "composition/cube_scripts.hpp"
#include "later_outputs_test_support.hpp"

namespace qorix::composition {
namespace {

// The range of 5 around HOMO 5 would reach from MO 0 to MO 10 and is clipped to 1 to 7, so every
// MO gets a cube.
CubeRequest water() {
  CubeRequest r;
  r.checkpoint = "water";
  r.title = "H2O";
  r.range = 5;
  r.spin_sets = 1;
  r.mo_count = 7;
  r.occupied = {5, 0};
  return r;
}

TEST(CubeScripts, RestrictedScriptsLineByLine) {
  TempDir dir;
  write_cube_files(water());
  // touch comes before rm so that rm has a file to delete even when no earlier water.fchk exists.
  const std::vector<std::string> unix_lines = {
      "touch water.fchk",
      "rm water.fchk",
      "formchk water.chk",
      "cubegen 0 MO=1 water.fchk H2O-A-1-HOMO-4.cub 0 h",
      "cubegen 0 MO=2 water.fchk H2O-A-2-HOMO-3.cub 0 h",
      "cubegen 0 MO=3 water.fchk H2O-A-3-HOMO-2.cub 0 h",
      "cubegen 0 MO=4 water.fchk H2O-A-4-HOMO-1.cub 0 h",
      "cubegen 0 MO=5 water.fchk H2O-A-5-HOMO-0.cub 0 h",
      "cubegen 0 MO=6 water.fchk H2O-A-6-LUMO+0.cub 0 h",
      "cubegen 0 MO=7 water.fchk H2O-A-7-LUMO+1.cub 0 h",
  };
  EXPECT_EQ(read_lines("Qorix-cube.bat"), unix_lines);
  const auto win = read_lines("Qorix-cube-win.bat");
  ASSERT_EQ(win.size(), 8u);
  EXPECT_EQ(win[0], "formchk.exe water.chk");
  EXPECT_EQ(win[5], "cubegen.exe 0 MO=5 water.fch H2O-A-5-HOMO-0.cub 0 h");
}

TEST(CubeScripts, RangesSpinsAndOptionalLines) {
  struct Case {
    const char* name;
    int range, spins, nmo;
    std::array<int, 2> occupied;
    bool esp, local;
    std::vector<std::string> expected_unix;  // lines that must be present
    std::vector<std::string> absent;         // line starts that must not be present
    std::size_t unix_count, win_count;
  };
  // Cubes run from HOMO - range to HOMO + range, and -1 takes every MO. Beta orbitals are numbered
  // after all the alpha ones: with 40 MOs, beta MO 17 is MO=57. HOMO 18 with range 5 gives 13 to
  // 23, eleven cubes. The sums in the counts are the opening lines (3 for UNIX, 1 for Windows),
  // then the extra cubes where there are any, then the orbitals.
  const Case cases[] = {
      {"range clipped at both ends", 20, 1, 10, {3, 0}, false, false,
       {"cubegen 0 MO=1 c.fchk T-A-1-HOMO-2.cub 0 h",
        "cubegen 0 MO=10 c.fchk T-A-10-LUMO+6.cub 0 h"},
       {"cubegen 0 spin", "cubegen 0 potential"}, 3 + 10, 1 + 10},
      {"every MO", -1, 1, 4, {1, 0}, false, false,
       {"cubegen 0 MO=4 c.fchk T-A-4-LUMO+2.cub 0 h"}, {}, 3 + 4, 1 + 4},
      {"unrestricted, beta after alpha", 5, 2, 40, {18, 17}, false, false,
       {"cubegen 0 spin c.fchk T-spin.cub 0 h", "cubegen 0 MO=57 c.fchk T-B-17-HOMO-0.cub 0 h",
        "cubegen 0 MO=58 c.fchk T-B-18-LUMO+0.cub 0 h",
        "cubegen 0 MO=13 c.fchk T-A-13-HOMO-5.cub 0 h"},
       {}, 3 + 1 + 11 + 11, 1 + 1 + 11 + 11},
      {"esp and local", 5, 1, 3, {1, 0}, true, true,
       {"touch c.fchk", "rm c.fchk", "./formchk c.chk",
        "./cubegen 0 potential c.fchk T-ESP.cub 0 h",
        "./cubegen 0 density c.fchk T-density.cub 0 h",
        "./cubegen 0 MO=2 c.fchk T-A-2-LUMO+0.cub 0 h"},
       {"cubegen"}, 3 + 2 + 3, 1 + 2 + 3},
      {"MO numbers in full", 5, 2, 6000, {5000, 4999}, false, false,
       {"cubegen 0 MO=10999 c.fchk T-B-4999-HOMO-0.cub 0 h",
        "cubegen 0 MO=11004 c.fchk T-B-5004-LUMO+4.cub 0 h"},
       {}, 3 + 1 + 11 + 11, 1 + 1 + 11 + 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CubeRequest r;
    r.checkpoint = "c";
    r.title = "T";
    r.range = c.range;
    r.spin_sets = c.spins;
    r.mo_count = c.nmo;
    r.occupied = c.occupied;
    r.esp = c.esp;
    r.local = c.local;
    write_cube_files(r);
    const auto unix_lines = read_lines("Qorix-cube.bat");
    const auto win = read_lines("Qorix-cube-win.bat");
    EXPECT_EQ(unix_lines.size(), c.unix_count);
    EXPECT_EQ(win.size(), c.win_count);
    for (const auto& line : c.expected_unix)
      EXPECT_NE(std::find(unix_lines.begin(), unix_lines.end(), line), unix_lines.end()) << line;
    for (const auto& start : c.absent)
      for (const auto& line : unix_lines) EXPECT_NE(line.rfind(start, 0), 0u) << line;
    for (const auto& line : win) EXPECT_NE(line.rfind("./", 0), 0u) << line;
    if (c.esp) {
      EXPECT_EQ(win[1], "cubegen.exe 0 potential c.fch T-ESP.cub 0 h");
      EXPECT_EQ(win[2], "cubegen.exe 0 density c.fch T-density.cub 0 h");
    }
  }
}

TEST(CubeScripts, TitleCutBeforeItsFirstParenthesis) {
  struct Case {
    const char* title;
    const char* cut;
  };
  // A parenthesis at the very start is no cut, since nothing would remain. Blanks at both ends go
  // too, including the one before the parenthesis in my mol (x).
  const Case cases[] = {
      {"C6H6(1+,2)", "C6H6"},
      {"(1+) cation", "(1+) cation"},
      {"benzene   ", "benzene"},
      {"   CH3BO", "CH3BO"},
      {"my mol (x)", "my mol"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cube_title(c.title), c.cut) << c.title;
}

TEST(CubeScripts, WordsWithBlanksOrShellCharactersAreQuoted) {
  struct Case {
    const char* word;
    const char* unix_form;
    const char* windows_form;
  };
  // Inside single quotes the UNIX shell expands nothing, so a quote in the word has to close the
  // string, add an escaped quote and reopen it. A batch file reads % even within double quotes,
  // hence 50%% there, and a backslash needs quotes only for UNIX.
  const Case cases[] = {
      {"water.fchk", "water.fchk", "water.fchk"},
      {"-ESP.cub", "-ESP.cub", "-ESP.cub"},
      {"my mol.cub", "'my mol.cub'", "\"my mol.cub\""},
      {"a;b&c|d", "'a;b&c|d'", "\"a;b&c|d\""},
      {"it's", "'it'\\''s'", "\"it's\""},
      {"$HOME`x`", "'$HOME`x`'", "\"$HOME`x`\""},
      {"50%", "50%", "\"50%%\""},
      {"C:\\calc\\job.chk", "'C:\\calc\\job.chk'", "C:\\calc\\job.chk"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unix_word(c.word), c.unix_form) << c.word;
    EXPECT_EQ(windows_word(c.word), c.windows_form) << c.word;
  }
}

// Runs the UNIX script with stand-in utilities that record their arguments: the file names
// arrive whole, and nothing in the title runs as a command.
TEST(CubeScripts, UnixScriptKeepsHostileNamesWhole) {
  if (std::system("command -v sh >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sh on this system";
  TempDir dir;
  // Each argument goes on its own line and -- closes a call, so a name split by the shell would
  // show up as extra lines.
  const std::string recorder =
      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> args.log; done\n"
      "printf '%s\\n' -- >> args.log\n";
  for (const char* tool : {"formchk", "cubegen"}) {
    write_file(tool, recorder);
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  }
  CubeRequest r = water();
  r.local = true;
  r.esp = true;
  r.checkpoint = "my job's";
  r.title = "A b;touch pwned;`touch pwned2` $HOME&x' (1+)";
  r.mo_count = 5;
  write_cube_files(r);
  ASSERT_EQ(std::system("sh ./Qorix-cube.bat > /dev/null 2>&1"), 0);
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned2"));
  const auto args = read_lines("args.log");
  const std::string title = "A b;touch pwned;`touch pwned2` $HOME&x'";
  const std::vector<std::string> expected_start = {
      "my job's.chk", "--",
      "0", "potential", "my job's.fchk", title + "-ESP.cub", "0", "h", "--",
      "0", "density", "my job's.fchk", title + "-density.cub", "0", "h", "--",
      "0", "MO=1", "my job's.fchk", title + "-A-1-HOMO-4.cub", "0", "h", "--"};
  ASSERT_GE(args.size(), expected_start.size());
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + expected_start.size()),
            expected_start);
  // Each cubegen call logs its cube file name fourth from the end, before 0, h and --. Five MOs
  // with five occupied make the HOMO the last cube.
  EXPECT_EQ(args[args.size() - 4], title + "-A-5-HOMO-0.cub");
}

}  // namespace
}  // namespace qorix::composition
