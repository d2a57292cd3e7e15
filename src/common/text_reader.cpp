#include "common/text_reader.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/stat.h>

#include "common/parallel.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "platform/positioned_file.hpp"

namespace qorix {
namespace {

constexpr std::size_t kBlockSize = 1 << 20;
// Windows at least this large are read on all cores.
constexpr std::size_t kParallelRead = std::size_t{4} << 20;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Fortran real syntax on a text without blanks: sign, digits with an optional point, then an
// optional exponent started by E, D, Q (either case) or by a bare sign. Without a point the
// implied decimals apply.
// The suite's own files hold plain decimals such as -0.123456789 by the million: such a text is
// converted in one step. Short texts only, so that every digit counts as in the general path, and
// only with a point, so that implied decimals never apply; anything else goes the general way.
std::optional<double> parse_plain_decimal(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  const std::size_t n = text.size();
  if (n == 0 || n > kLongest) return std::nullopt;
  std::size_t i = text[0] == '-' ? 1 : 0;
  bool point = false, digit = false;
  for (; i < n; ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!point || !digit) return std::nullopt;
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + n, value, std::chars_format::fixed);
  if (result.ec != std::errc() || result.ptr != text.data() + n) return std::nullopt;
  return value;
}

std::optional<double> parse_real_text(std::string_view text, int implied_decimals) {
  if (auto plain = parse_plain_decimal(text)) return plain;
  std::size_t i = 0, n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Mantissa digits without the point, and the position of the point.
  char mantissa[64];
  std::size_t mantissa_len = 0;
  long long scale = 0;  // power of ten applied to the mantissa digits
  bool any_digit = false, point = false;
  bool leading = true;
  for (; i < n; ++i) {
    char c = text[i];
    if (is_digit(c)) {
      any_digit = true;
      if (leading && c == '0') {
        if (point) --scale;
        continue;
      }
      leading = false;
      if (mantissa_len < sizeof mantissa) {
        mantissa[mantissa_len++] = c;
        if (point) --scale;
      } else if (!point) {
        ++scale;  // digits beyond the kept ones only shift the magnitude
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return std::nullopt;
  long long exponent = 0;
  if (i < n) {
    char c = text[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') ++i;
    else if (c != '+' && c != '-') return std::nullopt;
    bool exp_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    if (i >= n) return std::nullopt;
    for (; i < n; ++i) {
      if (!is_digit(text[i])) return std::nullopt;
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  if (!point) scale -= implied_decimals;
  if (mantissa_len == 0) return negative ? -0.0 : 0.0;
  long long total = exponent + scale;
  if (total > 100000) total = 100000;
  if (total < -100000) total = -100000;
  char buffer[96];
  std::memcpy(buffer, mantissa, mantissa_len);
  std::size_t len = mantissa_len;
  buffer[len++] = 'e';
  auto [end, ec] = std::to_chars(buffer + len, buffer + sizeof buffer, total);
  double value = 0.0;
  auto result = std::from_chars(buffer, end, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow gives infinity, underflow zero, as the processor would.
    value = total > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<long long> parse_int_text(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) return std::nullopt;
  unsigned long long magnitude = 0;
  auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) {
    if (magnitude > static_cast<unsigned long long>(LLONG_MAX) + 1ULL) return std::nullopt;
    return static_cast<long long>(0ULL - magnitude);
  }
  if (magnitude > static_cast<unsigned long long>(LLONG_MAX)) return std::nullopt;
  return static_cast<long long>(magnitude);
}

// Copies a fixed field without its blanks into `out`; false when it does not fit.
template <std::size_t N>
bool compact(std::string_view field, char (&out)[N], std::size_t& len) {
  len = 0;
  for (char c : field) {
    if (is_blank(c)) continue;
    if (len == N) return false;
    out[len++] = c;
  }
  return true;
}

// Next word of a record from position pos: blanks and commas separate; a quoted word keeps its
// blanks and loses its quotes.
bool next_word(std::string_view record, std::size_t& pos, std::string_view& word) {
  std::size_t n = record.size();
  while (pos < n && is_separator(record[pos])) ++pos;
  if (pos >= n) return false;
  char quote = record[pos];
  if (quote == '\'' || quote == '"') {
    std::size_t start = pos + 1;
    std::size_t close = record.find(quote, start);
    if (close == std::string_view::npos) close = n;
    word = record.substr(start, close - start);
    pos = close < n ? close + 1 : n;
    return true;
  }
  std::size_t start = pos;
  while (pos < n && !is_separator(record[pos])) ++pos;
  word = record.substr(start, pos - start);
  return true;
}

template <class T>
std::optional<T> parse_value(std::string_view word);

template <>
std::optional<double> parse_value<double>(std::string_view word) {
  return parse_free_real(word);
}

template <>
std::optional<long long> parse_value<long long>(std::string_view word) {
  return parse_free_int(word);
}

template <>
std::optional<int> parse_value<int>(std::string_view word) {
  auto value = parse_free_int(word);
  if (!value || *value < INT_MIN || *value > INT_MAX) return std::nullopt;
  return static_cast<int>(*value);
}

// One free-format item: "r*c" stands for r copies of c. False when the value is unreadable.
template <class T>
bool item_value(std::string_view word, T& value, std::size_t& repeat) {
  repeat = 1;
  std::string_view item = word;
  if (std::size_t star = word.find('*'); star != std::string_view::npos && star > 0) {
    auto count = parse_int_text(word.substr(0, star));
    if (count && *count > 0) {
      repeat = static_cast<std::size_t>(*count);
      item = word.substr(star + 1);
    }
  }
  auto parsed = parse_value<T>(item);
  if (!parsed) return false;
  value = *parsed;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TextReader

TextReader::TextReader(const std::string& path, Source source) : path_(path) {
  auto resolved = platform::resolve_existing(path);
  if (!resolved) return;
  path_ = *resolved;
  // A folder is no file and a device or a FIFO none a program may wait on or read without end:
  // each is refused here, as the caller's unreadable file.
  file_ = platform::open_for_reading(path_, source == Source::kFileOrPipe);
  if (file_) buffer_.resize(kBlockSize);
}

TextReader::~TextReader() { close(); }

std::uintmax_t TextReader::size() const {
  struct stat status {};
  if (file_ == nullptr || fstat(fileno(file_), &status) != 0) return 0;
  return static_cast<std::uintmax_t>(status.st_size);
}

TextReader::TextReader(TextReader&& other) noexcept
    : file_(other.file_),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)),
      begin_(other.begin_),
      end_(other.end_),
      eof_(other.eof_),
      line_unended_(other.line_unended_),
      line_number_(other.line_number_) {
  other.file_ = nullptr;
  other.begin_ = other.end_ = 0;
}

TextReader& TextReader::operator=(TextReader&& other) noexcept {
  if (this != &other) {
    close();
    file_ = other.file_;
    path_ = std::move(other.path_);
    buffer_ = std::move(other.buffer_);
    begin_ = other.begin_;
    end_ = other.end_;
    eof_ = other.eof_;
    line_unended_ = other.line_unended_;
    line_number_ = other.line_number_;
    other.file_ = nullptr;
    other.begin_ = other.end_ = 0;
  }
  return *this;
}

void TextReader::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  begin_ = end_ = 0;
  eof_ = true;
}

std::string_view TextReader::unread(std::size_t bytes) {
  if (!file_) return {};
  if (end_ - begin_ < bytes && !eof_) {
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (buffer_.size() < bytes) grow_buffer(bytes);
    if (buffer_.size() - end_ >= kParallelRead) read_on_all_cores();
    while (end_ < bytes && !eof_) {
      const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
      if (got == 0) eof_ = true;
      end_ += got;
    }
  }
  return std::string_view(buffer_.data() + begin_, end_ - begin_);
}

// The text read so far (from the buffer's start to end_) is kept. A large buffer is asked to live
// on huge pages before anything is read into it.
void TextReader::grow_buffer(std::size_t bytes) {
  if (bytes > buffer_.capacity()) {
    decltype(buffer_) larger;
    larger.reserve(bytes);
    if (bytes >= kParallelRead) platform::advise_huge_pages(larger.data(), bytes);
    larger.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(end_));
    buffer_.swap(larger);
  }
  buffer_.resize(bytes);
}

// Copying a large window out of the page cache is a good part of reading it: each core copies
// a slice. The stream is then set to just after what came in.
void TextReader::read_on_all_cores() {
  const long position = std::ftell(file_);
  if (position < 0) return;  // not a plain file: read as a stream
  const std::size_t wanted = buffer_.size() - end_;
  // A slice for every thread the copy pays for (a step for every byte the file still holds: the
  // window may be far larger than a small file), of 256 KB at least.
  const double work =
      double(std::min<std::uint64_t>(wanted, platform::bytes_after(file_, static_cast<std::uint64_t>(position))));
  const auto threads = static_cast<std::size_t>(pass_threads(work));
  const std::size_t slice = std::max(std::size_t{1} << 18, (wanted + threads - 1) / threads);
  std::vector<std::size_t> got((wanted + slice - 1) / slice, 0);
  parallel_ranges(got.size(), 1, work, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      const std::size_t offset = k * slice, size = std::min(slice, wanted - offset);
      got[k] = platform::read_at(file_, static_cast<std::uint64_t>(position) + offset,
                                 buffer_.data() + end_ + offset, size);
    }
  });
  // Only the slices up to the first short one count: the file ends (or fails) there.
  std::size_t total = 0;
  for (std::size_t k = 0; k < got.size(); ++k) {
    total += got[k];
    if (got[k] < std::min(slice, wanted - k * slice)) break;
  }
  end_ += total;
  if (std::fseek(file_, position + static_cast<long>(total), SEEK_SET) != 0) eof_ = true;
}

std::vector<std::size_t> line_aligned_bounds(std::string_view text, std::size_t parts) {
  std::vector<std::size_t> bounds{0};
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t lf = text.find('\n', std::max(bounds.back(), text.size() * k / parts));
    if (lf == std::string_view::npos || lf + 1 >= text.size()) break;
    bounds.push_back(lf + 1);
  }
  bounds.push_back(text.size());
  return bounds;
}

void TextReader::pass_over(std::size_t bytes, long lines) {
  begin_ += std::min(bytes, end_ - begin_);
  line_number_ += lines;
}

void TextReader::rewind() {
  if (!file_) return;
  std::fseek(file_, 0, SEEK_SET);
  std::clearerr(file_);
  begin_ = end_ = 0;
  eof_ = false;
  line_unended_ = false;
  line_number_ = 0;
}

// Moves the unread tail to the front and reads more; grows the buffer for a line longer than it,
// up to room for the longest line kept and a block after it.
bool TextReader::fill() {
  if (eof_ || !file_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) grow_buffer(std::min(buffer_.size() * 2, kLongestLine + kBlockSize));
  std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += got;
  return true;
}

// The line at begin_ holds no line end in its first kLongestLine + 1 characters: those stay at
// the front of the buffer and what follows them, up to and with the line end, is read into the
// room after them and dropped. begin_ is then the start of the next line.
void TextReader::pass_over_rest_of_line() {
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, kLongestLine);
    begin_ = 0;
  }
  if (buffer_.size() < kLongestLine + kBlockSize) {
    end_ = kLongestLine;
    grow_buffer(kLongestLine + kBlockSize);
  }
  for (;;) {
    end_ = kLongestLine;
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    if (got == 0) {
      eof_ = true;
      begin_ = end_;
      return;
    }
    end_ += got;
    if (const void* lf = std::memchr(buffer_.data() + kLongestLine, '\n', got)) {
      begin_ = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_.data()) + 1;
      return;
    }
  }
}

