#pragma once
// The console as the programs expect it: UTF-8 box characters in place of code page 437,
// prompts that stop cleanly at end of input, pauses only when a person is watching.
#include <optional>
#include <string>
#include <string_view>

namespace qorix::platform {

// Box-drawing characters of code page 437, as UTF-8.
namespace box {
inline constexpr const char* kH = "\u2500";        // single horizontal
inline constexpr const char* kV = "\u2502";        // single vertical
inline constexpr const char* kTopLeft = "\u250C";
inline constexpr const char* kTopRight = "\u2510";
inline constexpr const char* kBottomLeft = "\u2514";
inline constexpr const char* kBottomRight = "\u2518";
inline constexpr const char* kDH = "\u2550";       // double horizontal
inline constexpr const char* kDV = "\u2551";       // double vertical
inline constexpr const char* kDTopLeft = "\u2554";
inline constexpr const char* kDTopRight = "\u2557";
inline constexpr const char* kDBottomLeft = "\u255A";
inline constexpr const char* kDBottomRight = "\u255D";
}  // namespace box
// The UTF-8 text of one code page 437 character code (box characters and plain ASCII).
std::string cp437(unsigned char code);
// A text repeated n times (box lines).
std::string repeat(std::string_view text, int n);

// One typed line without its line end (a trailing CR removed); nullopt at end of input. A stop of
// the job's driver while it waits is acted on at once.
std::optional<std::string> read_line();
// A prompt's answer: at end of input prints a clear message and ends the program with the given
// exit status instead of asking again.
std::string read_answer_or_stop(int exit_status = 0);
// Waits for Enter when standard input is a terminal; returns at once at end of input and when
// the input is not a terminal, which is no person to wait for.
void wait_for_enter();
// Sleeps only when standard output is a terminal; in the job's driver a stop ends the pause and
// is acted on at once (act_on_stop).
void pause_seconds(int seconds);
bool stdout_is_terminal();
bool stdin_is_terminal();

// Local date and time, 24 characters: "Thu Dec 17 03:07:50 2026".
std::string clock_text();

}  // namespace qorix::platform
