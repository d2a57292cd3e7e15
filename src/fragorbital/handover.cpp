#include "fragorbital/handover.hpp"

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/fragment_files.hpp"
#include "common/status_record.hpp"

namespace qorix::fragorbital {

void write_fragment_table_file(const CalculationTable& table) {
  std::vector<FragmentEntry> fragments;
  for (int k = 1; k <= table.nf; ++k) {
    FragmentEntry entry;
    entry.label = "CDA fragment " + fmt::I(k, 4);
    entry.type = 0;
    entry.listed = table[k].basis_count;
    entry.basis_count = table[k].basis_count;
    fragments.push_back(entry);
  }
  write_fragment_table(files::kFragmentTable, fragments);
}

void write_fragment_map_file(const CalculationTable& table) {
  FragmentMap map;
  map.mode = 0;
  for (int k = 1; k <= table.nf; ++k) map.owner.insert(map.owner.end(), static_cast<std::size_t>(table[k].basis_count), k);
  write_fragment_map(files::kFragmentMap, map, MapLayout::kFragments);
}

void run_composition_program(TextWriter& console) {
  console.flush();
  // Qorix-S that reports its own error leaves it in the status record; one that could not run or
  // was stopped from outside leaves nothing there, and the job must not end as a success.
  const StepEnd step = run_step("Qorix-S.exe");
  if (step.failed) throw StepFailure(step);
}

void write_final_status(const CalculationTable& table, const Options& options) {
  const StatusRead left = read_status_record();
  if (left.state == StatusState::kOk && left.record.status != 0) return;
  StatusRecord record;
  record.status = 0;
  record.fo_flag = 1;
  record.file_index = table.nf;
  record.package_code = options.package_code();
  record.fifth = options.cda_flag();
  write_status_record(record);
}

}  // namespace qorix::fragorbital
