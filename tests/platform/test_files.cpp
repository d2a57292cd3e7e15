#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "test_support.hpp"

namespace qorix::platform {
namespace {

using qorix::testing::read_file;
using qorix::testing::TempDir;
using qorix::testing::write_file;
namespace fs = std::filesystem;

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileNames, ResolveFindsExactMatchFirstThenAnyCase) {
  TempDir dir;
  write_file("INPUT.c", "upper");
  write_file("jobstat.txt", "x");
  struct Case {
    const char* asked;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"INPUT.c", "INPUT.c"},
      {"input.C", "INPUT.c"},
      {"JOBSTAT.TXT", "jobstat.txt"},
      {"INPUT.e", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_existing(c.asked), c.found) << c.asked;
    EXPECT_EQ(file_exists(c.asked), c.found.has_value()) << c.asked;
  }
  // With both spellings present the exact one wins.
  write_file("input.c", "lower");
  EXPECT_EQ(resolve_existing("input.c"), "input.c");
  EXPECT_EQ(resolve_existing("INPUT.c"), "INPUT.c");
}

TEST(FileNames, ResolveLooksInTheNamedFolder) {
  TempDir dir;
  fs::create_directory("sub");
  write_file("sub/Fragm1.LOG", "x");
  EXPECT_EQ(resolve_existing("sub/fragm1.log"), "sub/Fragm1.LOG");
  EXPECT_FALSE(file_exists("fragm1.log"));
}

TEST(FileNames, CreatingReplacesAFileOfTheSameNameInAnotherCase) {
  TempDir dir;
  write_file("QORIXPAR.TXT", "old");
  EXPECT_EQ(path_for_create("qorixpar.txt"), "qorixpar.txt");
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{});
  write_file("qorixpar.txt", "new");
  // The exact name is kept as it is.
  EXPECT_EQ(path_for_create("qorixpar.txt"), "qorixpar.txt");
  EXPECT_EQ(read_file("qorixpar.txt"), "new");
}

TEST(FileNames, DeleteIgnoresCaseAndMissingFiles) {
  TempDir dir;
  write_file("INPUT.S03", "x");
  EXPECT_TRUE(delete_file("input.s03"));
  EXPECT_FALSE(delete_file("input.s03"));
  EXPECT_TRUE(listing(dir.path()).empty());
}

TEST(FileNames, WildcardPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"Qorix-*.txt", "Qorix-FO.txt", true},
      {"Qorix-*.txt", "qorix-atom-chimera.TXT", true},
      {"Qorix-*.txt", "Qorix-.txt", true},
      {"Qorix-*.txt", "Qorix-FO.txt.bak", false},
      {"Qorix-*.txt", "xQorix-FO.txt", false},
      {"Qorix-MO-FO-*.dat", "Qorix-MO-FO-alpha.dat", true},
      {"Qorix-MO-FO-*.dat", "Qorix-MO-alpha.dat", false},
      {"INPUT.c?", "INPUT.c1", true},
      {"INPUT.c?", "INPUT.c12", false},
      {"INPUT.c?", "INPUT.c", false},
      {"*", "", true},
      {"a*b*c", "aXXbYYbZc", true},
      {"a*b*c", "aXXbYYcZ", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(FileNames, DeleteMatchingRemovesOnlyMatchingFiles) {
  TempDir dir;
  for (const char* name : {"Qorix-FO.txt", "QORIX-S.TXT", "Qorix-MO-FO-alpha.dat",
                           "Qorix-MO-FO-beta.dat", "Qorix-energy.dat", "notes.txt"})
    write_file(name, "x");
  fs::create_directory("Qorix-folder.txt");  // folders are never removed
  EXPECT_EQ(delete_matching("Qorix-*.txt"), 2);
  EXPECT_EQ(delete_matching("qorix-mo-fo-*.DAT"), 2);
  EXPECT_EQ(listing(dir.path()),
            (std::vector<std::string>{"Qorix-energy.dat", "Qorix-folder.txt", "notes.txt"}));
  EXPECT_EQ(delete_matching("nothing-*.txt"), 0);
}

TEST(FileNames, MoveReplacesTheTargetInAnyCase) {
  TempDir dir;
  write_file("qorix.c", "new");
  write_file("Input.C", "old");
  EXPECT_TRUE(move_file("QORIX.C", "INPUT.c"));
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"INPUT.c"});
  EXPECT_EQ(read_file("INPUT.c"), "new");
  EXPECT_FALSE(move_file("qorix.e", "INPUT.e"));
  // Renaming a file to its own name in another case keeps its content.
  EXPECT_TRUE(move_file("INPUT.c", "input.c"));
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"input.c"});
  EXPECT_EQ(read_file("input.c"), "new");
}

TEST(FileNames, CopyIsByteForByte) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 200000; ++i) content += static_cast<char>(i % 251);
  write_file("Big.LOG", content);
  write_file("input.qor", "old");
  EXPECT_TRUE(copy_file("big.log", "INPUT.qor"));
  EXPECT_EQ(read_file("INPUT.qor"), content);
  EXPECT_FALSE(fs::exists("input.qor"));
  EXPECT_FALSE(copy_file("missing.log", "x"));
}

}  // namespace
}  // namespace qorix::platform
