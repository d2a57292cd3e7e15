#pragma once
// Fortran-style edit descriptors and free-format (list-directed) output for every report and
// intermediate file of the suite. One formatter for all programs: none writes its own.
#include <cstdio>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace qorix::fmt {

// Iw: right-justified in w columns; asterisks fill the field when the value does not fit.
std::string I(long long value, int width);
// Fw.d: fixed point, rounded half away from zero as Fortran does; a magnitude below 1 keeps its
// leading zero only when the field has room for it (0.5: "0.500" in F5.3, ".500" in F4.3;
// -0.5: "-.500" in F5.3). An exact binary tie (0.125 in F5.2) also goes away from zero.
std::string F(double value, int width, int decimals);
// The same field appended to `out`, or written to out[0 .. width) for a width of 1 to
// kMaxQuickField (returns out + width): for writers of millions of values into one buffer.
void F(std::string& out, double value, int width, int decimals);
inline constexpr int kMaxQuickField = 64;
char* F(char* out, double value, int width, int decimals);
// Ew.d: "0.ddddE+xx" form; 1PEw.d (scale factor 1): "d.dddE+xx"; Dw.d: as Ew.d with D.
std::string E(double value, int width, int decimals);
std::string PE(double value, int width, int decimals);
std::string D(double value, int width, int decimals);
// Fw.d, or for a value too wide for it the same field in 1PE form with width - 8 decimals, which
// leaves one blank before a negative number ("-2.721E+11" in 11 columns): for the numbers a
// reader must still be able to take from a fixed layout where Fw.d would give asterisks. A field
// narrower than 8 columns keeps Fw.d with its asterisks.
std::string F_or_PE(double value, int width, int decimals);
// Aw: a shorter text is right-justified (leading blanks), a longer one keeps its first w
// characters. Widths count characters, not UTF-8 bytes.
std::string A(std::string_view text, int width);
// nX
std::string X(int count);

// Free-format items: numbers in a form that keeps full double precision.
std::string free_number(double value);
std::string free_number(long long value);
inline std::string free_number(int value) { return free_number(static_cast<long long>(value)); }

// Text helpers shared by the formatters and their callers.
std::string_view trim_right(std::string_view text);
std::string_view trim(std::string_view text);
std::string left_justify(std::string_view text, int width);  // cut or blank-fill to width
std::size_t char_count(std::string_view utf8_text);           // characters, not bytes

}  // namespace qorix::fmt

namespace qorix {

// Buffered line writer over a file or standard output. Lines may be built by several writes that
// leave the line open; end_line() closes it. A free-format write begins with its one blank even
// when appended to an open line.
//
// A file writer never loses a failure: a file that cannot be created throws WriteFailure (with
// the file's name and the system's reason) from the constructor, a write, flush or close that
// fails throws it where it happens, and the file is given up. Two cases cannot throw: a writer
// dropped without close(), and a close() while an earlier error is on its way (an error routine
// closing the report); their failure is noted for the program's frame
// (raise_unreported_write_failure). A failure is raised once; afterwards the writer is closed.
// Standard output and in-memory writers never fail.
class TextWriter {
 public:
  TextWriter() = default;
  // Creates the file of exactly that name anew in place of whatever stood there, or extends an
  // existing plain file of that name; never writes through a link (platform::open_for_writing).
  // Throws WriteFailure when it cannot.
  explicit TextWriter(const std::string& path, bool append = false);
  static TextWriter standard_output();
  // Text kept in memory, for output formatted on several threads and written in its order later.
  static TextWriter in_memory();
  ~TextWriter();
  TextWriter(TextWriter&& other) noexcept;
  TextWriter& operator=(TextWriter&& other) noexcept;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  bool is_open() const { return file_ != nullptr || memory_; }
  const std::string& path() const { return path_; }

  TextWriter& put(std::string_view text);  // appends to the open line
  TextWriter& operator<<(std::string_view text) { return put(text); }
  void end_line();                         // ends the open line (an empty line if none is open)
  void line(std::string_view text) { put(text); end_line(); }

  // Free format: one blank, then the items; text items without separators, numbers each with a
  // blank before them. write_free ends the line, put_free leaves it open.
  template <class... Items>
  void write_free(const Items&... items) { put_free(items...); end_line(); }
  // With no items nothing is written, so write_free() alone gives an empty line or ends the
  // open one.
  template <class... Items>
  void put_free(const Items&... items) {
    if constexpr (sizeof...(Items) > 0) {
      put(" ");
      (put_free_item(items), ...);
    }
  }

  void flush();
  // Flushes and closes; further writes are ignored. Throws WriteFailure when the file could not
  // be written whole, except while another error is on its way (then the failure is noted).
  void close();
  // The same, but throws also while another error is on its way: for the status record, which
  // an error routine writes and must know to have written.
  void close_or_throw();
  // The text an in-memory writer holds, handed over; the writer starts empty again.
  std::string take_text();

 private:
  void flush_buffer(bool may_throw = true);
  // Closes the file after its last buffered text; a failure is thrown when may_throw and no
  // other error is on its way, else noted.
  void finish(bool may_throw, bool even_after_error = false);
  void fail(int error_number, bool may_throw, bool even_after_error = false);
  void put_free_item(std::string_view text) { put(text); }
  void put_free_item(const std::string& text) { put(text); }
  void put_free_item(const char* text) { put(text); }
  void put_free_item(double value);
  void put_free_item(float value) { put_free_item(static_cast<double>(value)); }
  void put_free_item(long long value);
  void put_free_item(long value) { put_free_item(static_cast<long long>(value)); }
  void put_free_item(int value) { put_free_item(static_cast<long long>(value)); }

  std::FILE* file_ = nullptr;
  bool owns_ = false;
  bool memory_ = false;
  std::string path_;
  std::string buffer_;
};

}  // namespace qorix
