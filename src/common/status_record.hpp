#pragma once
// The status record jobstat.txt: how the programs of a job tell one another how far it got.
// Record 1 holds five integers in four-column fields; the driver adds record 2 with the name of
// the file being converted, blank-filled to 120 columns. A field may fill its four columns and
// touch its neighbour (file index 1000), so every reader takes the fields by their columns.
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "platform/process.hpp"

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
// Error code of a program of the job that did not end by itself: it could not be started, was
// ended by a signal, or exited non-zero without an error record of its own. The driver's record
// of it names the program in record 2.
inline constexpr int kErrProgramFailed = 205;

// Replaces jobstat.txt. Values outside -999..9999 do not fit their four columns, so they are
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

// The five fields by their columns (a blank field reads 0), plus record 2 when present (converter
// and job-end tool). A record 1 shorter than its 20 columns or with anything but an integer in a
// field is unreadable.
StatusRead read_status_record();
// Columns 1-4 of record 1 only (the driver after a conversion); blank columns read as 0.
StatusRead read_status_leading();

// A program started by another as one step of the job.
struct StepEnd {
  bool failed = false;  // no exit of its own, or a non-zero exit without its own error record
  std::string failure;  // the sentence naming the program and how it ended, when failed
};
// Starts the program, waits, and judges how it ended against the status record before and after:
// a non-zero exit counts as the program's own error report only when it replaced the record by
// one with an error status.
// A step of the job (the driver's) is waited for with whatever it started (ProgramRole).
StepEnd run_step(std::string_view command_line,
                 platform::ProgramRole role = platform::ProgramRole::kTool);
// The error that stops a program after a step it started failed: 205, with the sentence naming
// the program and how it ended as its own detail line. The error routine puts the sentence into
// record 2 of its status record, where the driver puts it for its own children, so that the
// job-end tool names the program too.
class StepFailure : public QorixError {
 public:
  explicit StepFailure(const StepEnd& step)
      : QorixError(kErrProgramFailed, "\n" + step.failure), failure_(step.failure) {}
  const std::string& failure() const { return failure_; }

 private:
  std::string failure_;
};
// Record 2 of an error routine's status record: the sentence of a failed step, else none.
std::optional<std::string_view> failure_record(const QorixError& error);

}  // namespace qorix
