#pragma once
// Where the lines of INPUT.qor come from. The driver copies the user's package output file to
// INPUT.qor, leaving out the lines that report the package's missing scratch file, and notes the
// file's name and the numbers of those lines in INPUT.origin (the count, the numbers ascending one
// to a record, then the name). INPUT.qor is removed at the end of the job, so a fault found in
// one of its lines is reported at the line of the user's file, under that file's name.
#include <string>
#include <vector>

#include "common/error.hpp"

namespace qorix::conversion {

class InputOrigin {
 public:
  // Reads the driver's note and removes it, so that it serves this conversion only. Without a
  // note (a converter run by hand), or with one that cannot be read, messages keep naming
  // INPUT.qor and its own lines.
  static InputOrigin take();
  // From the name and the dropped line numbers directly (ascending).
  InputOrigin(std::string file_name, std::vector<long> dropped_lines);
  InputOrigin();

  // The name of the file INPUT.qor was copied from, or INPUT.qor itself.
  const std::string& file_name() const { return file_name_; }
  // The line of the user's file that is line `copy_line` of INPUT.qor.
  long line_of(long copy_line) const;
  // The error's message for the console: a fault at a line of INPUT.qor names the user's file and
  // its line instead; the rest of the text stays as it is.
  std::string message(const QorixError& error) const;

 private:
  std::string file_name_;
  std::vector<long> dropped_lines_;
};

}  // namespace qorix::conversion
