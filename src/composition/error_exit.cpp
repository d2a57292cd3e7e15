#include "composition/error_exit.hpp"

#include <cmath>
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

void unreadable_file(const char* name, const FreeFormatReader& reader) {
  throw QorixError(kErrFormat,
                   std::string("\nThe file ") + name + " is short or unreadable (line " +
                       std::to_string(reader.line_number()) + ": " + reader.error() + ").",
                   name, reader.line_number());
}

void ET(TextWriter& console, const QorixError& error) {
  write_error_detail(console, error.what());
  console.end_line();
  if (error.code() > 0) console.write_free(platform::repeat(platform::cp437(0xC4), 70));
  const std::string_view message = error_message(error.code());
  if (!message.empty()) console.write_free(message);
  console.flush();
  StatusRecord record;
  record.status = error.code();
  write_status_record(record);
}

namespace {

[[noreturn]] void not_finite(const char* name, const FreeFormatReader& reader) {
  throw QorixError(kErrFormat,
                   std::string("\nThe file ") + name + " is unreadable (line " +
                       std::to_string(reader.line_number()) + ": a value that is not a finite number).",
                   name, reader.line_number());
}

}  // namespace

void read_finite(FreeFormatReader& reader, std::span<double> values, const char* name) {
  if (!reader.read(values)) unreadable_file(name, reader);
  for (double value : values)
    if (!std::isfinite(value)) not_finite(name, reader);
}

void read_finite_per_record(FreeFormatReader& reader, std::span<double> values, const char* name) {
  if (reader.read_per_record(values, true)) return;
  if (reader.non_finite()) not_finite(name, reader);
  unreadable_file(name, reader);
}

}  // namespace qorix::composition
