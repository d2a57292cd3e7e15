#pragma once
// Package output lines as the readers see them: the first 80 characters of the record,
// blank-padded, with columns counted from 1. One buffer is reused for every line, so reading
// a file of millions of lines allocates nothing per line.
#include <string>
#include <string_view>

#include "common/text_reader.hpp"

namespace qorix::conversion {

inline constexpr std::size_t kPackageLineWidth = 80;

class PackageLines {
 public:
  PackageLines(TextReader& reader, std::string file_name)
      : reader_(reader), file_name_(std::move(file_name)) {
    buffer_.assign(kPackageLineWidth, ' ');
  }

  // Reads the next record into the buffer; false at the end of the file.
  bool next() {
    std::string_view record;
    if (!reader_.next(record)) return false;
    const std::size_t n = record.size() < kPackageLineWidth ? record.size() : kPackageLineWidth;
    buffer_.replace(0, n, record.data(), n);
    if (n < kPackageLineWidth) buffer_.replace(n, kPackageLineWidth - n, kPackageLineWidth - n, ' ');
    return true;
  }
  // As next(), but the end of the file inside a section is a fault: the converter stops with a
  // message naming the file and the line, leaving the status record as the driver wrote it.
  void require_next(std::string_view section);

  std::string_view line() const { return buffer_; }
  bool contains(std::string_view marker) const { return line().find(marker) != std::string_view::npos; }
  // Columns first..last (1-based, inclusive).
  std::string_view cols(int first, int last) const { return columns(line(), first, last); }

  // Fixed-column numbers; a field that is not a number stops the converter with a message.
  long long int_at(int first, int last) const;
  double real_at(int first, int last, int implied_decimals) const;

  [[noreturn]] void fail(std::string_view what) const;
  long line_number() const { return reader_.line_number(); }
  const std::string& file_name() const { return file_name_; }

 private:
  TextReader& reader_;
  std::string file_name_;
  std::string buffer_;
};

}  // namespace qorix::conversion
