/*
 * Turns a fatal error into console text and a status record. A QorixError carries a code and a
 * detail text; ET prints the detail, then the fixed lines that error_message picks for the code,
 * and writes the record last.
 */
#include "bondorder/error_exit.hpp"

#include <string_view>
#include <vector>

#include "common/status_record.hpp"
#include "platform/console.hpp"

namespace qorix::bondorder {

std::vector<std::string> error_message(int code) {
  switch (code) {
    case kErrOutOfMemory:
      return {" Qorix failed to allocate enough memory for this calculation!"};
    case kErrFileMissing:
      return {" Make sure that the file is in the current directory."};
    case kErrFragmentList:
      return {" There is a problem in the fragment list file."};
    case kErrFormat:
      return {" A format problem in the Qorix input files.",
              " Make sure that you use the most recent version of Qorix to create",
              " the input files."};
    case kErrWaveFunction:
      return {" The wave function check has failed!"};
    case kErrEigenvalues:
      return {" Failed to obtain the eigenvalues of the overlap matrix."};
    default:
      return {};
  }
}

// The leading newline makes the first piece in ET empty, so an empty line sets the caller's text
// apart.
void missing_file(const std::string& line) { throw QorixError(kErrFileMissing, "\n" + line); }

void ET(TextWriter& console, const QorixError& error) {
  std::string_view detail = error.what();
  while (!detail.empty()) {
    const std::size_t cut = detail.find('\n');
    const std::string_view piece = detail.substr(0, cut);
    if (piece.empty())
      console.end_line();
    else
      console.write_free(piece);
    // The last piece has no newline after it. A detail ending in a newline leaves an empty rest
    // instead, and the loop condition stops without one more empty line.
    if (cut == std::string_view::npos) break;
    detail.remove_prefix(cut + 1);
  }
  console.end_line();
  console.write_free(platform::repeat(platform::cp437(0xC4), 68));
  for (const std::string& line : error_message(error.code())) console.line(line);
  console.flush();
  StatusRecord record;
  record.status = error.code();
  write_status_record(record, failure_record(error));
}

}  // namespace qorix::bondorder