bool TextReader::next(std::string_view& line) {
  if (!file_) return false;
  std::size_t searched = begin_;
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const void* lf = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
    if (lf) {
      std::size_t len = static_cast<const char*>(lf) - start;
      begin_ += len + 1;
      if (len > 0 && start[len - 1] == '\r') --len;
      line = std::string_view(start, std::min(len, kLongestLine));
      ++line_number_;
      return true;
    }
    std::size_t pending = end_ - begin_;
    if (pending > kLongestLine) {
      pass_over_rest_of_line();
      line = std::string_view(buffer_.data(), kLongestLine);
      ++line_number_;
      return true;
    }
    if (!fill()) {
      if (pending == 0) return false;
      // A last line without its line end.
      const char* tail = buffer_.data() + begin_;
      std::size_t len = pending;
      begin_ = end_;
      line_unended_ = true;
      if (len > 0 && tail[len - 1] == '\r') --len;
      line = std::string_view(tail, len);
      ++line_number_;
      return true;
    }
    searched = begin_ + pending;
  }
}

std::size_t TextReader::append_lines(std::size_t count, std::string& text) {
  std::size_t taken = 0, counted = 0;  // lines taken, and those next() has counted
  while (file_ && taken < count) {
    const char* const from = buffer_.data() + begin_;
    const char* const end = buffer_.data() + end_;
    const char* cursor = from;
    bool too_long = false;
    for (; taken < count; ++taken) {
      const void* lf = std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor));
      const char* const line_end = lf ? static_cast<const char*>(lf) : end;
      if (static_cast<std::size_t>(line_end - cursor) > kLongestLine) {
        too_long = true;
        break;
      }
      if (!lf) break;
      cursor = line_end + 1;
    }
    text.append(from, static_cast<std::size_t>(cursor - from));
    begin_ += static_cast<std::size_t>(cursor - from);
    if (taken == count) break;
    if (too_long) {  // taken as next() cuts it
      std::string_view line;
      next(line);
      text.append(line);
      text.push_back('\n');
      ++taken;
      ++counted;
      continue;
    }
    if (fill()) continue;
    if (begin_ < end_) {  // a last line without its line end
      text.append(buffer_.data() + begin_, end_ - begin_);
      text.push_back('\n');
      begin_ = end_;
      ++taken;
    }
    break;
  }
  line_number_ += static_cast<long>(taken - counted);
  return taken;
}

