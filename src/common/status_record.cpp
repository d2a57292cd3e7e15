#include "common/status_record.hpp"

#include "platform/job.hpp"

#include <array>
#include <charconv>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace qorix {
namespace {

constexpr int kFieldWidth = 4;
constexpr int kFieldCount = 5;
constexpr int kNameWidth = 120;
// What four columns hold; neighbours may touch (a file index of 1000 follows the FO flag without
// a blank), which is why every reader takes the fields by their columns.
constexpr int kLowest = -999;
constexpr int kHighest = 9999;

void check_field(int value, const char* field) {
  if (value < kLowest || value > kHighest)
    throw QorixError(kErrStatusField,
                     std::string("The status record cannot hold the value ") +
                         std::to_string(value) + " in its " + field +
                         " field (allowed: -999 to 9999).",
                     files::kStatus);
}

// Field `index` (0-based) of record 1: its four columns, a blank field read as 0. nullopt when
// the columns hold anything but one integer between blanks.
std::optional<int> field_value(std::string_view line, int index) {
  const int first = index * kFieldWidth + 1;
  std::string_view field = fmt::trim(columns(line, first, first + kFieldWidth - 1));
  if (field.empty()) return 0;
  if (field.front() == '+') field.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string format_status_line(const StatusRecord& record) {
  check_field(record.status, "status");
  check_field(record.fo_flag, "FO flag");
  check_field(record.file_index, "file index");
  check_field(record.package_code, "package code");
  check_field(record.fifth, "fifth");
  std::string line;
  for (int value : {record.status, record.fo_flag, record.file_index, record.package_code,
                    record.fifth})
    line += fmt::I(value, kFieldWidth);
  return line;
}

void write_status_record(const StatusRecord& record, std::optional<std::string_view> file_name) {
  const std::string line = format_status_line(record);
  TextWriter out(files::kStatus);
  out.line(line);
  if (file_name) {
    // A longer name is kept whole: the converter takes record 2 as the file's name.
    std::string name(*file_name);
    if (name.size() < static_cast<std::size_t>(kNameWidth)) name.resize(kNameWidth, ' ');
    out.line(name);
  }
  out.close_or_throw();
}

StatusRead read_status_record() {
  StatusRead result;
  if (!platform::file_exists(files::kStatus)) return result;
  result.state = StatusState::kUnreadable;
  TextReader reader(files::kStatus);
  std::string_view line;
  // Every writer writes all five fields; a shorter record was cut off.
  if (!reader.is_open() || !reader.next(line) || line.size() < kFieldCount * kFieldWidth)
    return result;
  std::array<int, kFieldCount> values{};
  for (int i = 0; i < kFieldCount; ++i) {
    const auto value = field_value(line, i);
    if (!value) return result;
    values[static_cast<std::size_t>(i)] = *value;
  }
  result.record = {values[0], values[1], values[2], values[3], values[4]};
  result.state = StatusState::kOk;
  if (reader.next(line)) result.file_name = std::string(fmt::trim_right(line));
  return result;
}

StatusRead read_status_leading() {
  StatusRead result;
  if (!platform::file_exists(files::kStatus)) return result;
  result.state = StatusState::kUnreadable;
  TextReader reader(files::kStatus);
  std::string_view line;
  if (!reader.is_open() || !reader.next(line)) return result;
  const auto status = field_value(line, 0);
  if (!status) return result;
  result.record.status = *status;
  result.state = StatusState::kOk;
  return result;
}

StepEnd run_step(std::string_view command_line, platform::ProgramRole role) {
  // The record's text before and after tells whether the program wrote a record of its own.
  const auto record_text = [] {
    std::string text;
    if (!platform::exists_as_named(files::kStatus)) return std::optional<std::string>();
    TextReader reader(files::kStatus);
    std::string_view line;
    while (reader.is_open() && reader.next(line)) (text += line) += '\n';
    return std::optional<std::string>(text);
  };
  const auto before = record_text();
  const platform::ProgramEnd end = role == platform::ProgramRole::kJobStep
                                       ? platform::start_job_step(command_line)
                                       : platform::start_program(command_line);
  StepEnd step;
  if (end.exited_cleanly()) return step;
  if (end.how == platform::ProgramEnd::How::kExited) {
    const StatusRead after = read_status_record();
    if (after.state == StatusState::kOk && after.record.status > 0 && record_text() != before)
      return step;
  }
  step.failed = true;
  step.failure = platform::describe_end(command_line, end);
  return step;
}

std::optional<std::string_view> failure_record(const QorixError& error) {
  if (const auto* step = dynamic_cast<const StepFailure*>(&error)) return step->failure();
  return std::nullopt;
}

}  // namespace qorix
