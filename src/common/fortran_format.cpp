#include "common/fortran_format.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

#include "platform/file_creation.hpp"

namespace qorix::fmt {
namespace {

// Digits beyond the kept ones that make the decimal expansion exact enough to tell an exact tie
// (rounded away from zero) from a value just below it: the gap between a double and the nearest
// tie never falls below 10^-(2*kept + 17) relative to the last kept digit.
int guard_digits(int kept) { return kept + 20; }

std::string stars(int width) { return std::string(static_cast<std::size_t>(std::max(width, 0)), '*'); }

std::string right_justify(std::string_view text, int width) {
  if (static_cast<int>(text.size()) > width) return stars(width);
  std::string out(static_cast<std::size_t>(width) - text.size(), ' ');
  out.append(text);
  return out;
}

std::string non_finite(double value, int width) {
  std::string_view text;
  if (std::isnan(value)) {
    text = "NaN";
  } else if (value < 0) {
    text = width >= 9 ? "-Infinity" : "-Inf";
  } else {
    text = width >= 8 ? "Infinity" : "Inf";
  }
  return right_justify(text, width);
}

// Rounds a digit string (no point) half away from zero so that `keep` digits remain; the digit
// after them decides. Returns true when a carry made the string one digit longer.
bool round_digits(std::string& digits, std::size_t keep) {
  bool up = keep < digits.size() && digits[keep] >= '5';
  digits.resize(keep);
  if (!up) return false;
  for (std::size_t i = keep; i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return false;
    }
  }
  digits.insert(digits.begin(), '1');
  return true;
}

// Exact-enough decimal expansion of |value| in fixed or scientific form.
std::string expansion(double magnitude, std::chars_format form, int precision) {
  std::string out(64 + static_cast<std::size_t>(precision), '\0');
  for (;;) {
    auto [end, ec] = std::to_chars(out.data(), out.data() + out.size(), magnitude, form, precision);
    if (ec == std::errc()) {
      out.resize(static_cast<std::size_t>(end - out.data()));
      return out;
    }
    out.resize(out.size() * 2);
  }
}

std::string exponent_form(double value, int width, int decimals, int scale, char letter) {
  if (!std::isfinite(value)) return non_finite(value, width);
  if (decimals < 0) decimals = 0;
  bool negative = std::signbit(value);
  double magnitude = std::fabs(value);
  // Significant digits: after "0." all decimals; with scale factor 1 one more before the point.
  int significant = scale == 1 ? decimals + 1 : decimals;
  std::string digits;
  int exponent = 0;  // of the form d.ddd * 10^exponent
  if (magnitude == 0.0 || significant == 0) {
    digits.assign(static_cast<std::size_t>(significant), '0');
    if (magnitude != 0.0) {
      // No significant digits kept (E w.0): only the exponent carries information.
      std::string sci = expansion(magnitude, std::chars_format::scientific, 0);
      exponent = std::atoi(sci.c_str() + sci.find('e') + 1);
    }
  } else {
    std::string sci = expansion(magnitude, std::chars_format::scientific,
                                significant - 1 + guard_digits(significant));
    std::size_t e_pos = sci.find('e');
    exponent = std::atoi(sci.c_str() + e_pos + 1);
    digits.reserve(e_pos);
    for (std::size_t i = 0; i < e_pos; ++i)
      if (sci[i] != '.') digits.push_back(sci[i]);
    if (round_digits(digits, static_cast<std::size_t>(significant))) {
      digits.pop_back();
      ++exponent;
    }
  }
  // Printed exponent for the form 0.ddd (scale 0) or d.ddd (scale 1).
  int shown = magnitude == 0.0 ? 0 : (scale == 1 ? exponent : exponent + 1);
  int abs_shown = std::abs(shown);
  if (abs_shown > 999) return stars(width);
  char exp_text[8];
  if (abs_shown <= 99) {
    std::snprintf(exp_text, sizeof exp_text, "%c%c%02d", letter, shown < 0 ? '-' : '+', abs_shown);
  } else {
    std::snprintf(exp_text, sizeof exp_text, "%c%03d", shown < 0 ? '-' : '+', abs_shown);
  }
  std::string body;
  if (negative) body.push_back('-');
  if (scale == 1) {
    body.push_back(digits.empty() ? '0' : digits[0]);
    body.push_back('.');
    body.append(digits, 1);
  } else {
    int needed = static_cast<int>(body.size()) + 2 + decimals + 4;
    if (needed <= width) body.push_back('0');
    body.push_back('.');
    body.append(digits);
  }
  body.append(exp_text);
  return right_justify(body, width);
}

}  // namespace

