/*
 * Writes console text straight to stdout and flushes on every call, so that a line left open, such
 * as a prompt, shows at once.
 */
#include "jobcontrol/console_text.hpp"

#include <cstdio>

namespace qorix::jobcontrol {

void out(std::string_view text) {
  // An empty view may carry a null data(), which fwrite is not specified to accept.
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void out_line(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace qorix::jobcontrol

namespace qorix::jobcontrol {

std::string box_line(int indent, std::string_view left, std::string_view inside,
                     std::string_view right) {
  std::string text(static_cast<std::size_t>(indent), ' ');
  text.append(left).append(inside).append(right);
  return text;
}

}  // namespace qorix::jobcontrol
