#include "conversion/converter_error.hpp"

#include "common/status_record.hpp"

namespace qorix::conversion {

void ET(int code, int package_code) {
  StatusRecord record;
  record.status = code;
  record.package_code = package_code;
  write_status_record(record);
}

void stop_keep_status(std::string message, std::string file, long line) {
  throw QorixError(kStopKeepStatus, std::move(message), std::move(file), line);
}

}  // namespace qorix::conversion