std::string I(long long value, int width) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (width <= 0) return std::string(text);
  return right_justify(text, width);
}

namespace {

// |value| rounded to `decimals` places as the whole number of units of the last place, for the
// common short fields (intermediate files write millions of them). Below 1e12 units the product
// is within 1e-4 of the exact decimal value; at least 1e-3 away from a half it then rounds as
// the exact expansion does, ties included (an exact tie is never that far from a half). False
// when this quick form does not apply.
constexpr double kUnitPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

bool short_fixed_units(double magnitude, int decimals, unsigned long long& units) {
  if (decimals < 0 || decimals > 9) return false;
  const double scaled = magnitude * kUnitPowers[decimals];
  if (!(scaled < 1e12)) return false;  // also NaN
  const auto whole = static_cast<unsigned long long>(scaled);  // the floor: scaled is not negative
  const double fraction = scaled - static_cast<double>(whole);
  if (std::fabs(fraction - 0.5) < 1e-3) return false;
  units = whole + (fraction > 0.5 ? 1 : 0);
  return true;
}

// Writes the `count` lowest decimal digits of n (with leading zeros) to end just before `end`,
// four at a time as two independent pairs; returns where they start.
char* put_digits(char* end, std::uint32_t n, int count) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  if (count == 9) {
    // The nine decimals of the intermediate files, without a loop.
    const std::uint32_t first = n / 100000000;
    const std::uint32_t eight = n - first * 100000000;
    const std::uint32_t high = eight / 10000, low = eight - high * 10000;
    const std::uint32_t h1 = high / 100, l1 = low / 100;
    end -= 9;
    end[0] = static_cast<char>('0' + first);
    std::memcpy(end + 1, kPairs + 2 * h1, 2);
    std::memcpy(end + 3, kPairs + 2 * (high - h1 * 100), 2);
    std::memcpy(end + 5, kPairs + 2 * l1, 2);
    std::memcpy(end + 7, kPairs + 2 * (low - l1 * 100), 2);
    return end;
  }
  for (; count >= 4; count -= 4) {
    const std::uint32_t rest = n / 10000;
    const std::uint32_t four = n - rest * 10000;
    const std::uint32_t high = four / 100;
    end -= 4;
    std::memcpy(end, kPairs + 2 * high, 2);
    std::memcpy(end + 2, kPairs + 2 * (four - high * 100), 2);
    n = rest;
  }
  if (count >= 2) {
    const std::uint32_t rest = n / 100;
    end -= 2;
    std::memcpy(end, kPairs + 2 * (n - rest * 100), 2);
    n = rest;
    count -= 2;
  }
  if (count == 1) *--end = static_cast<char>('0' + n % 10);
  return end;
}

