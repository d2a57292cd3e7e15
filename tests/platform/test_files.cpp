/*
 * Checks how the file helpers find, classify, delete, move and copy files by name. Most tests fill
 * a fresh temporary folder, which is also the working folder, and then compare results or what is
 * left in it. Looking up a file to read may fall back to another letter case, except for the
 * suite's own names, while deleting, moving and replacing go by the exact spelling. Several tests
 * keep two spellings side by side, so they need a file system that distinguishes letter case.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Sorted because a directory iterator gives no fixed order. The order is by byte, capitals before
// small letters, so "INPUT.S03" comes before "INPUT.e", and expected lists must be written that
// way.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileNames, ResolveFindsExactMatchFirstThenAnyCase) {
  TempDir dir;
  write_file("Water.LOG", "upper");
  write_file("INPUT.c", "suite");
  write_file("JOBSTAT.TXT", "user");
  struct Case {
    const char* asked;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"Water.LOG", "Water.LOG"},
      {"water.log", "Water.LOG"},
      {"INPUT.c", "INPUT.c"},
      // The suite's own names never match across letter case, in either direction.
      {"input.C", std::nullopt},
      {"jobstat.txt", std::nullopt},
      {"INPUT.e", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_existing(c.asked), c.found) << c.asked;
    // Existence must agree with the lookup in each case, including the empty name, which finds
    // nothing.
    EXPECT_EQ(file_exists(c.asked), c.found.has_value()) << c.asked;
  }
  // With both spellings present the exact one wins.
  write_file("water.log", "lower");
  // The same question gave "Water.LOG" in the table above; the new file takes over because an
  // exact match comes before the fallback.
  EXPECT_EQ(resolve_existing("water.log"), "water.log");
  EXPECT_EQ(resolve_existing("Water.LOG"), "Water.LOG");
  EXPECT_TRUE(exists_as_named("Water.LOG"));
  // No fallback here: two files differ from this name only in letter case, and it still does not
  // count as present.
  EXPECT_FALSE(exists_as_named("WATER.log"));
}

TEST(FileNames, ResolveLooksInTheNamedFolder) {
  TempDir dir;
  fs::create_directory("sub");
  write_file("sub/Fragm1.LOG", "x");
  // The answer keeps the folder part as asked and corrects only the file name, so it can be opened
  // from the working folder.
  EXPECT_EQ(resolve_existing("sub/fragm1.log"), "sub/Fragm1.LOG");
  EXPECT_FALSE(file_exists("fragm1.log"));
}

TEST(FileNames, SuiteNamesFoldersAndSameFiles) {
  TempDir dir;
  for (const char* name : {"INPUT.c12", "qorix.ao", "jobstat.txt", "Qorix-atom.txt",
                           "Qorix-MO-FO-alpha.dat", "Qorix.alpha", "Qorix-fragments.xyz"})
    EXPECT_TRUE(is_suite_name(name)) << name;
  // Four of these are suite names in another letter case; "INPUT" fails for want of an extension.
  for (const char* name : {"input.c", "Input.E", "JOBSTAT.TXT", "qorix-atom.txt", "mol.log",
                           "qorixpar.txt", "INPUT"})
    EXPECT_FALSE(is_suite_name(name)) << name;

  fs::create_directory("Mol.log");
  write_file("a.log", "x");
  fs::create_symlink("a.log", "b.log");
  // The fallback to another letter case holds for folders too: "mol.log" finds "Mol.log".
  EXPECT_TRUE(is_folder("mol.log"));
  EXPECT_FALSE(is_folder("a.log"));
  EXPECT_FALSE(is_folder("missing.log"));
  // Links are followed and the spelling of the path does not matter: "b.log" leads to "a.log".
  EXPECT_TRUE(same_file("a.log", "./b.log"));
  EXPECT_FALSE(same_file("a.log", "Mol.log"));
  EXPECT_FALSE(same_file("a.log", "missing.log"));
}

// Only a name that refers to nothing is a missing file; whatever else cannot be read as a file
// is told apart from it.
TEST(FileNames, StateOfANameForReading) {
  TempDir dir;
  write_file("Mol.log", "x");
  fs::create_directory("INPUT.ind");
  fs::create_directory("Frag.txt");
  // The link itself exists although its target does not, so the table expects kNotReadable and not
  // kMissing.
  fs::create_symlink("gone.log", "link.log");
  fs::create_symlink("Mol.log", "good.log");
  // Neither is a file a program may read; telling so must not wait for a writer.
  ASSERT_EQ(::mkfifo("INPUT.c", 0644), 0);
  fs::create_symlink("/dev/urandom", "qorixpar.txt");
  struct Case {
    const char* name;
    FileState state;
  };
  // "frag.txt" reaches the folder "Frag.txt" through the fallback and is not readable, while
  // "input.IND" is missing although "INPUT.ind" exists, because suite names match only exactly.
  const Case cases[] = {
      {"Mol.log", FileState::kReadable},     {"mol.log", FileState::kReadable},
      {"good.log", FileState::kReadable},    {"INPUT.ind", FileState::kNotReadable},
      {"frag.txt", FileState::kNotReadable}, {"link.log", FileState::kNotReadable},
      {"INPUT.c", FileState::kNotReadable},  {"qorixpar.txt", FileState::kNotReadable},
      {"input.IND", FileState::kMissing},    {"missing.log", FileState::kMissing},
      {"", FileState::kMissing},
  };
  for (const Case& c : cases) EXPECT_EQ(file_state(c.name), c.state) << c.name;
}

TEST(FileNames, DeleteTouchesOnlyTheExactNameAndNoFolder) {
  TempDir dir;
  write_file("INPUT.S03", "user");
  write_file("INPUT.s03", "suite");
  fs::create_directory("INPUT.e");
  EXPECT_TRUE(delete_file("INPUT.s03"));
  // The second call finds nothing under the exact name and must not take "INPUT.S03" instead.
  EXPECT_FALSE(delete_file("INPUT.s03"));
  // This folder is empty, so std::filesystem::remove would delete it; delete_file has to refuse
  // it.
  EXPECT_FALSE(delete_file("INPUT.e"));
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"INPUT.S03", "INPUT.e"}));
}

TEST(FileNames, WildcardPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // A star stands for any run of characters, even none, and a question mark for exactly one. The
  // pattern must use up the whole name: "a*b*c" rejects "aXXbYYcZ" because a Z is left after the
  // last c.
  const Case cases[] = {
      {"Qorix-*.txt", "Qorix-FO.txt", true},
      {"Qorix-*.txt", "qorix-atom-chimera.TXT", false},  // letter case counts
      {"Qorix-*.txt", "Qorix-.txt", true},
      {"Qorix-*.txt", "Qorix-FO.txt.bak", false},
      {"Qorix-*.txt", "xQorix-FO.txt", false},
      {"Qorix-MO-FO-*.dat", "Qorix-MO-FO-alpha.dat", true},
      {"Qorix-MO-FO-*.dat", "Qorix-MO-alpha.dat", false},
      {"INPUT.a*", "input.asm", false},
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
  // Only "Qorix-FO.txt" counts: "QORIX-S.TXT" differs in letter case, and the folder matches the
  // pattern but is neither removed nor counted.
  EXPECT_EQ(delete_matching("Qorix-*.txt"), 1);
  EXPECT_EQ(delete_matching("qorix-mo-fo-*.DAT"), 0);
  EXPECT_EQ(delete_matching("Qorix-MO-FO-*.dat"), 2);
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"QORIX-S.TXT", "Qorix-energy.dat",
                                                           "Qorix-folder.txt", "notes.txt"}));
  EXPECT_EQ(delete_matching("nothing-*.txt"), 0);
}

TEST(FileNames, MoveTakesAndReplacesOnlyExactNames) {
  TempDir dir;
  write_file("qorix.c", "new");
  write_file("QORIX.C", "user's source");
  write_file("Input.C", "user's input");
  write_file("INPUT.c", "old");
  // The target already holds "old" and is replaced, while its neighbour "Input.C" stays.
  EXPECT_TRUE(move_file("qorix.c", "INPUT.c"));
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"INPUT.c", "Input.C", "QORIX.C"}));
  EXPECT_EQ(read_file("INPUT.c"), "new");
  EXPECT_EQ(read_file("Input.C"), "user's input");
  EXPECT_FALSE(move_file("qorix.c", "INPUT.e"));  // only QORIX.C is there: not the suite's file
  EXPECT_FALSE(fs::exists("INPUT.e"));
}

TEST(FileNames, CopyIsByteForByteOntoTheExactTarget) {
  TempDir dir;
  std::string content;
  // The pattern repeats every 251 bytes, out of step with buffers sized in powers of two: a block
  // misplaced by 65536 bytes would be shifted by 25 and show up in the comparison. It also
  // includes zero bytes and line ends, which a text copy could damage.
  for (int i = 0; i < 200000; ++i) content += static_cast<char>(i % 251);
  write_file("Big.LOG", content);
  write_file("input.qor", "user's");
  // The source is found in any letter case, but the target is taken literally, so "input.qor" is
  // not overwritten.
  EXPECT_TRUE(copy_file("big.log", "INPUT.qor"));
  EXPECT_EQ(read_file("INPUT.qor"), content);
  EXPECT_EQ(read_file("input.qor"), "user's");
  EXPECT_FALSE(copy_file("missing.log", "x"));
  // A copy onto itself leaves the file as it is.
  EXPECT_TRUE(copy_file("INPUT.qor", "./INPUT.qor"));
  // Opening the target with truncation before reading the source would have left this file empty.
  EXPECT_EQ(read_file("INPUT.qor"), content);
}

}  // namespace
}  // namespace qorix::platform
