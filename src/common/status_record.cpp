#include "common/status_record.hpp"

#include <array>
#include <span>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"

namespace qorix {
namespace {

constexpr int kFieldWidth = 4;
constexpr int kNameWidth = 120;
constexpr int kLowest = -99;
constexpr int kHighest = 999;

void check_field(int value, const char* field) {
  if (value < kLowest || value > kHighest)
    throw QorixError(kErrStatusField,
                     std::string("The status record cannot hold the value ") +
                         std::to_string(value) + " in its " + field +
                         " field (allowed: -99 to 999).",
                     files::kStatus);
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
  if (!out.is_open())
    throw QorixError(kErrStatusField, "The status record jobstat.txt cannot be written.",
                     files::kStatus);
  out.line(line);
  if (file_name) {
    // A longer name is kept whole: the converter takes record 2 as the file's name.
    std::string name(*file_name);
    if (name.size() < static_cast<std::size_t>(kNameWidth)) name.resize(kNameWidth, ' ');
    out.line(name);
  }
  out.close();
}

StatusRead read_status_record() {
  StatusRead result;
  if (!platform::file_exists(files::kStatus)) return result;
  result.state = StatusState::kUnreadable;
  TextReader reader(files::kStatus);
  if (!reader.is_open()) return result;
  FreeFormatReader free_format(reader);
  std::array<int, 5> values{};
  if (!free_format.read(std::span<int>(values))) return result;
  result.record = {values[0], values[1], values[2], values[3], values[4]};
  result.state = StatusState::kOk;
  std::string name;
  if (free_format.read_record(name, 4096)) result.file_name = std::string(fmt::trim_right(name));
  return result;
}

StatusRead read_status_leading() {
  StatusRead result;
  if (!platform::file_exists(files::kStatus)) return result;
  result.state = StatusState::kUnreadable;
  TextReader reader(files::kStatus);
  std::string_view line;
  if (!reader.is_open() || !reader.next(line)) return result;
  const auto status = parse_int_field(columns(line, 1, kFieldWidth));
  if (!status) return result;
  result.record.status = static_cast<int>(*status);
  result.state = StatusState::kOk;
  return result;
}

}  // namespace qorix
