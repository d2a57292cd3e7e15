#pragma once
// Package output lines as the readers see them: the first 80 characters of the record,
// blank-padded, with columns counted from 1. The record is looked at where the file reader
// holds it; the padding is virtual (columns beyond its end read as blanks) and written out only
// when a caller wants the whole 80-character line, so reading a file of millions of lines
// copies and allocates nothing per line.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_reader.hpp"
#include "conversion/record_fields.hpp"

namespace qorix::conversion {

inline constexpr std::size_t kPackageLineWidth = 80;

// Number fields as packages print them: right-justified, blanks only around the number, a sign
// only in front or opening the exponent, an exponent letter D or E (either case) or, for a
// three-digit exponent, the sign alone (0.123456-100). A real field must hold a decimal point
// wherever implied decimals would otherwise scale its digits, must not be blank, and must give a
// finite value. Each returns nullptr and sets `value`, or says what is wrong with the field.
const char* read_printed_int(std::string_view field, long long& value);
const char* read_printed_real(std::string_view field, int implied_decimals, double& value);

// A stop at a line of a package output file: " Line N of FILE", then `after` (": why." or
// " cannot be read: what."), then the record itself on a line of its own when one is given. The
// frame names the user's file and line in place of those of INPUT.qor.
[[noreturn]] void stop_at_line(const std::string& file_name, long line_number, std::string_view after,
                               std::optional<std::string_view> record = std::nullopt);

// One record of a package output as the readers look at it: its text, its line number and the
// file it comes from, so that every fault found in it names both. Rows of a printed table that
// are parsed apart from the reader (on several threads) are looked at through this class too.
class PackageLine {
 public:
  explicit PackageLine(std::string file_name) : file_name_(std::move(file_name)) {}

  // Looks at another record: the text (cut to the 80 columns here) stays where its owner holds it.
  void assign(std::string_view record, long line_number) {
    text_ = record.substr(0, kPackageLineWidth);
    line_number_ = line_number;
    padded_ = false;
    marker_tests_ = 0;
    numbers_known_ = false;
  }

  // The whole 80-character line, blank-padded.
  std::string_view line() const {
    if (text_.size() == kPackageLineWidth) return text_;
    if (!padded_) {
      buffer_.assign(text_);
      buffer_.resize(kPackageLineWidth, ' ');
      padded_ = true;
    }
    return buffer_;
  }
  // The record's own characters within the 80 columns (the padding left out).
  std::string_view text() const { return text_; }
  // Whether the marker stands anywhere in the 80 columns; a marker ending in blanks may reach
  // into the padding.
  bool contains(std::string_view marker) const;
  // Whether the record holds nothing but the characters of numbers in fixed columns (digits,
  // blanks, points, signs, D and E): no marker with any other character stands in it.
  bool numbers_only() const;
  // Columns first..last (1-based, inclusive) of the 80-character line.
  std::string_view cols(int first, int last) const {
    if (last >= first && static_cast<std::size_t>(last) <= text_.size()) return columns(text_, first, last);
    return columns(line(), first, last);
  }

  // Fixed-column numbers as packages print them (see read_printed_int and read_printed_real); a
  // field that is not such a number stops the converter with a message naming the file and line.
  // An all-blank integer field reads as 0.
  long long int_at(int first, int last) const {
    long long value = 0;
    if (const char* fault = read_printed_int(number_field(first, last), value)) bad_field(fault, first, last);
    return value;
  }
  double real_at(int first, int last, int implied_decimals) const {
    double value = 0.0;
    if (const char* fault = read_printed_real(number_field(first, last), implied_decimals, value))
      bad_field(fault, first, last);
    return value;
  }
  // The same for a value that goes into an intermediate file: one that the file's record cannot
  // hold stops the converter as a malformed field does.
  double real_at(int first, int last, int implied_decimals, const RecordField& record) const {
    const double value = real_at(first, last, implied_decimals);
    if (!holds(record, value)) too_large_for(record, first, last);
    return value;
  }
  [[noreturn]] void too_large_for(const RecordField& record, int first, int last) const;
  // For a number that ends its line: a digit, sign or point in the column just before its
  // columns, or anything but blanks (tabs count as blanks) after them, means it was written
  // wider than its field or beside it, and the part read would be another number.
  void require_field_alone(int first, int last) const;
  // The printed index of a table row in columns first..last must be `expected`. An index too wide
  // for its field is printed as asterisks; such a field is taken as the row its position gives
  // only when that row's number would indeed not fit, else the row cannot be placed and the
  // converter stops. Returns the printed index, or `expected` for a field of asterisks.
  long long row_index_at(int first, int last, long long expected) const;
  // The numbers of a line that holds integers only (the MO numbers over a block of a printed MO
  // table), or none when it holds anything else.
  std::vector<long long> integers() const;
  // Whether the numbers of the line are exactly first, first+1, ..., first+count-1.
  bool numbers_from(long long first, int count) const;

