#pragma once
// The status record jobstat.txt: how the programs of a job tell one another how far it got.
// Record 1 holds five integers in four-column fields; the driver adds record 2 with the name of
// the file being converted, blank-filled to 120 columns.
#include <optional>
#include <string>
#include <string_view>

namespace qorix {

struct StatusRecord {
  int status = 0;
  int fo_flag = 0;
  int file_index = 0;  // Qorix-FO writes its fragment count here
  int package_code = 0;
  int fifth = 0;  // overlap mode, population method or CDA flag, by writer
};

// Error code of a status record that cannot be written (a value out of range, or no file).
inline constexpr int kErrStatusField = 1;

// Replaces jobstat.txt. Values outside -99..999 would run into their neighbours, so they are
// refused with a QorixError instead of producing a record nobody can read back.
void write_status_record(const StatusRecord& record,
                         std::optional<std::string_view> file_name = std::nullopt);
// The record layout itself, for tests and for writers that build the file elsewhere.
std::string format_status_line(const StatusRecord& record);

enum class StatusState { kOk, kMissing, kUnreadable };

struct StatusRead {
  StatusState state = StatusState::kMissing;
  StatusRecord record;
  std::optional<std::string> file_name;  // record 2, trailing blanks removed, when present
};

// Five integers in free format, plus record 2 when present (converter and job-end tool).
StatusRead read_status_record();
// Columns 1-4 of record 1 only (the driver after a conversion); blank columns read as 0.
StatusRead read_status_leading();

}  // namespace qorix
