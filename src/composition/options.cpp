/*
 * Turns keyword records into analysis settings and lists those settings as console text. Each
 * record goes through one scan that changes only the fields whose keywords it holds, so whatever
 * the caller put in the Options stands until a record overrides it. The echo reads the same
 * Options, so the scan has to run before it for the file's choices to show.
 */
#include "composition/options.hpp"

#include <string_view>

#include "common/parameter_file.hpp"

namespace qorix::composition {
namespace {

constexpr std::size_t kRecordLength = 128;

void scan_record(std::string_view r, Options& o) {
  if (is_comment_line(r)) return;
  auto has = [&](std::string_view word) { return has_keyword(r, word); };
  if (has("ZQ-MASTER")) o.master = true;
  // The qualifiers count wherever they stand in the record, and the last matching test wins: with
  // SPDF=, ALL and OFF together the value goes 3, 1, 0. With no qualifier it stays 3.
  if (has("SPDF=")) {
    o.spdf = 3;
    if (has("ALL")) o.spdf = 1;
    if (has("ON")) o.spdf = 1;
    if (has("NOSINGLE")) o.spdf = 2;
    if (has("OFF")) o.spdf = 0;
  }
  if (has("NETPOP")) {
    o.net_populations = true;
    if (has("NETPOP=NONE")) o.net_populations = false;
    if (has("NETPOP=OFF")) o.net_populations = false;
  }
  if (has("OP-CONTRIBUTIONS")) o.op_contributions = true;
  // "NETPOP=OFF" holds "OP=OFF": the hide test only looks at records without NETPOP.
  if (!has("NETPOP") && (has("OP=NONE") || has("OP=OFF"))) o.hide_overlap_populations = true;
  // SCPA and MMPA share one field, so SCPA=OFF also cancels an MMPA from an earlier record. In a
  // record holding both, MMPA decides because it is tested last.
  if (has("SCPA")) {
    o.method_keyword = -1;
    if (has("SCPA=OFF")) o.method_keyword = 0;
  }
  if (has("MMPA")) {
    o.method_keyword = 1;
    if (has("MMPA=OFF")) o.method_keyword = 0;
  }
  // ESP and LOCAL count only in a record that also holds CUBE, and CUBE=OFF resets the range but
  // leaves both flags as they are. A bare CUBE gives 5; -1 stands for ALL.
  if (has("CUBE")) {
    o.cube_range = 5;
    if (has("ESP")) o.esp = true;
    if (has("LOCAL")) o.local = true;
    if (has("CUBE=5")) o.cube_range = 5;
    if (has("CUBE=10")) o.cube_range = 10;
    if (has("CUBE=20")) o.cube_range = 20;
    if (has("CUBE=ALL")) o.cube_range = -1;
    if (has("CUBE=OFF")) o.cube_range = 0;
  }
}

std::string echo_line(std::string_view text, std::string_view state) {
  return fmt::A(text, 46) + std::string(state);
}

}  // namespace

void scan_option_lines(const std::vector<std::string>& records, Options& options) {
  for (const std::string& record : records)
    scan_record(std::string_view(record).substr(0, kRecordLength), options);
}

void scan_parameter_file(Options& options) {
  const ParameterFile file = ParameterFile::load(kRecordLength);
  if (file.present()) scan_option_lines(file.lines(), options);
}

std::vector<std::string> option_echo(const Options& o) {
  constexpr std::string_view on = " - [ON]", off = " - [OFF]";
  std::vector<std::string> lines{"   ----- ANALYSIS / OUTPUT PRINTING OPTIONS -----"};
  if (o.master) lines.push_back(echo_line("MASTER", on));
  // A method_keyword other than 0, 1 or -1 adds no method line.
  if (o.method_keyword == 0) lines.push_back(echo_line("MMPA", off));
  if (o.method_keyword == 1) lines.push_back(echo_line("MMPA (if applicable)", on));
  if (o.method_keyword == -1) lines.push_back(echo_line("SCPA", on));
  if (!o.net_populations) lines.push_back(echo_line("net populations", off));
  if (o.net_populations) lines.push_back(echo_line("net population printing (if applicable)", on));
  if (o.spdf == 0) lines.push_back(echo_line("spdf orbital analysis", off));
  if (o.spdf == 1)
    lines.push_back(echo_line("spdf orbital analysis for all(if applicable)", on));
  if (o.spdf == 2)
    lines.push_back(echo_line("analysis for fragments with L>1(if applicable)", on));
  if (o.spdf == 3)
    lines.push_back(echo_line("analysis for selected fragments(if applicable)", on));
  if (!o.hide_overlap_populations) lines.push_back(echo_line("overlap populations (if applicable)", on));
  if (o.op_contributions)
    lines.push_back(echo_line("overlap populations in detail (if NF=2)      ", on));
  if (o.hide_overlap_populations) lines.push_back(echo_line("overlap populations", off));
  // The test is for nonzero, not positive, so that the -1 of CUBE=ALL is echoed too; a range of 0
  // gets no line.
  if (o.cube_range != 0)
    lines.push_back(echo_line("Gaussian cube file scripts (if applicable)", on));
  return lines;
}

void print_option_echo(TextWriter& console, const Options& options) {
  for (const std::string& line : option_echo(options)) console.line(line);
}

}  // namespace qorix::composition
