#include "conversion/line_buffer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// exponent letters. The pre-scan asks this of every line of the log, so 16 characters are told
// at once where the processor allows.
bool is_number_character(char c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '+' || c == '-' || c == 'D' || c == 'E';
}

bool is_digit(char c) { return static_cast<unsigned>(c - '0') < 10; }

bool only_number_characters(std::string_view text) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8('9');
  auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i digit = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, zero), v), _mm_cmpeq_epi8(_mm_min_epu8(v, nine), v));
    const __m128i sign = _mm_or_si128(is(v, '+'), is(v, '-'));
    const __m128i other = _mm_or_si128(_mm_or_si128(is(v, ' '), is(v, '.')), _mm_or_si128(is(v, 'D'), is(v, 'E')));
    if (_mm_movemask_epi8(_mm_or_si128(digit, _mm_or_si128(sign, other))) != 0xFFFF) return false;
  }
#endif
  for (; i < text.size(); ++i)
    if (!is_number_character(text[i])) return false;
  return true;
}

}  // namespace

bool PackageLine::numbers_only() const {
  if (!numbers_known_) {
    numbers_only_ = only_number_characters(text_);
    numbers_known_ = true;
  }
  return numbers_only_;
}

bool PackageLine::contains(std::string_view marker) const {
  // The pre-scan tests every line for a dozen markers, most of which start with a letter that
  // lines of numbers never hold; from the second test on a record, such lines are told at once.
  if (++marker_tests_ >= 2 && numbers_only()) {
    const std::size_t anchor = marker.find_first_not_of(' ');
    if (anchor != std::string_view::npos && !is_number_character(marker[anchor]))
      return false;
  }
  if (holds(text_, marker)) return true;
  // Only a marker ending in blanks can reach into the padding.
  if (text_.size() == kPackageLineWidth || marker.empty() || marker.back() != ' ') return false;
  return line().find(marker) != std::string_view::npos;
}

void PackageLines::require_next(std::string_view section) {
  if (!next()) ends_inside(section);
}

void PackageLines::require_lines(std::size_t count, std::string& text, std::string_view section) {
  if (count == 0) return;
  if (held_) {
    held_ = false;
    text.append(this->text());
    text.push_back('\n');
    --count;
  }
  if (reader_.append_lines(count, text) < count) ends_inside(section);
}

void PackageLines::ends_inside(std::string_view section) const {
  stop_keep_status(" The file " + file_name() + " ends inside the " + std::string(section) +
                       " after line " + std::to_string(reader_.line_number()) + ".",
                   file_name(), reader_.line_number());
}

void PackageLine::bad_field(const char* fault, int first, int last) const {
  fail(std::string(fault) + " in columns " + std::to_string(first) + "-" + std::to_string(last));
}

void PackageLine::too_large_for(const RecordField& record, int first, int last) const {
  bad_field(("a number too large for " + std::string(record.name) + ",").c_str(), first, last);
}

void PackageLine::require_field_alone(int first, int last) const {
  const auto before = static_cast<std::size_t>(first - 2);
  if (first >= 2 && before < text_.size()) {
    const char c = text_[before];
    if (is_digit(c) || c == '+' || c == '-' || c == '.')
      bad_field(("the number reaches into column " + std::to_string(first - 1) +
                 ", left of its field, which is read").c_str(),
                first, last);
  }
  const auto end = static_cast<std::size_t>(last);
  if (text_.size() > end && text_.find_first_not_of(" \t\r", end) != std::string_view::npos)
    bad_field("characters after the number, which is read", first, last);
}

long long PackageLine::row_index_at(int first, int last, long long expected) const {
  const std::string_view field = number_field(first, last);
  const auto stars = static_cast<int>(std::count(field.begin(), field.end(), '*'));
  if (stars == 0) return int_at(first, last);
  long long widest = 1;  // the smallest number that needs more digits than the asterisks
  for (int digit = 0; digit < stars && widest <= expected; ++digit) widest *= 10;
  if (expected < widest)
    fail("the row index is asterisks where row " + std::to_string(expected) + " would fit");
  return expected;
}