// ---------------------------------------------------------------------------------------------
// Fixed columns

std::string_view columns(std::string_view line, int first, int last) {
  if (first < 1) first = 1;
  if (last < first || static_cast<std::size_t>(first) > line.size()) return {};
  std::size_t end = std::min(line.size(), static_cast<std::size_t>(last));
  return line.substr(static_cast<std::size_t>(first - 1), end - static_cast<std::size_t>(first - 1));
}

std::string fixed_length(std::string_view line, std::size_t n) {
  std::string out(line.substr(0, std::min(n, line.size())));
  out.resize(n, ' ');
  return out;
}

namespace {

// Package files hold millions of plain fields such as "  -0.12345", " 0.248362D+00" or "   42":
// blanks only around the number, a point or the implied decimals, at most a short exponent.
// These are read here in one pass; anything else (blanks inside the number, Q exponents, long
// mantissas) goes through the general reading above, which gives the same value for these.

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;

const char* skip_blanks(const char* p, const char* end) {
  while (p < end && *p == ' ') ++p;
  return p;
}

bool plain_int_field(std::string_view field, long long& value) {
  const char* p = skip_blanks(field.data(), field.data() + field.size());
  const char* end = field.data() + field.size();
  if (p == end) {
    value = 0;
    return true;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long magnitude = 0;
  int digits = 0;
  for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits) {
    if (digits == 18) return false;  // near the limits of long long: the general reading decides
    magnitude = magnitude * 10 + (*p - '0');
  }
  if (digits == 0 || skip_blanks(p, end) != end) return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

// A decimal of at most 2^53 in its digits times a power of ten up to 10^22 is one correctly
// rounded multiplication or division of two exact doubles: the value the general reading gives.
bool plain_real_field(std::string_view field, int implied_decimals, double& value) {
  const char* end = field.data() + field.size();
  const char* p = skip_blanks(field.data(), end);
  if (p == end) {
    value = 0.0;
    return true;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Up to 19 digits fit the mantissa; longer ones are left to the general reading.
  unsigned long long mantissa = 0;
  const char* digits_begin = p;
  for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p) mantissa = mantissa * 10 + (*p - '0');
  long long digit_count = p - digits_begin;
  const bool point = p < end && *p == '.';
  long long fraction_digits = 0;
  if (point) {
    const char* fraction_begin = ++p;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p) mantissa = mantissa * 10 + (*p - '0');
    fraction_digits = p - fraction_begin;
    digit_count += fraction_digits;
  }
  if (digit_count == 0 || digit_count > 19) return false;
  int exponent = 0;
  if (p < end && *p != ' ') {
    if (*p == 'D' || *p == 'E' || *p == 'd' || *p == 'e') ++p;
    else if (*p != '+' && *p != '-') return false;
    bool exponent_negative = false;
    if (p < end && (*p == '+' || *p == '-')) exponent_negative = *p++ == '-';
    int exponent_digits = 0;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p) {
      if (++exponent_digits > 4) return false;
      exponent = exponent * 10 + (*p - '0');
    }
    if (exponent_digits == 0) return false;
    if (exponent_negative) exponent = -exponent;
  }
  if (skip_blanks(p, end) != end) return false;
  if (mantissa == 0) {
    value = negative ? -0.0 : 0.0;
    return true;
  }
  if (mantissa > (1ULL << 53)) return false;
  const long long scale = exponent - (point ? fraction_digits : implied_decimals);
  if (scale > kMaxExactPower || scale < -kMaxExactPower) return false;
  const double digits = static_cast<double>(mantissa);
  value = scale >= 0 ? digits * kExactPowersOfTen[scale] : digits / kExactPowersOfTen[-scale];
  if (negative) value = -value;
  return true;
}

}  // namespace

