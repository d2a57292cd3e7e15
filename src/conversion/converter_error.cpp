#include "conversion/converter_error.hpp"

#include "common/fortran_format.hpp"
#include "common/status_record.hpp"

namespace qorix::conversion {

void ET(int code, int package_code) {
  StatusRecord record;
  record.status = code;
  record.package_code = package_code;
  // The error routine is the last word of the converter: if even the record cannot be written,
  // the console says so and the driver's pending status stands as the failure.
  try {
    write_status_record(record);
  } catch (const std::exception& failure) {
    TextWriter::standard_output().write_free("The status record could not be written: ",
                                             failure.what());
  }
}

void stop_keep_status(std::string message, std::string file, long line) {
  throw QorixError(kStopKeepStatus, std::move(message), std::move(file), line);
}

}  // namespace qorix::conversion
