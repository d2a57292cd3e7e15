/*
 * Checks the console helpers for code page conversion, repeated text, the clock, reading answers
 * and pausing. The text tests compare returned strings alone. The input tests reopen stdin on a
 * small file in a temporary working folder, so a test that reads must set up its own input first.
 * The test for stopping runs in a child process, because the call under test ends its program.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/console.hpp"
#include "test_support.hpp"

namespace qorix::platform {
namespace {

using qorix::testing::TempDir;
using qorix::testing::write_file;

TEST(Console, CodePageBoxCharactersBecomeUtf8) {
  struct Case {
    unsigned char code;
    const char* text;
  };
  const Case cases[] = {
      {0xB3, "\u2502"}, {0xC4, "\u2500"}, {0xDA, "\u250C"}, {0xBF, "\u2510"},
      {0xC0, "\u2514"}, {0xD9, "\u2518"}, {0xC3, "\u251C"}, {0xB4, "\u2524"},
      {0xC2, "\u252C"}, {0xC1, "\u2534"}, {0xC5, "\u253C"}, {0xBA, "\u2551"},
      {0xCD, "\u2550"}, {0xC9, "\u2554"}, {0xBB, "\u2557"}, {0xC8, "\u255A"},
      {0xBC, "\u255D"}, {0xCC, "\u2560"}, {0xB9, "\u2563"}, {0xCB, "\u2566"},
      {0xCA, "\u2569"}, {0xCE, "\u256C"}, {0xDB, "\u2588"}, {0xB0, "\u2591"},
      {'A', "A"},       {' ', " "},       {'#', "#"},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437(c.code), c.text) << int(c.code);
  EXPECT_EQ(cp437(0xC4), box::kH);
  EXPECT_EQ(cp437(0xC9), box::kDTopLeft);
}

TEST(Console, RepeatBuildsBoxLines) {
  // The count is in copies, not bytes: this character takes three bytes in UTF-8, so the result is
  // nine bytes long.
  EXPECT_EQ(repeat(box::kH, 3), "\u2500\u2500\u2500");
  EXPECT_EQ(repeat("ab", 0), "");
  EXPECT_EQ(repeat("ab", -2), "");
}

TEST(Console, ClockTextHasTheFixedLayout) {
  const std::string text = clock_text();
  // A wrong length must stop the test here, because the checks below index as far as position 19.
  ASSERT_EQ(text.size(), 24u) << text;
  // "Www Mmm dd hh:mm:ss yyyy", the day right-justified with a blank.
  EXPECT_EQ(text[3], ' ');
  EXPECT_EQ(text[7], ' ');
  // Day 5 is written as a blank and "5" at positions 8 and 9, so only position 9 must be filled.
  EXPECT_NE(text[9], ' ');
  EXPECT_EQ(text[10], ' ');
  EXPECT_EQ(text[13], ':');
  EXPECT_EQ(text[16], ':');
  EXPECT_EQ(text[19], ' ');
  EXPECT_NE(std::string("SunMonTueWedThuFriSat").find(text.substr(0, 3)), std::string::npos);
}

TEST(Console, ReadLineDropsLineEndsAndReportsEndOfInput) {
  TempDir dir;
  write_file("answers.txt", "file.log FO\r\n\nlast");
  ASSERT_NE(std::freopen("answers.txt", "r", stdin), nullptr);
  EXPECT_EQ(read_line(), "file.log FO");
  // An empty line is an answer of its own, distinct from the nullopt that marks the end of input.
  EXPECT_EQ(read_line(), "");
  EXPECT_EQ(read_line(), "last");
  EXPECT_EQ(read_line(), std::nullopt);
  wait_for_enter();  // returns at end of input
  EXPECT_EQ(read_line(), std::nullopt);
}

TEST(Console, AnswerAtEndOfInputStopsTheProgramNormally) {
  TempDir dir;
  write_file("empty.txt", "");
  EXPECT_EXIT(
      {
        std::freopen("empty.txt", "r", stdin);
        read_answer_or_stop();
        std::fputs("still asking", stderr);
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Console, PausesDoNotWaitWithoutATerminal) {
  if (stdout_is_terminal()) GTEST_SKIP() << "standard output is a terminal";
  const auto start = std::chrono::steady_clock::now();
  pause_seconds(5);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace qorix::platform