std::optional<long long> parse_int_field(std::string_view field) {
  if (long long value; plain_int_field(field, value)) return value;
  char text[128];
  std::size_t len = 0;
  if (!compact(field, text, len)) return std::nullopt;
  if (len == 0) return 0;
  return parse_int_text(std::string_view(text, len));
}

std::optional<double> parse_real_field(std::string_view field, int implied_decimals) {
  if (double value; plain_real_field(field, implied_decimals, value)) return value;
  char text[256];
  std::size_t len = 0;
  if (!compact(field, text, len)) return std::nullopt;
  if (len == 0) return 0.0;
  return parse_real_text(std::string_view(text, len), implied_decimals);
}

// ---------------------------------------------------------------------------------------------
// Free format

std::vector<std::string_view> free_format_words(std::string_view record) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  std::string_view word;
  while (next_word(record, pos, word)) words.push_back(word);
  return words;
}

std::optional<long long> parse_free_int(std::string_view word) { return parse_int_text(word); }

std::optional<double> parse_free_real(std::string_view word) { return parse_real_text(word, 0); }

namespace {

std::string unreadable_word(std::string_view word) { return "unreadable value '" + std::string(word) + "'"; }
constexpr const char* kNotFinite = "a value that is not a finite number below 1E+100";

}  // namespace

