#include "conversion/converter.hpp"

#include <new>
#include <string>

#include "common/constants.hpp"
#include "common/fortran_format.hpp"
#include "common/status_record.hpp"
#include "conversion/converter_error.hpp"
#include "conversion/intermediate_writer.hpp"
#include "conversion/package_reader.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace qorix::conversion {
namespace {

TextReader open_input() {
  TextReader reader(files::kInputCopy);
  if (!reader.is_open())
    throw QorixError(kErrFileMissing, " The file INPUT.qor is not found!", files::kInputCopy);
  return reader;
}

// Counts no analysis can work with are refused before any array is sized from them.
void check_counts(const JobSummary& job) {
  std::string fault;
  if (job.spin_sets != 1 && job.spin_sets != 2)
    fault = "the number of spin sets is " + std::to_string(job.spin_sets) + ", not 1 or 2";
  else if (job.basis_count <= 0)
    fault = "no basis functions were found";
  else if (job.mo_count <= 0)
    fault = "no MOs were found";
  else if (job.mo_count > job.basis_count)
    fault = "there are more MOs (" + std::to_string(job.mo_count) + ") than basis functions (" +
            std::to_string(job.basis_count) + ")";
  if (!fault.empty())
    stop_keep_status(" INPUT.qor cannot be converted: " + fault + ".", files::kInputCopy);
}

void print_summary(const JobSummary& job) {
  TextWriter console = TextWriter::standard_output();
  console.write_free(job.spin_sets == 2 ? " Spin-unrestricted calculation" : " Spin-restricted calculation");
  console.line(fmt::I(job.basis_count, 5) + " (" + fmt::I(job.mo_count, 5) + " canonical) orbitals");
  console.line(fmt::I(job.occupied[0], 5) + " alpha- and " + fmt::I(job.occupied[1], 4) +
               " beta-spin electrons");
}

void run_reader(int package_code, TextReader& input, OrbitalData& data) {
  switch (package_code) {
    case kPkgOwnFormat: READTURBO(input, data); break;
    case kPkgDftb: READDFTB(input, data); break;
    case kPkgGamess: READGAMESS(package_code, input, data); break;
    default: READGAUSSIAN(package_code, input, data); break;
  }
}

void convert(const StatusRead& status, RunSettings& run) {
  JobSummary job;
  {
    TextReader input = open_input();
    job = READMOLINFO(run.package_code, input);
  }
  if (status.file_name) job.titles[3] = status.file_name->substr(0, kTitleLength);
  check_counts(job);

  OrbitalData data;
  try {
    data = OrbitalData(job.spin_sets, job.basis_count, job.mo_count);
  } catch (const std::bad_alloc&) {
    throw QorixError(kErrOutOfMemory, " Not enough memory for the orbital arrays.");
  }

  print_summary(job);
  platform::pause_seconds(3);

  {
    TextReader input = open_input();
    run_reader(run.package_code, input, data);
  }

  write_coefficients("qorix.c", job, run, data);
  for (double& energy : data.energies()) energy *= kHartreeToEv;
  write_energies("qorix.e", job, data);
  write_overlap("qorix.o", data);
  write_symmetry("qorix.g", data);
  if (!write_atom_map(files::kFragmentMap, data)) {
    platform::delete_file(files::kFragmentMap);
    TextWriter::standard_output().line(
        " Some basis functions have no atom: INPUT.ind is not written, so there is no analysis"
        " by atoms.");
  }
  write_angular("qorix.aa", data);
  write_elements("qorix.ab", data);
  write_ao_labels("qorix.ao", data);
}

}  // namespace

int QORIXP11() {
  RunSettings run;
  try {
    const StatusRead status = read_status_record();
    if (status.state == StatusState::kUnreadable) {
      TextWriter::standard_output().line(" The status record jobstat.txt cannot be read.");
      return 0;
    }
    run.fo_flag = status.record.fo_flag;
    run.file_index = status.record.file_index;
    run.package_code = status.record.package_code;
    run.overlap_mode = status.record.fifth;
    if (!converted_by_suite(run.package_code)) return 0;

    convert(status, run);

    write_status_record({0, run.fo_flag, run.file_index, run.package_code, run.overlap_mode});
  } catch (const QorixError& error) {
    if (error.code() == kStopKeepStatus) {
      TextWriter::standard_output().line(error.what());
      return 0;
    }
    // The error record first, so that even a console that cannot be written leaves the outcome.
    ET(error.code(), run.package_code);
    if (error.code() != kErrNoMoSection && error.code() != kErrMoBeforeOverlap &&
        error.code() != kErrOutOfMemory)
      TextWriter::standard_output().line(error.what());
  } catch (const std::bad_alloc&) {
    ET(kErrOutOfMemory, run.package_code);
  } catch (const std::exception& error) {
    ET(kErrFormat, run.package_code);
    TextWriter::standard_output().write_free(error.what());
  }
  return 0;
}

}  // namespace qorix::conversion
