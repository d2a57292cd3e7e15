#pragma once
// Console output of the job-control programs: lines built by several writes that may leave the
// line open, as the prompts and fragment listings need. Numbers are formatted by fmt:: first.
#include <string>
#include <string_view>

namespace qorix::jobcontrol {

// Appends text to the current console line and leaves it open.
void out(std::string_view text);
// Appends text and ends the line; without text it writes an empty line (or ends an open one).
void out_line(std::string_view text = {});

}  // namespace qorix::jobcontrol

namespace qorix::jobcontrol {

// One line of a box: indent blanks, the left side, the inside, the right side.
std::string box_line(int indent, std::string_view left, std::string_view inside,
                     std::string_view right);

}  // namespace qorix::jobcontrol
