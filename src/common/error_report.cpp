/*
 * Cuts an error's message at its newlines and prints it piece by piece; a newline at the very end
 * adds no empty line.
 */
#include "common/error_report.hpp"

namespace qorix {

void write_error_detail(TextWriter& console, std::string_view detail) {
  while (!detail.empty()) {
    const std::size_t cut = detail.find('\n');
    const std::string_view piece = detail.substr(0, cut);
    if (piece.empty()) {
      console.end_line();
    } else if (piece.front() == kFixedLayoutLine) {
      console.line(piece.substr(1));
    } else {
      console.write_free(piece);
    }
    // Without this exit, npos + 1 would wrap to 0 and the loop would never end.
    if (cut == std::string_view::npos) break;
    detail.remove_prefix(cut + 1);
  }
}

}  // namespace qorix
