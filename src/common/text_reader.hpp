#pragma once
// Buffered line reader, fixed-column fields and free-format (list-directed) records for every
// text input of the suite. Lines lose their LF and a trailing CR.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/unfilled_allocator.hpp"

namespace qorix {

// The longest line any reader of the suite takes in: a row of a square overlap matrix of a large
// basis, a charge-decomposition row of many fragment pairs. Package lines are read in their first
// 80 or 250 columns and the intermediate files hold short records, so nothing the suite writes or
// reads comes near it. Of a longer line only this much is kept and the rest is passed over
// unstored: a file without line ends costs the memory of a large window of a normal read.
inline constexpr std::size_t kLongestLine = std::size_t{16} << 20;

class TextReader {
 public:
  // What may stand under the name: a regular file, or also a pipe (only a package output that the
  // driver reads once, as in `Qorix <(zcat job.log.gz)`).
  enum class Source { kRegularFile, kFileOrPipe };

  TextReader() = default;
  // Opens an existing file for reading; the name matches without regard to letter case. Anything
  // the source does not allow (a folder, a FIFO, a device) is not opened, and never waited on.
  explicit TextReader(const std::string& path, Source source = Source::kRegularFile);
  ~TextReader();
  TextReader(TextReader&& other) noexcept;
  TextReader& operator=(TextReader&& other) noexcept;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  bool is_open() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  // The size of the open file in bytes, for checking counts before anything is sized by them.
  std::uintmax_t size() const;

  // Next line without its line end, cut to kLongestLine characters; the view stays valid until
  // the next call. False at end.
  bool next(std::string_view& line);
  // The next `count` lines appended to `text` in one piece, each ended by LF (a CR before it
  // stays; a line cut as next() cuts it loses it): for tables whose rows are parsed elsewhere.
  // Returns the number of lines taken, fewer than `count` only at the end of the file; they count
  // as lines returned.
  std::size_t append_lines(std::size_t count, std::string& text);
  long line_number() const { return line_number_; }  // number of the line last returned
  // Whether the line last returned was the file's last and had no line end: a file cut short
  // ends so.
  bool line_unended() const { return line_unended_; }
  void rewind();
  void close();

  // For readers that hand whole lines to several threads: the unread text from the current
  // place, at least `bytes` characters of it (the buffer grows to hold them) unless the file
  // ends first, in which case exhausted() is true and the view holds all that is left. A caller
  // that finds no line end in more than kLongestLine characters reads that line with next().
  std::string_view unread(std::size_t bytes);
  bool exhausted() const { return eof_; }
  // Passes over the first `bytes` characters of unread(), which hold `lines` lines.
  void pass_over(std::size_t bytes, long lines);

 private:
  bool fill();
  void pass_over_rest_of_line();
  void read_on_all_cores();
  void grow_buffer(std::size_t bytes);
  std::FILE* file_ = nullptr;
  std::string path_;
  // Unwritten until read into: a large window is first touched by the reads on all cores.
  std::vector<char, UnfilledAllocator<char>> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  bool line_unended_ = false;
  long line_number_ = 0;
};

// Splits text of whole lines into at most `parts` stretches of whole lines of about equal size,
// for text handed to several threads: the offsets where they start, then text.size().
std::vector<std::size_t> line_aligned_bounds(std::string_view text, std::size_t parts);

// Characters first..last (1-based, inclusive) of a line; columns beyond its end read as blanks,
// so the result may be shorter than the range.
std::string_view columns(std::string_view line, int first, int last);
// The line cut or blank-padded to exactly n characters (a package line read into a field).
std::string fixed_length(std::string_view line, std::size_t n);

// Fixed-column fields. Blanks are ignored; an all-blank field reads as 0. A real field without
// "." takes the implied decimals; D or E (or a bare sign) starts the exponent.
std::optional<long long> parse_int_field(std::string_view field);
std::optional<double> parse_real_field(std::string_view field, int implied_decimals = 0);

// Free-format records. Each read starts at a new record, takes as many records as its values
// need (values separated by blanks or commas) and ignores the rest of its last record.
// No field of an intermediate file holds a magnitude of 1E+100 or more (two exponent digits),
// and the products of the analyses would overflow into NaN and Inf from values near it.
inline constexpr double kLargestFileValue = 1e100;
inline bool within_file_range(double value) { return std::fabs(value) < kLargestFileValue; }

class FreeFormatReader {
 public:
  explicit FreeFormatReader(TextReader& reader) : reader_(reader) {}

  bool read(std::span<double> values);
  bool read(std::span<long long> values);
  bool read(std::span<int> values);
  bool read(double& value) { return read(std::span<double>(&value, 1)); }
  bool read(int& value) { return read(std::span<int>(&value, 1)); }
  // A text value: the first word of the next record, cut to at most max_length characters.
  bool read_word(std::string& word, std::size_t max_length);
  // A whole record as text (A format), cut to max_length characters.
  bool read_record(std::string& text, std::size_t max_length);
  // Skips n records.
  bool skip(long records);
  // Reads values.size() values that stand one to a record, as as many calls of read(double&)
  // would: the first word of each record, blank records passed over, the same values, and on a
  // fault the same error() and line_number(). The records are parsed on all cores, the plain
  // ones (a number between blanks) in one pass. With finite_only a value that is not a finite
  // number below kLargestFileValue ends the read as well, on its record, and non_finite() then
  // tells so.
  bool read_per_record(std::span<double> values, bool finite_only = false);
  bool non_finite() const { return non_finite_; }

  // Why the last read failed, for the caller's message: "end of file" or "unreadable value ...".
  const std::string& error() const { return error_; }
  long line_number() const { return reader_.line_number(); }
  TextReader& reader() { return reader_; }

 private:
  template <class T>
  bool read_values(std::span<T> values);
  TextReader& reader_;
  std::string error_;
  bool non_finite_ = false;
  std::vector<std::vector<double>> piece_values_;  // each thread's values of a window
};

// Splits a record into free-format words (blanks and commas separate; several in a row give no
// empty words).
std::vector<std::string_view> free_format_words(std::string_view record);
std::optional<long long> parse_free_int(std::string_view word);
std::optional<double> parse_free_real(std::string_view word);

}  // namespace qorix