// Fw.d text without its leading blanks, written to end just before `end` (room for 24
// characters): the quick form of F. Returns where it starts, or nullptr when the quick form
// does not apply.
char* short_fixed_text(char* end, double value, int width, int decimals) {
  unsigned long long units;
  if (!short_fixed_units(std::fabs(value), decimals, units)) return nullptr;
  const bool negative = std::signbit(value);
  // At most 12 integer digits and 9 decimals. Below 2^53 units the quotient by a power of ten
  // truncates exactly.
  const auto integer = static_cast<unsigned long long>(static_cast<double>(units) / kUnitPowers[decimals]);
  const auto fraction =
      static_cast<std::uint32_t>(units - integer * static_cast<unsigned long long>(kUnitPowers[decimals]));
  char* p = put_digits(end, fraction, decimals);
  *--p = '.';
  if (integer != 0) {
    for (unsigned long long rest = integer; rest != 0; rest /= 10) *--p = static_cast<char>('0' + rest % 10);
  } else {
    // The leading zero of a magnitude below 1 is dropped only when the field lacks room for it.
    const int full = (negative ? 1 : 0) + 2 + decimals;
    if (full <= width || decimals == 0 || width <= 0) *--p = '0';
  }
  if (negative) *--p = '-';
  return p;
}

// F from the exact decimal expansion: every case the quick form leaves.
[[gnu::noinline]] std::string exact_fixed(double value, int width, int decimals) {
  if (!std::isfinite(value)) return non_finite(value, width);
  if (decimals < 0) decimals = 0;
  bool negative = std::signbit(value);
  double magnitude = std::fabs(value);
  // A magnitude with more integer digits than the field holds can only give asterisks.
  if (width > 0 && magnitude >= 1e300) return stars(width);
  std::string text = expansion(magnitude, std::chars_format::fixed, decimals + guard_digits(decimals));
  const std::size_t point = text.find('.');
  std::string digits = text.substr(0, point);
  std::size_t integer_digits = digits.size();
  digits.append(text, point + 1, std::string::npos);
  if (round_digits(digits, integer_digits + static_cast<std::size_t>(decimals))) ++integer_digits;
  std::string_view integer_part(digits.data(), integer_digits);
  std::string_view fraction(digits.data() + integer_digits, static_cast<std::size_t>(decimals));
  bool zero_integer = integer_part.find_first_not_of('0') == std::string_view::npos;
  std::string body;
  if (negative) body.push_back('-');
  int full = static_cast<int>(body.size() + integer_part.size() + 1 + fraction.size());
  if (zero_integer) {
    if (full <= width || decimals == 0 || width <= 0) body.push_back('0');
  } else {
    body.append(integer_part);
  }
  body.push_back('.');
  body.append(fraction);
  if (width <= 0) return body;
  return right_justify(body, width);
}

constexpr int kQuickRoom = 24;  // sign, 12 integer digits, point, 9 decimals, to spare

}  // namespace

char* F(char* out, double value, int width, int decimals) {
  if (width >= 1 && width <= kMaxQuickField) {
    // Built right-aligned in a blank field, then copied whole.
    char field[kMaxQuickField];
    std::memset(field, ' ', sizeof field);
    char* const end = field + kMaxQuickField;
    if (char* p = short_fixed_text(end, value, width, decimals)) {
      if (end - p > width) std::memset(end - width, '*', static_cast<std::size_t>(width));
      std::memcpy(out, end - width, static_cast<std::size_t>(width));
      return out + width;
    }
  }
  const std::string field = exact_fixed(value, width, decimals);
  std::memcpy(out, field.data(), field.size());
  return out + field.size();
}

void F(std::string& out, double value, int width, int decimals) {
  if (width >= 1 && width <= kMaxQuickField) {
    char field[kMaxQuickField];
    out.append(field, static_cast<std::size_t>(F(field, value, width, decimals) - field));
    return;
  }
  char text[kQuickRoom];
  char* const end = text + kQuickRoom;
  if (char* p = width <= 0 ? short_fixed_text(end, value, width, decimals) : nullptr) {
    out.append(p, static_cast<std::size_t>(end - p));
    return;
  }
  out.append(exact_fixed(value, width, decimals));
}

std::string F(double value, int width, int decimals) {
  std::string out;
  F(out, value, width, decimals);
  return out;
}

