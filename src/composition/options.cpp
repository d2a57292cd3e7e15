#include "composition/options.hpp"

#include <string_view>

#include "common/parameter_file.hpp"
#include "composition/run_state.hpp"

namespace qorix::composition {
namespace {

constexpr std::size_t kRecordLength = 128;

void scan_record(std::string_view r, OptionVector& o) {
  if (is_comment_line(r)) return;
  auto has = [&](std::string_view word) { return has_keyword(r, word); };
  if (has("ZQ-MASTER")) o[kSlotMaster] = 1;
  if (has("SPDF=")) {
    o[kSlotSpdf] = 3;
    if (has("ALL")) o[kSlotSpdf] = 1;
    if (has("ON")) o[kSlotSpdf] = 1;
    if (has("NOSINGLE")) o[kSlotSpdf] = 2;
    if (has("OFF")) o[kSlotSpdf] = 0;
  }
  if (has("NETPOP")) {
    o[kSlotNetPop] = 1;
    if (has("NETPOP=NONE")) o[kSlotNetPop] = 0;
    if (has("NETPOP=OFF")) o[kSlotNetPop] = 0;
  }
  if (has("OP-CONTRIBUTIONS")) o[kSlotOpContributions] = 1;
  // "NETPOP=OFF" holds "OP=OFF": the hide test only looks at records without NETPOP.
  if (!has("NETPOP") && (has("OP=NONE") || has("OP=OFF"))) o[kSlotHideOp] = 1;
  if (has("SCPA")) {
    o[kSlotMethodKeyword] = -1;
    if (has("SCPA=OFF")) o[kSlotMethodKeyword] = 0;
  }
  if (has("MMPA")) {
    o[kSlotMethodKeyword] = 1;
    if (has("MMPA=OFF")) o[kSlotMethodKeyword] = 0;
  }
  if (has("CUBE")) {
    o[kSlotCubeRange] = 5;
    if (has("ESP")) o[kSlotEsp] = 1;
    if (has("LOCAL")) o[kSlotLocal] = 1;
    if (has("CUBE=5")) o[kSlotCubeRange] = 5;
    if (has("CUBE=10")) o[kSlotCubeRange] = 10;
    if (has("CUBE=20")) o[kSlotCubeRange] = 20;
    if (has("CUBE=ALL")) o[kSlotCubeRange] = -1;
    if (has("CUBE=OFF")) o[kSlotCubeRange] = 0;
  }
}

std::string echo_line(std::string_view text, std::string_view state) {
  return fmt::A(text, 46) + std::string(state);
}

}  // namespace

void scan_option_lines(const std::vector<std::string>& records, OptionVector& opts) {
  for (const std::string& record : records)
    scan_record(std::string_view(record).substr(0, kRecordLength), opts);
}

void scan_parameter_file(OptionVector& opts) {
  const ParameterFile file = ParameterFile::load(kRecordLength);
  if (file.present()) scan_option_lines(file.lines(), opts);
}

std::vector<std::string> option_echo(const OptionVector& o) {
  constexpr std::string_view on = " - [ON]", off = " - [OFF]";
  std::vector<std::string> lines{"   ----- ANALYSIS / OUTPUT PRINTING OPTIONS -----"};
  if (o[kSlotMaster] == 1) lines.push_back(echo_line("MASTER", on));
  if (o[kSlotMethodKeyword] == 0) lines.push_back(echo_line("MMPA", off));
  if (o[kSlotMethodKeyword] == 1) lines.push_back(echo_line("MMPA (if applicable)", on));
  if (o[kSlotMethodKeyword] == -1) lines.push_back(echo_line("SCPA", on));
  if (o[kSlotNetPop] == 0) lines.push_back(echo_line("net populations", off));
  if (o[kSlotNetPop] == 1) lines.push_back(echo_line("net population printing (if applicable)", on));
  if (o[kSlotSpdf] == 0) lines.push_back(echo_line("spdf orbital analysis", off));
  if (o[kSlotSpdf] == 1)
    lines.push_back(echo_line("spdf orbital analysis for all(if applicable)", on));
  if (o[kSlotSpdf] == 2)
    lines.push_back(echo_line("analysis for fragments with L>1(if applicable)", on));
  if (o[kSlotSpdf] == 3)
    lines.push_back(echo_line("analysis for selected fragments(if applicable)", on));
  if (o[kSlotHideOp] == 0) lines.push_back(echo_line("overlap populations (if applicable)", on));
  if (o[kSlotOpContributions] == 1)
    lines.push_back(echo_line("overlap populations in detail (if NF=2)      ", on));
  if (o[kSlotHideOp] == 1) lines.push_back(echo_line("overlap populations", off));
  if (o[kSlotCubeRange] != 0)
    lines.push_back(echo_line("Gaussian cube file scripts (if applicable)", on));
  return lines;
}

void print_option_echo(TextWriter& console, const OptionVector& opts) {
  for (const std::string& line : option_echo(opts)) console.line(line);
}

}  // namespace qorix::composition
