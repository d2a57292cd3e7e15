#include "platform/console.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/job.hpp"

namespace qorix::platform {
namespace {

// Code page 437 characters 0xB0..0xDF: shades, box drawing and blocks.
constexpr char16_t kBoxBlock[48] = {
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
};

std::string utf8(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// A terminal of which this program's process group is not the foreground: a terminal it cannot
// read without being stopped by it (or told EIO, where nothing would continue it).
bool in_background_at_terminal(int descriptor) {
  if (::isatty(descriptor) != 1) return false;
  const pid_t foreground = ::tcgetpgrp(descriptor);
  return foreground > 0 && foreground != ::getpgrp();
}

// Input the stream has already taken from its descriptor (the C library's own buffer).
bool input_buffered(std::FILE* stream) { return stream->_IO_read_ptr < stream->_IO_read_end; }

}  // namespace

std::string cp437(unsigned char code) {
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  if (code >= 0xB0 && code <= 0xDF) return utf8(kBoxBlock[code - 0xB0]);
  return "?";  // no other code page character is printed by the suite
}

std::string repeat(std::string_view text, int n) {
  std::string out;
  if (n <= 0) return out;
  out.reserve(text.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

std::optional<std::string> read_line() {
  std::fflush(stdout);
  std::string line;
  int c = 0;
  bool any = false;
  for (;;) {
    if (is_job_driver() && !input_buffered(stdin)) {
      if (in_background_at_terminal(STDIN_FILENO)) {
        // Only a read lets the terminal stop a background job that wants its input, as it stops
        // any program ("Stopped (tty input)"); a stop that comes while it is stopped ends the read
        // when it goes on.
        act_on_stop();
      } else if (!wait_for_input(STDIN_FILENO)) {
        // The driver waits for its input in the wait that cannot miss a stop: a stop that
        // came between its last look and a plain read would leave it blocked there.
        act_on_stop();
      }
    }
    c = std::fgetc(stdin);
    if (c == EOF) {
      // A stop signal interrupts the read; anything else that does is of no concern.
      if (!std::ferror(stdin) || errno != EINTR) break;
      act_on_stop();
      std::clearerr(stdin);
      continue;
    }
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string read_answer_or_stop(int exit_status) {
  if (auto line = read_line()) return *line;
  std::fputs("\n End of input: no answer was given; the program stops.\n", stdout);
  std::fflush(stdout);
  std::exit(exit_status);
}

void wait_for_enter() {
  // Piped input belongs to whoever started the program (a script's loop over its folders): a
  // pause for a person must not take a line of it.
  if (!stdin_is_terminal()) {
    std::fflush(stdout);
    return;
  }
  (void)read_line();
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }
bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

void pause_seconds(int seconds) {
  if (seconds <= 0 || !stdout_is_terminal()) return;
  std::fflush(stdout);
  if (!sleep_unless_stopped(seconds * 1000LL)) act_on_stop();
}

std::string clock_text() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %4d", kDays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, local.tm_year + 1900);
  return text;
}

}  // namespace qorix::platform