  [[noreturn]] void fail(std::string_view what) const;
  // A line that reads well but holds what no analysis can work with: why, then the line itself.
  [[noreturn]] void refuse(std::string_view why) const;
  // A printed index that is not the one expected: where it stands, then the indices compared
  // (e.g. "MO    5:   12   13") and the line itself for the user, then a stop that leaves the
  // driver's status in place.
  [[noreturn]] void index_mismatch(std::string_view indices) const;
  long line_number() const { return line_number_; }
  const std::string& file_name() const { return file_name_; }

 protected:
  // Columns first..last of the record itself, as columns() cuts them.
  std::string_view number_field(int first, int last) const {
    if (first >= 1 && last >= first && static_cast<std::size_t>(last) <= text_.size())
      return text_.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
    return columns(text_, first, last);
  }

 private:
  [[noreturn]] void bad_field(const char* fault, int first, int last) const;

  std::string file_name_;
  std::string_view text_;        // held by the owner of the record
  long line_number_ = 0;
  mutable std::string buffer_;   // the padded line, made on demand
  mutable bool padded_ = false;
  // Markers tested on this record, and whether it holds nothing but numbers (made on demand).
  mutable int marker_tests_ = 0;
  mutable bool numbers_known_ = false, numbers_only_ = false;
};

// The records of a package output file one after the other, each looked at as a PackageLine.
class PackageLines : public PackageLine {
 public:
  PackageLines(TextReader& reader, std::string file_name)
      : PackageLine(std::move(file_name)), reader_(reader) {}

  // Reads the next record; false at the end of the file.
  bool next() {
    if (held_) {
      held_ = false;
      assign(text(), line_number());
      return true;
    }
    std::string_view record;
    if (!reader_.next(record)) return false;
    assign(record, reader_.line_number());
    return true;
  }
  // As next(), but the end of the file inside a section is a fault: the converter stops with a
  // message naming the file and the line, leaving the status record as the driver wrote it.
  void require_next(std::string_view section);
  // The next `count` records appended to `text` in one piece, each ended by LF, for a table
  // whose rows are parsed elsewhere; the end of the file before the last of them stops the
  // converter as require_next does. They are not looked at here.
  void require_lines(std::size_t count, std::string& text, std::string_view section);

  // After the last row of a printed table: a further row numbered `next_row` in the index columns
  // means the table is longer than the header said, and the converter stops. The line looked at
  // is read again by the next call of next().
  void refuse_further_row(int first, int last, long long next_row, std::string_view table);
  // The record just read is handed out once more by the next call of next().
  void hold() { held_ = true; }
  // Whether the record is the file's last and has no line end, as the last line of a file cut
  // short has.
  bool unended() const { return reader_.line_unended(); }

 private:
  [[noreturn]] void ends_inside(std::string_view section) const;

  TextReader& reader_;
  bool held_ = false;
};


// Printed matrices come in blocks of 5 columns: n div 5 full blocks and one shorter block for the
// rest. Blocks are numbered from 1.
inline constexpr int kMatrixBlockWidth = 5;
inline int block_count(int n) { return (n + kMatrixBlockWidth - 1) / kMatrixBlockWidth; }
inline int block_width(int n, int block) {
  return block < block_count(n) || n % kMatrixBlockWidth == 0 ? kMatrixBlockWidth
                                                              : n % kMatrixBlockWidth;
}
// A printed triangle (the overlap) holds in each block the rows from the block's first column
// down: row `row` of a block that follows `offset` columns has this many values.
inline int triangle_row_values(int row, int offset, int width) {
  return row - offset < width ? row - offset : width;
}
// Printed column offset + c of the triangle is INPUT.o row offset + c: the values below the
// diagonal, one record each. A block's records run column after column, so a block of `width`
// columns of an n x n triangle holds this many,
inline std::size_t triangle_block_records(int n, int offset, int width) {
  const auto rows = static_cast<std::size_t>(n - offset), w = static_cast<std::size_t>(width);
  return rows * w - w * (w + 1) / 2;
}
// and the value of printed row `row` (below the diagonal) in its column c is this one of them.
inline std::size_t triangle_block_record(int n, int offset, int row, int c) {
  const auto rows = static_cast<std::size_t>(n - offset), k = static_cast<std::size_t>(c);
  return (k - 1) * rows - (k - 1) * k / 2 + static_cast<std::size_t>(row - offset) - k - 1;
}

}  // namespace qorix::conversion