std::string E(double value, int width, int decimals) {
  return exponent_form(value, width, decimals, 0, 'E');
}

std::string PE(double value, int width, int decimals) {
  return exponent_form(value, width, decimals, 1, 'E');
}

std::string D(double value, int width, int decimals) {
  return exponent_form(value, width, decimals, 0, 'D');
}

std::string F_or_PE(double value, int width, int decimals) {
  std::string field = F(value, width, decimals);
  constexpr int kExponentFrame = 8;  // blank, sign, digit, point and "E+xx"
  if (width < kExponentFrame || field.front() != '*') return field;
  return PE(value, width, width - kExponentFrame);
}

std::size_t char_count(std::string_view utf8_text) {
  std::size_t count = 0;
  for (unsigned char c : utf8_text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

namespace {
// Byte length of the first `chars` characters.
std::size_t prefix_bytes(std::string_view text, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == chars) return i;
      ++seen;
    }
  }
  return text.size();
}
}  // namespace

std::string A(std::string_view text, int width) {
  if (width < 0) width = 0;
  std::size_t chars = char_count(text);
  auto w = static_cast<std::size_t>(width);
  if (chars >= w) return std::string(text.substr(0, prefix_bytes(text, w)));
  std::string out(w - chars, ' ');
  out.append(text);
  return out;
}

std::string X(int count) { return std::string(static_cast<std::size_t>(std::max(count, 0)), ' '); }

std::string free_number(double value) {
  char buffer[40];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

std::string free_number(long long value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

std::string_view trim_right(std::string_view text) {
  std::size_t end = text.find_last_not_of(" \t\r\n");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  return trim_right(text.substr(begin));
}

std::string left_justify(std::string_view text, int width) {
  if (width < 0) width = 0;
  auto w = static_cast<std::size_t>(width);
  std::size_t chars = char_count(text);
  if (chars >= w) return std::string(text.substr(0, prefix_bytes(text, w)));
  std::string out(text);
  out.append(w - chars, ' ');
  return out;
}

}  // namespace qorix::fmt

namespace qorix {
namespace {
// Output reaches the file in chunks of about this size.
constexpr std::size_t kFlushSize = 1 << 20;

// The system's reason for a failed file operation, as the console shows it.
std::string reason(int error_number) {
  return error_number != 0 ? std::strerror(error_number) : "the file could not be written whole";
}

std::mutex unreported_mutex;
std::optional<WriteFailure> unreported;

// Whether an exception is being thrown or handled on this thread: an error routine is then at
// work, and a second failure must not replace the first one.
bool error_on_its_way() { return std::uncaught_exceptions() > 0 || std::current_exception() != nullptr; }

}  // namespace

void note_unreported_write_failure(const WriteFailure& failure) {
  const std::lock_guard<std::mutex> lock(unreported_mutex);
  if (!unreported) unreported = failure;
}

void raise_unreported_write_failure() {
  std::optional<WriteFailure> failure;
  {
    const std::lock_guard<std::mutex> lock(unreported_mutex);
    failure.swap(unreported);
  }
  if (failure) throw *failure;
}

TextWriter::TextWriter(const std::string& path, bool append) : path_(path) {
  // Written, replaced or extended only under the exact name: a file of the same name in another
  // letter case is someone else's.
  errno = 0;
  file_ = platform::open_stream_for_writing(
      path, append ? platform::WriteMode::kAppend : platform::WriteMode::kCreate);
  if (!file_) throw WriteFailure(path, "cannot be created (" + reason(errno) + ")");
  owns_ = true;
  buffer_.reserve(kFlushSize + 4096);
}

TextWriter TextWriter::standard_output() {
  TextWriter writer;
  writer.file_ = stdout;
  writer.owns_ = false;
  writer.path_ = "<standard output>";
  return writer;
}

TextWriter TextWriter::in_memory() {
  TextWriter writer;
  writer.memory_ = true;
  writer.path_ = "<memory>";
  return writer;
}

TextWriter::~TextWriter() { finish(false); }

TextWriter::TextWriter(TextWriter&& other) noexcept
    : file_(other.file_),
      owns_(other.owns_),
      memory_(other.memory_),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)) {
  other.file_ = nullptr;
  other.owns_ = false;
  other.memory_ = false;
  other.buffer_.clear();
}

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
  if (this != &other) {
    finish(false);
    file_ = other.file_;
    owns_ = other.owns_;
    memory_ = other.memory_;
    path_ = std::move(other.path_);
    buffer_ = std::move(other.buffer_);
    other.file_ = nullptr;
    other.owns_ = false;
    other.memory_ = false;
    other.buffer_.clear();
  }
  return *this;
}