template <class T>
bool FreeFormatReader::read_values(std::span<T> values) {
  error_.clear();
  std::size_t filled = 0;
  std::string_view record;
  while (filled < values.size()) {
    if (!reader_.next(record)) {
      error_ = "end of file";
      return false;
    }
    std::size_t pos = 0;
    std::string_view word;
    while (filled < values.size() && next_word(record, pos, word)) {
      std::size_t repeat = 1;
      T value{};
      if (!item_value(word, value, repeat)) {
        error_ = unreadable_word(word);
        return false;
      }
      for (std::size_t r = 0; r < repeat && filled < values.size(); ++r) values[filled++] = value;
    }
  }
  return true;
}

bool FreeFormatReader::read(std::span<double> values) { return read_values(values); }
bool FreeFormatReader::read(std::span<long long> values) { return read_values(values); }
bool FreeFormatReader::read(std::span<int> values) { return read_values(values); }

bool FreeFormatReader::read_word(std::string& word, std::size_t max_length) {
  error_.clear();
  std::string_view record;
  for (;;) {
    if (!reader_.next(record)) {
      error_ = "end of file";
      return false;
    }
    std::size_t pos = 0;
    std::string_view found;
    if (next_word(record, pos, found)) {
      word.assign(found.substr(0, std::min(max_length, found.size())));
      return true;
    }
    // A blank record holds no value; the read goes on to the next one.
  }
}

