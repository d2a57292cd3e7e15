#include "conversion/input_origin.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "common/constants.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"

namespace qorix::conversion {
namespace {

// A record that holds one whole number and nothing else.
std::optional<long long> record_number(std::string_view record) {
  const auto words = free_format_words(record);
  if (words.size() != 1) return std::nullopt;
  return parse_free_int(words.front());
}

// The note as the driver writes it, or nothing when it is not whole: a count, that many line
// numbers rising from 1, and a name.
std::optional<InputOrigin> read_note() {
  TextReader note(files::kInputCopyOrigin);
  std::string_view record;
  if (!note.is_open() || !note.next(record)) return std::nullopt;
  const auto count = record_number(record);
  if (!count || *count < 0) return std::nullopt;
  std::vector<long> dropped;
  for (long long k = 0; k < *count; ++k) {
    if (!note.next(record)) return std::nullopt;
    const auto line = record_number(record);
    const long previous = dropped.empty() ? 0 : dropped.back();
    if (!line || *line <= previous || *line > std::numeric_limits<long>::max()) return std::nullopt;
    dropped.push_back(static_cast<long>(*line));
  }
  // The name may hold any character but the line end, blanks at either end included.
  std::string name;
  for (bool first = true; note.next(record); first = false) {
    if (!first) name += '\n';
    name.append(record);
  }
  if (name.empty()) return std::nullopt;
  return InputOrigin(std::move(name), std::move(dropped));
}

// Replaces the first `from` in `text` by `to`; false when there is none.
bool replace_first(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}

}  // namespace

InputOrigin::InputOrigin() : file_name_(files::kInputCopy) {}

InputOrigin::InputOrigin(std::string file_name, std::vector<long> dropped_lines)
    : file_name_(std::move(file_name)), dropped_lines_(std::move(dropped_lines)) {}

InputOrigin InputOrigin::take() {
  if (!platform::exists_as_named(files::kInputCopyOrigin)) return InputOrigin();
  std::optional<InputOrigin> noted = read_note();
  platform::delete_file(files::kInputCopyOrigin);
  return noted ? std::move(*noted) : InputOrigin();
}

long InputOrigin::line_of(long copy_line) const {
  // Each dropped line at or before the line found so far moves it one further down the file.
  long line = copy_line;
  for (long dropped : dropped_lines_) {
    if (dropped > line) break;
    ++line;
  }
  return line;
}

std::string InputOrigin::message(const QorixError& error) const {
  std::string text = error.what();
  if (error.file() != files::kInputCopy) return text;
  // " INPUT.qor cannot be converted: ..." is about what the user's file holds as a whole.
  const std::string copy_name = files::kInputCopy;
  if (text.rfind(" " + copy_name + " cannot be converted: ", 0) == 0)
    return " " + file_name_ + text.substr(1 + copy_name.size());
  if (error.line() <= 0) return text;
  // Only the first line of the message says where the fault is; a line after it shows the record
  // itself, which may hold any text.
  const std::size_t end = std::min(text.find('\n'), text.size());
  std::string head = text.substr(0, end);
  const std::string copy_line = std::to_string(error.line());
  const std::string user_line = std::to_string(line_of(error.line()));
  const std::string rest = text.substr(end);
  // " Line 12 of INPUT.qor cannot be read: ..."
  std::string named = head;
  if (replace_first(named, "Line " + copy_line + " of " + copy_name, "Line " + user_line + " of " + file_name_))
    return named + rest;
  // " The file INPUT.qor ends inside the ... after line 12."
  named = head;
  if (replace_first(named, "after line " + copy_line + ".", "after line " + user_line + ".") &&
      replace_first(named, "The file " + copy_name + " ", "The file " + file_name_ + " "))
    return named + rest;
  // Any other message stays as it is: it names INPUT.qor and the line in it that it means.
  return text;
}

}  // namespace qorix::conversion
