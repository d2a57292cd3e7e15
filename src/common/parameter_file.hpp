#pragma once
// The parameter file qorixpar.txt: its default content, the recreate rule and the line reader
// that the driver and every analysis program scan for keywords.
#include <string>
#include <string_view>
#include <vector>

namespace qorix {

// The 57 default lines, exactly as written.
const std::vector<std::string>& default_parameter_lines();

enum class ParameterFileState { kKept, kCreated, kNotReplaced };

// The driver's step: keeps a file whose first line holds "Version 6.5"; otherwise (missing, empty
// or outdated) writes the default file and prints the two notices. kNotReplaced: the old file
// could not be deleted or the new one not written; a message has been printed and the caller
// goes on with default settings. Never loops.
ParameterFileState ensure_parameter_file();

class ParameterFile {
 public:
  // Reads qorixpar.txt, every line cut to field_length characters (each reader sees only its own
  // field). A missing file gives no lines and present() == false.
  static ParameterFile load(std::size_t field_length);

  bool present() const { return present_; }
  const std::vector<std::string>& lines() const { return lines_; }
  // The line after index i, or nullptr at the end of the file (a marker's value line).
  const std::string* line_after(std::size_t i) const {
    return i + 1 < lines_.size() ? &lines_[i + 1] : nullptr;
  }

 private:
  bool present_ = false;
  std::vector<std::string> lines_;
};

// A line holding "#" anywhere is a comment for keyword tests.
inline bool is_comment_line(std::string_view line) { return line.find('#') != std::string_view::npos; }
// Keywords are case-sensitive substrings.
inline bool has_keyword(std::string_view line, std::string_view keyword) {
  return line.find(keyword) != std::string_view::npos;
}

}  // namespace qorix