TextWriter& TextWriter::put(std::string_view text) {
  if (memory_) {
    buffer_.append(text);
    return *this;
  }
  if (!file_) return *this;
  buffer_.append(text);
  // The console gets every piece at once so that prompts appear before the program waits.
  if (!owns_ || buffer_.size() >= kFlushSize) flush_buffer();
  return *this;
}

void TextWriter::end_line() {
  if (memory_) {
    buffer_.push_back('\n');
    return;
  }
  if (!file_) return;
  buffer_.push_back('\n');
  if (!owns_ || buffer_.size() >= kFlushSize) flush_buffer();
}

std::string TextWriter::take_text() {
  std::string text;
  text.swap(buffer_);
  return text;
}

void TextWriter::flush_buffer(bool may_throw) {
  if (!file_ || buffer_.empty()) return;
  errno = 0;
  const std::size_t written = std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
  if (written != buffer_.size() && owns_) return fail(errno, may_throw);
  buffer_.clear();
}

void TextWriter::flush() {
  if (!file_) return;
  flush_buffer();
  if (!file_) return;
  errno = 0;
  if (std::fflush(file_) != 0 && owns_) fail(errno, true);
}

void TextWriter::fail(int error_number, bool may_throw, bool even_after_error) {
  // The file is given up: what is still buffered cannot reach it, and it is reported once.
  if (owns_ && file_) std::fclose(file_);
  file_ = nullptr;
  owns_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
  auto what = [&] { return "cannot be written (" + reason(error_number) + ")"; };
  if (may_throw && (even_after_error || !error_on_its_way())) throw WriteFailure(path_, what());
  try {
    note_unreported_write_failure(WriteFailure(path_, what()));
  } catch (const std::bad_alloc&) {
    // Without memory for the note the run is failing anyway; a destructor must not throw.
  }
}

void TextWriter::finish(bool may_throw, bool even_after_error) {
  memory_ = false;
  if (!file_) return;
  if (!owns_) {
    flush();
    file_ = nullptr;
    return;
  }
  // The data must reach the file system now, where a full disk or a limit on the file size
  // still shows: fflush hands it to the system, fclose reports what the system refused.
  int error_number = 0;
  bool written = true;
  auto check = [&](bool step_ok) {
    if (!step_ok && written) {
      written = false;
      error_number = errno;
    }
  };
  errno = 0;
  check(std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size());
  errno = 0;
  check(std::fflush(file_) == 0);
  errno = 0;
  check(std::fclose(file_) == 0);
  file_ = nullptr;
  owns_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
  if (!written) fail(error_number, may_throw, even_after_error);
}

void TextWriter::close() { finish(true); }

void TextWriter::close_or_throw() { finish(true, true); }

void TextWriter::put_free_item(double value) {
  char buffer[40];
  buffer[0] = ' ';
  auto [end, ec] = std::to_chars(buffer + 1, buffer + sizeof buffer, value);
  put(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void TextWriter::put_free_item(long long value) {
  char buffer[32];
  buffer[0] = ' ';
  auto [end, ec] = std::to_chars(buffer + 1, buffer + sizeof buffer, value);
  put(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

}  // namespace qorix
