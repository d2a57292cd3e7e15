#pragma once
// One typed error for the whole suite: thrown where a fault is found, caught once in main and
// handed to the program's own error routine.
#include <new>
#include <stdexcept>
#include <string>

namespace qorix {

class QorixError : public std::runtime_error {
 public:
  QorixError(int code, std::string message, std::string file = {}, long line = 0)
      : std::runtime_error(std::move(message)), code_(code), file_(std::move(file)), line_(line) {}

  int code() const { return code_; }
  const std::string& file() const { return file_; }
  long line() const { return line_; }  // 1-based; 0 when no line applies

 private:
  int code_;
  std::string file_;
  long line_;
};

// Well-known codes that mean the same in every analysis program.
inline constexpr int kErrOutOfMemory = 2;
inline constexpr int kErrFileMissing = 6;
inline constexpr int kErrFormat = 9;

// An output of a program (a report, a result, scratch or intermediate file) that could not be
// created, written, flushed or closed: what it holds is not what the run computed, so the run
// ends through the program's error routine with the file's name and the code of a file the run
// cannot do without.
inline constexpr int kErrOutputFile = kErrFileMissing;
class WriteFailure : public QorixError {
 public:
  WriteFailure(const std::string& file, const std::string& what)
      : QorixError(kErrOutputFile, "The file " + file + " " + what + ".", file) {}
};

// A writer that meets its failure where it cannot throw (dropped without close(), or while an
// earlier error is on its way) keeps the first such failure here. A program's frame raises it
// once the body has finished, so that the run ends through its error routine all the same.
void note_unreported_write_failure(const WriteFailure& failure);
void raise_unreported_write_failure();

// Runs a program's body and hands any failure to its error routine `stop` as one QorixError:
// the error itself, an exhausted memory as code 2, any other exception as unexpected_code with
// its text on a line of its own. An output that failed where it could not throw counts as an
// error of the body.
template <class Body, class Stop>
void run_guarded(Body&& body, Stop&& stop, int unexpected_code) {
  try {
    body();
    raise_unreported_write_failure();
  } catch (const QorixError& error) {
    stop(error);
  } catch (const std::bad_alloc&) {
    stop(QorixError(kErrOutOfMemory, ""));
  } catch (const std::exception& error) {
    stop(QorixError(unexpected_code, std::string("\n") + error.what()));
  }
}

}  // namespace qorix
