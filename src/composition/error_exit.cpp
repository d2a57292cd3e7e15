/*
 * Reports a fatal error in two places: on the console, as detail lines followed by a fixed message
 * for the code, and in a status record that holds the code. The console is flushed before the
 * record is written, and control then returns to the caller.
 */
#include "composition/error_exit.hpp"

#include <string_view>

#include "common/status_record.hpp"
#include "platform/console.hpp"

namespace qorix::composition {

const char* error_message(int code) {
  switch (code) {
    case kErrOutOfMemory:
      return " Qorix failed to allocate enough free memory for this calculation!";
    case kErrFileMissing:
      return " Make sure that the file is located in the working directory.";
    case kErrFormat:
      return " A format problem in the Qorix input files.";
    case kErrMapMismatch:
      return " The basis-function list of an input file does not match the basis set.";
    default:
      return "";
  }
}

void ET(TextWriter& console, const QorixError& error) {
  write_error_detail(console, error.what());
  console.end_line();
  if (error.code() > 0) console.write_free(platform::repeat(platform::cp437(0xC4), 70));
  const std::string_view message = error_message(error.code());
  // kErrEnergyIndex has no text of its own, so such a stop ends with the separator.
  if (!message.empty()) console.write_free(message);
  console.flush();
  StatusRecord record;
  record.status = error.code();
  write_status_record(record);
}

}  // namespace qorix::composition
