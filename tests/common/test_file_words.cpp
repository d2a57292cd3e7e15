/*
 * Pins down the helpers that cut text lines into words and integers, build numbered file names,
 * delete files and look for the suite's programs. ADDWORD and NUMBEROFWORDS fill a WordTable whose
 * capacity and entry length bound what is kept, and the GETNUMBERS cases show the same cut to four
 * characters. Tests that touch files first create a TempDir, since the names they use are relative
 * to the working folder.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/file_words.hpp"
#include "test_support.hpp"

namespace qorix {
namespace {

using qorix::testing::TempDir;
using qorix::testing::write_file;

TEST(FileWords, LineEndCountsOnlyBlanksAsBlank) {
  struct Case {
    std::string text;
    int expected;
  };
  // The result is the position of the last character that is not a blank, counted from 1, so AB
  // with 28 blanks gives 2 and a blank or empty line gives 0. A TAB or a NUL counts as text. The
  // explicit length 3 is needed to get the NUL into the string, as a plain literal would end
  // there.
  const Case cases[] = {{"AB" + std::string(28, ' '), 2}, {"  X", 3}, {"    ", 0}, {"", 0},
                        {"A\t", 2}, {std::string("A\0 ", 3), 2}};
  for (const Case& c : cases) EXPECT_EQ(qorix::LINEEND(c.text), c.expected) << c.text.size();
}

TEST(FileWords, NumberedFileNames) {
  struct Case {
    const char* base;
    int number;
    const char* name;
  };
  // Trailing blanks of the base go before the number is joined on, 0 adds nothing, and a negative
  // number keeps its sign.
  const Case cases[] = {
      {"fragm", 0, "fragm"},      {"fragm", 12, "fragm12"},   {"fragm", -3, "fragm-3"},
      {"INPUT.c   ", 7, "INPUT.c7"}, {"INPUT.c", 9999, "INPUT.c9999"},
      {"INPUT.c", 12345, "INPUT.c12345"},  // written in full, never as asterisks
  };
  for (const auto& c : cases) EXPECT_EQ(FILENAMESUB(c.base, c.number), c.name);
}

TEST(FileWords, WordsAreRunsWithoutBlankOrComma) {
  struct Case {
    std::string line;
    std::vector<std::string> words;  // 4-character entries
  };
  // Separators in a row make no empty words, so 1, 2,,3 gives three entries. Short words are
  // padded with blanks to four characters and longer ones are cut, as 12345 becomes 1234.
  const Case cases[] = {
      {"1, 2,,3", {"1   ", "2   ", "3   "}},
      {"", {}},
      {"      ", {}},
      {",,, ,", {}},
      {"  12345 ab\tc", {"1234", "ab\tc"}},  // a TAB belongs to its word
      {"Donor", {"Dono"}},
      {"7\t", {"7\t  "}},
  };
  for (const auto& c : cases) {
    WordTable table;
    NUMBEROFWORDS(c.line, table);
    EXPECT_EQ(table.words, c.words) << c.line;
    EXPECT_FALSE(table.overflow);
  }
}

TEST(FileWords, FullWordTableKeepsItsWordsAndFlagsOverflow) {
  WordTable table;
  // With room for two entries of three characters, a and bb are stored padded, while cccc and d
  // are dropped and only set the flag.
  table.capacity = 2;
  table.entry_length = 3;
  NUMBEROFWORDS("a bb cccc d", table);
  EXPECT_EQ(table.words, (std::vector<std::string>{"a  ", "bb "}));
  EXPECT_TRUE(table.overflow);

  int start = 2;
  WordTable single;
  // Positions count from 1: start 2 takes yz out of xyz, padded to the default four characters,
  // and start comes back as 0.
  ADDWORD(single, "xyz", start, 9);  // an end beyond the line reads no further
  EXPECT_EQ(single.words, std::vector<std::string>{"yz  "});
  EXPECT_EQ(start, 0);
}

TEST(FileWords, NumbersFillFortySlots) {
  // Expected slots: the leading values, then -1 in the rest of the forty.
  auto slots_of = [](std::initializer_list<int> leading) {
    std::array<int, 40> slots;
    slots.fill(-1);
    int j = 0;
    for (int v : leading) slots[j++] = v;
    return slots;
  };
  std::string forty, forty_one;
  for (int i = 1; i <= 40; ++i) forty += std::to_string(i) + " ";
  forty_one = forty + "41";
  struct Case {
    std::string line;
    bool ok;
    std::array<int, 40> slots;
  };
  std::array<int, 40> one_to_forty;
  for (int i = 0; i < 40; ++i) one_to_forty[i] = i + 1;
  // A word that is no integer leaves -1 in its own slot and reading goes on, so 3 x 4 fills the
  // same slots as 3 -1 4 and only the return value tells them apart.
  const Case cases[] = {
      {"0 5 9", true, slots_of({0, 5, 9})},
      {"", true, slots_of({})},
      {"12345,-2", true, slots_of({1234, -2})},  // only the first four characters count
      {"3 -1 4", true, slots_of({3, -1, 4})},
      {"3 x 4", false, slots_of({3, -1, 4})},     // not an integer: a list error
      {"2.5", false, slots_of({})},
      {forty, true, one_to_forty},
      {forty_one, false, one_to_forty},           // more than 40 words: a list error
  };
  for (const auto& c : cases) {
    std::array<int, 40> slots;
    // No expected array contains 77, so a slot that GETNUMBERS left untouched would show up in the
    // comparison.
    slots.fill(77);
    EXPECT_EQ(GETNUMBERS(c.line, slots), c.ok) << c.line;
    EXPECT_EQ(slots, c.slots) << c.line;
  }
}

TEST(FileWords, DeleteFileTouchesOnlyTheExactNameAndIgnoresMissingFiles) {
  TempDir dir;
  // Files of the same name in another letter case are the user's.
  write_file("INPUT.IND", "x");
  write_file("input.ind", "x");
  DELFILE("INPUT.ind");
  EXPECT_TRUE(std::filesystem::exists("INPUT.IND"));
  EXPECT_TRUE(std::filesystem::exists("input.ind"));
  write_file("INPUT.ind", "x");
  DELFILE("INPUT.ind");
  EXPECT_FALSE(std::filesystem::exists("INPUT.ind"));
  DELFILE("INPUT.ind");  // nothing there: nothing happens
  // A long name is deleted whole, not cut.
  const std::string long_name(70, 'n');
  write_file(long_name, "x");
  // This name is the first 56 characters of the long one, so it would vanish if the name were cut
  // there.
  write_file(long_name.substr(0, 56), "keep");
  DELFILE(long_name);
  EXPECT_FALSE(std::filesystem::exists(long_name));
  EXPECT_TRUE(std::filesystem::exists(long_name.substr(0, 56)));
}

TEST(FileWords, ProgramCheckNamesTheMissingFileAndTheFolderSearched) {
  TempDir dir;
  // The file carries no .exe, yet the check for Qorix-S.exe below succeeds; an empty file is
  // enough.
  write_file("Qorix-S", "");
  testing::use_working_folder_for_programs();
  const std::string folder = std::filesystem::current_path().string() + "/";
  EXPECT_TRUE(FILECHECK("Qorix-S.exe"));
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(FILECHECK("Qorix-Z9.exe  "));
  // A program is checked under the exact name it is started by.
  write_file("qorix-l", "");
  EXPECT_FALSE(FILECHECK("Qorix-L.exe"));
  // Without a folder of its own the suite finds none of its programs, and says why.
  platform::set_program_folder({});
  // The same name passed above, so this failure comes from the cleared program folder alone.
  EXPECT_FALSE(FILECHECK("Qorix-S.exe"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\nQorix-Z9.exe is missing in the current directory. The program cannot run "
            "without it.\n"
            " The suite's programs are started only from the folder " + folder + ".\n"
            "\nQorix-L.exe is missing in the current directory. The program cannot run "
            "without it.\n"
            " The suite's programs are started only from the folder " + folder + ".\n"
            "\nQorix-S.exe is missing in the current directory. The program cannot run "
            "without it.\n"
            " The folder of the running program cannot be determined; the suite's programs "
            "cannot be found.\n");
}

}  // namespace
}  // namespace qorix
