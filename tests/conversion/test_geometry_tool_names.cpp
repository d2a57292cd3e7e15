// The geometry tool and the names it is given or writes: a user's file that differs from an
// output name only in letter case stays, the input is never replaced by an output, a long name
// is used whole and a folder is no input file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "program_runner.hpp"
#include "test_support.hpp"

namespace qorix::testing {
namespace {

namespace fs = std::filesystem;

std::string geometry_sample(const char* name) {
  return read_file(fs::path(QORIX_TEST_DATA) / "conversion" / "data" / "geometry" / name);
}

TEST(GeometryToolNames, UserFilesAndTheInputAreNeverReplaced) {
  const std::string mopac = geometry_sample("mopac_translation.out");
  const std::string gaussian = geometry_sample("gaussian_blank_row.log");
  const std::string long_name = std::string(150, 'g') + ".log";
  const std::string cut_name = long_name.substr(0, 133);  // what a cut would have selected
  struct Case {
    std::string name;
    std::string argument;
    std::vector<std::pair<std::string, std::string>> files;  // created before the run
    std::vector<std::string> console;                        // texts the console must hold
    std::vector<std::string> written;                        // files the run must create
    std::vector<std::string> unchanged = {};  // files of `files` that must keep their text
    std::vector<std::string> absent = {};
    int exit_status = 0;  // an input that would be replaced, or none at all, is a failed run
  };
  const std::vector<Case> cases = {
      {"MOPAC input named mopac.mop", "mopac.mop", {{"mopac.mop", mopac}},
       {"mopac.mop is the input file and is not replaced"}, {}, {"mopac.mop"},
       {"mopac.mop.xyz"}, 1},
      {"a user's MOPAC.MOP", "cell.out", {{"cell.out", mopac}, {"MOPAC.MOP", "user's\n"}},
       {"number of translation vectors:     1"}, {"mopac.mop", "cell.out.xyz"},
       {"MOPAC.MOP", "cell.out"}},
      {"a user's qorix-fragments.xyz", "fragm1.log",
       {{"fragm1.log", gaussian}, {"qorix-fragments.xyz", "user's\n"}},
       {"fragm1.log   number of atoms:    2"}, {"Qorix-fragments.xyz"},
       {"qorix-fragments.xyz"}},
      {"long name", long_name, {{long_name, gaussian}, {cut_name, "notes\n"}},
       {"number of atoms:                   2"}, {long_name + ".xyz"}, {cut_name},
       {cut_name + ".xyz"}},
      {"folder", "dir.log", {}, {" dir.log is a folder, not a file."}, {}, {}, {"dir.log.xyz"}, 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directory("dir.log");
    for (const auto& [name, text] : c.files) write_file(name, text);
    const ProgramRun run = run_program(bin_dir() / "Qorix-p1", {c.argument});
    EXPECT_TRUE(run.finished) << c.name;
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name << "\n" << run.output;
    for (const std::string& text : c.console)
      EXPECT_NE(run.output.find(text), std::string::npos)
          << c.name << ": missing \"" << text << "\"\n" << run.output;
    for (const std::string& file : c.written) EXPECT_TRUE(fs::exists(file)) << c.name << ": " << file;
    for (const auto& [name, text] : c.files) {
      if (std::find(c.unchanged.begin(), c.unchanged.end(), name) != c.unchanged.end()) {
        EXPECT_EQ(read_file(name), text) << c.name << ": " << name;
      }
    }
    for (const std::string& file : c.absent) EXPECT_FALSE(fs::exists(file)) << c.name << ": " << file;
  }
}

}  // namespace
}  // namespace qorix::testing