void PackageLines::refuse_further_row(int first, int last, long long next_row, std::string_view table) {
  if (!next()) return;
  hold();
  long long index = 0;
  if (read_printed_int(number_field(first, last), index) == nullptr && index == next_row)
    fail("the " + std::string(table) + " goes on beyond the " + std::to_string(next_row - 1) +
         " rows the header gives");
}

std::vector<long long> PackageLine::integers() const {
  std::vector<long long> numbers;
  for (std::string_view word : free_format_words(text_)) {
    long long number = 0;
    if (read_printed_int(word, number) != nullptr) return {};
    numbers.push_back(number);
  }
  return numbers;
}

bool PackageLine::numbers_from(long long first, int count) const {
  const auto numbers = integers();
  if (static_cast<int>(numbers.size()) != count) return false;
  for (int j = 0; j < count; ++j)
    if (numbers[j] != first + j) return false;
  return true;
}

namespace {

// The field without the blanks around it.
std::string_view printed_text(std::string_view field) {
  const std::size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return field.substr(first, field.find_last_not_of(' ') - first + 1);
}

}  // namespace

const char* read_printed_int(std::string_view field, long long& value) {
  const std::string_view text = printed_text(field);
  if (text.empty()) {
    value = 0;
    return nullptr;
  }
  std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (i == text.size()) return "a sign without digits";
  if (text.find(' ') != std::string_view::npos) return "blanks inside the number";
  for (; i < text.size(); ++i)
    if (!is_digit(text[i])) return "no integer";
  auto parsed = parse_int_field(text);
  if (!parsed) return "an integer too large to hold";
  value = *parsed;
  return nullptr;
}

const char* read_printed_real(std::string_view field, int implied_decimals, double& value) {
  const std::string_view text = printed_text(field);
  if (text.empty()) return "a blank number field";
  // A row shifted against its columns puts the end of one number before the start of the next.
  if (text.find(' ') != std::string_view::npos) return "blanks inside the number";
  const std::size_t n = text.size();
  std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  std::size_t digits = 0;
  bool point = false;
  for (; i < n; ++i) {
    if (is_digit(text[i])) ++digits;
    else if (text[i] == '.' && !point) point = true;
    else break;
  }
  if (digits == 0) return "no number";
  if (!point && implied_decimals > 0) return "a number without its decimal point";
  if (i < n) {
    const char c = text[i];
    std::size_t exponent_digits = 0;
    bool bare_sign = false;
    if (c == 'D' || c == 'E' || c == 'd' || c == 'e') {
      ++i;
      if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    } else if (c == '+' || c == '-') {
      bare_sign = true;
      ++i;
    }
    for (; i < n && is_digit(text[i]); ++i) ++exponent_digits;
    if (i < n) return "a misplaced sign or character";
    // Without its letter an exponent is printed only when it has three digits.
    if (exponent_digits == 0 || (bare_sign && exponent_digits != 3)) return "a misplaced sign or character";
  }
  auto parsed = parse_real_field(text, implied_decimals);
  if (!parsed) return "no number";
  if (!std::isfinite(*parsed)) return "a number too large to hold";
  value = *parsed;
  return nullptr;
}

void stop_at_line(const std::string& file_name, long line_number, std::string_view after,
                  std::optional<std::string_view> record) {
  std::string message = " Line " + std::to_string(line_number) + " of " + file_name + std::string(after);
  if (record) message += "\n " + std::string(*record);
  stop_keep_status(std::move(message), file_name, line_number);
}

void PackageLine::index_mismatch(std::string_view indices) const {
  // A row left out, doubled or swapped (or a second output joined on) shows first as an index
  // out of step; the lines after the first say only what was compared.
  stop_at_line(file_name_, line_number_,
               ": the index printed there is not the one expected; a row is missing, doubled or out of place.\n\n" +
                   std::string(indices),
               line());
}

void PackageLine::fail(std::string_view what) const {
  stop_at_line(file_name_, line_number_, " cannot be read: " + std::string(what) + ".",
               fmt::trim_right(line()));
}

void PackageLine::refuse(std::string_view why) const {
  stop_at_line(file_name_, line_number_, ": " + std::string(why) + ".", fmt::trim_right(line()));
}

}  // namespace qorix::conversion
