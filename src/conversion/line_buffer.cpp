#include "conversion/line_buffer.hpp"

#include <cstring>

#include "common/fortran_format.hpp"
#include "conversion/converter_error.hpp"

namespace qorix::conversion {

namespace {

// Whether the marker stands in the text. The search runs on the marker's first non-blank
// character: the readers test every line of files full of blank-separated numbers for several
// markers, and most markers begin with a letter that such lines never hold.
bool holds(std::string_view text, std::string_view marker) {
  const std::size_t anchor = marker.find_first_not_of(' ');
  if (anchor == std::string_view::npos) return text.find(marker) != std::string_view::npos;
  if (marker.size() > text.size()) return false;
  const char* const begin = text.data();
  const char* from = begin + anchor;
  // The anchor of a match stands at most this far into the text.
  const char* const last = begin + (text.size() - marker.size()) + anchor;
  while (from <= last) {
    const void* hit = std::memchr(from, marker[anchor], static_cast<std::size_t>(last - from) + 1);
    if (!hit) return false;
    const char* at = static_cast<const char*>(hit);
    if (std::memcmp(at - anchor, marker.data(), marker.size()) == 0) return true;
    from = at + 1;
  }
  return false;
}

// The characters of lines of numbers in fixed columns: digits, blanks, points, signs and the
// exponent letters.
struct NumberCharacters {
  bool in[256] = {};
  constexpr NumberCharacters() {
    for (char c : std::string_view("0123456789 .+-DE")) in[static_cast<unsigned char>(c)] = true;
  }
};
constexpr NumberCharacters kNumberCharacters;

bool only_number_characters(std::string_view text) {
  bool all = true;
  for (char c : text) all &= kNumberCharacters.in[static_cast<unsigned char>(c)];
  return all;
}

}  // namespace

bool PackageLines::contains(std::string_view marker) const {
  // The pre-scan tests every line for a dozen markers, most of which start with a letter that
  // lines of numbers never hold; from the second test on a record, such lines are told at once.
  if (++marker_tests_ == 2) numbers_only_ = only_number_characters(text_);
  if (marker_tests_ >= 2 && numbers_only_) {
    const std::size_t anchor = marker.find_first_not_of(' ');
    if (anchor != std::string_view::npos && !kNumberCharacters.in[static_cast<unsigned char>(marker[anchor])])
      return false;
  }
  if (holds(text_, marker)) return true;
  // Only a marker ending in blanks can reach into the padding.
  if (text_.size() == kPackageLineWidth || marker.empty() || marker.back() != ' ') return false;
  return line().find(marker) != std::string_view::npos;
}

void PackageLines::require_next(std::string_view section) {
  if (next()) return;
  stop_keep_status(" The file " + file_name_ + " ends inside the " + std::string(section) +
                       " after line " + std::to_string(reader_.line_number()) + ".",
                   file_name_, reader_.line_number());
}

void PackageLines::not_a_number(const char* kind, int first, int last) const {
  fail("no " + std::string(kind) + " in columns " + std::to_string(first) + "-" + std::to_string(last));
}

void PackageLines::index_mismatch(std::string_view indices) const {
  stop_keep_status("\n" + std::string(indices) + "\n " + std::string(line()), file_name_,
                   reader_.line_number());
}

void PackageLines::fail(std::string_view what) const {
  stop_keep_status(" Line " + std::to_string(reader_.line_number()) + " of " + file_name_ +
                       " cannot be read: " + std::string(what) + ".\n " +
                       std::string(fmt::trim_right(line())),
                   file_name_, reader_.line_number());
}

}  // namespace qorix::conversion