bool FreeFormatReader::read_record(std::string& text, std::size_t max_length) {
  error_.clear();
  std::string_view record;
  if (!reader_.next(record)) {
    error_ = "end of file";
    return false;
  }
  text.assign(record.substr(0, std::min(max_length, record.size())));
  return true;
}

bool FreeFormatReader::skip(long records) {
  error_.clear();
  std::string_view record;
  for (long i = 0; i < records; ++i) {
    if (!reader_.next(record)) {
      error_ = "end of file";
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// One value to a record, on all cores

namespace {

enum class RecordValue { kNone, kValue, kFault };

// What a read of one value takes from a record: its first word (a blank record has none).
RecordValue record_value(std::string_view record, double& value, std::string_view& word) {
  // Most records are a plain number between blanks; an all-blank one holds no value.
  if (plain_real_field(record, 0, value) &&
      (value != 0.0 || record.find_first_not_of(' ') != std::string_view::npos))
    return RecordValue::kValue;
  std::size_t pos = 0, repeat = 1;
  if (!next_word(record, pos, word)) return RecordValue::kNone;
  return item_value(word, value, repeat) ? RecordValue::kValue : RecordValue::kFault;
}

// The whole lines of a stretch of text, parsed on one thread.
struct RecordPiece {
  std::size_t begin = 0, end = 0;  // bytes of the window
  std::vector<double>* values = nullptr;  // kept by the reader from one window to the next
  std::size_t offset = 0, taken = 0;      // where its values go, and how many of them
  long lines = 0;                  // lines parsed, a fault's line included
  std::size_t stop = 0;            // byte after the last line parsed
  bool fault = false, non_finite = false;
  std::string word;                // the unreadable word of a fault
};

// Calls line(text, end of the line's bytes) for each line of [begin, end) until it returns false.
template <class Line>
void each_line(std::string_view window, std::size_t begin, std::size_t end, Line&& line) {
  const char* base = window.data();
  std::size_t p = begin;
  while (p < end) {
    const void* lf = std::memchr(base + p, '\n', end - p);
    const std::size_t line_end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : end;
    std::string_view text(base + p, line_end - p);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    p = lf ? line_end + 1 : end;
    if (!line(text, p)) return;
  }
}

void parse_piece(std::string_view window, RecordPiece& piece, bool finite_only) {
  piece.values->clear();
  piece.values->reserve((piece.end - piece.begin) / 8);
  piece.stop = piece.begin;
  each_line(window, piece.begin, piece.end, [&](std::string_view text, std::size_t next) {
    ++piece.lines;
    piece.stop = next;
    double value = 0.0;
    std::string_view word;
    switch (record_value(text, value, word)) {
      case RecordValue::kNone:
        return true;
      case RecordValue::kFault:
        piece.fault = true;
        piece.word = word;
        return false;
      case RecordValue::kValue:
        piece.values->push_back(value);
        if (finite_only && !within_file_range(value)) {
          piece.fault = piece.non_finite = true;
          return false;
        }
        return true;
    }
    return true;
  });
}

// Lines and bytes of a piece up to the record of its count-th value.
void through_value(std::string_view window, const RecordPiece& piece, std::size_t count,
                   std::size_t& bytes, long& lines) {
  std::size_t seen = 0;
  lines = 0;
  bytes = piece.begin;
  each_line(window, piece.begin, piece.end, [&](std::string_view text, std::size_t next) {
    ++lines;
    bytes = next;
    std::size_t pos = 0;
    std::string_view word;
    if (next_word(text, pos, word)) ++seen;
    return seen < count;
  });
}

}  // namespace

bool FreeFormatReader::read_per_record(std::span<double> values, bool finite_only) {
  error_.clear();
  non_finite_ = false;
  // A window holds about a quarter of the records asked for, from 1 to 16 MB of them: a large
  // read goes in a few windows, and a small one keeps its buffer small beside the array it fills.
  constexpr std::size_t kSmallestWindow = std::size_t{1} << 20, kWindow = std::size_t{16} << 20;
  constexpr std::size_t kPiece = std::size_t{1} << 18;
  constexpr std::size_t kProbe = 4096;
  std::size_t filled = 0;
  std::vector<RecordPiece> pieces;
  while (filled < values.size()) {
    // Records of one width are the rule: a window of about the records still wanted.
    std::string_view probe = reader_.unread(kProbe);
    if (probe.empty()) {
      error_ = "end of file";
      return false;
    }
    const std::size_t first_line_end = probe.find('\n');
    const std::size_t width = first_line_end == std::string_view::npos ? kWindow : first_line_end + 1;
    const std::size_t window_size = std::clamp(values.size() * width / 4, kSmallestWindow, kWindow);
    std::size_t want = std::clamp((values.size() - filled) * width, kProbe, window_size);
    std::string_view window = reader_.unread(want);
    // Whole lines only, unless the file ends in the window; a longer line widens it. The
    // buffer may hold more than the records wanted (the next panel's, say): they are left for
    // the next call rather than parsed twice.
    for (;;) {
      if (window.size() > want) window = window.substr(0, want);
      else if (reader_.exhausted()) break;
      const std::size_t last = window.rfind('\n');
      if (last != std::string_view::npos) {
        window = window.substr(0, last + 1);
        break;
      }
      if (window.size() > kLongestLine) {
        window = {};
        break;
      }
      want = std::min(window.size() * 2, kLongestLine + 1);
      window = reader_.unread(want);
    }
    if (window.empty()) {
      // A line longer than any kept: read on its own, by the read of one value.
      double& value = values[filled];
      if (!read(value)) return false;
      ++filled;
      if (finite_only && !within_file_range(value)) {
        non_finite_ = true;
        error_ = kNotFinite;
        return false;
      }
      continue;
    }
    const std::vector<std::size_t> bounds =
        line_aligned_bounds(window, std::max<std::size_t>(1, window.size() / kPiece));
    const std::size_t count = bounds.size() - 1;
    pieces.assign(count, RecordPiece{});
    if (piece_values_.size() < count) piece_values_.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
      pieces[k].begin = bounds[k];
      pieces[k].end = bounds[k + 1];
      pieces[k].values = &piece_values_[k];
    }
    parallel_ranges(count, 1, double(window.size()) * kWorkPerTextByte, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k) parse_piece(window, pieces[k], finite_only);
    });
    // Where the read ends in this window: all values wanted, a fault, or the window's end.
    enum class Outcome { kMore, kDone, kFault } outcome = Outcome::kMore;
    std::size_t used = 0, bytes = window.size();
    const std::size_t filled_before = filled;
    long lines = 0;
    for (; used < count && outcome == Outcome::kMore; ++used) {
      RecordPiece& piece = pieces[used];
      piece.offset = filled;
      const std::size_t wanted = values.size() - filled;
      const std::size_t got = piece.values->size();
      if (got > wanted || (got == wanted && !piece.non_finite)) {
        piece.taken = wanted;
        long piece_lines = 0;
        through_value(window, piece, wanted, bytes, piece_lines);
        lines += piece_lines;
        outcome = Outcome::kDone;
      } else {
        piece.taken = got;
        lines += piece.lines;
        if (piece.fault) {
          bytes = piece.stop;
          outcome = Outcome::kFault;
        }
      }
      filled += piece.taken;
    }
    // Work: a step for every value stored.
    parallel_ranges(used, 1, double(filled - filled_before), [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k)
        std::copy_n(pieces[k].values->begin(), pieces[k].taken,
                    values.begin() + static_cast<std::ptrdiff_t>(pieces[k].offset));
    });
    reader_.pass_over(bytes, lines);
    if (outcome == Outcome::kDone) return true;
    if (outcome == Outcome::kFault) {
      const RecordPiece& piece = pieces[used - 1];
      non_finite_ = piece.non_finite;
      error_ = piece.non_finite ? kNotFinite : unreadable_word(piece.word);
      return false;
    }
  }
  return true;
}

}  // namespace qorix
