#include "conversion/converter.hpp"

#include <cstdint>
#include <filesystem>
#include <new>
#include <string>

#include "common/constants.hpp"
#include "common/fortran_format.hpp"
#include "common/status_record.hpp"
#include "conversion/converter_error.hpp"
#include "conversion/input_origin.hpp"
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

// Counts no analysis can work with are refused before any array is sized from them. The header
// is the user's file's, so the message names that file.
void check_counts(const JobSummary& job, const InputOrigin& origin) {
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
  // Each spin's electrons fill at most the MOs of the set, and a set without any electron has
  // no density to analyse: both mean a header line that was lost or mangled.
  else if (job.occupied[0] < 0 || job.occupied[1] < 0 || job.occupied[0] > job.mo_count ||
           job.occupied[1] > job.mo_count || job.occupied[0] + job.occupied[1] < 1)
    fault = "the header gives " + std::to_string(job.occupied[0]) + " alpha- and " +
            std::to_string(job.occupied[1]) + " beta-spin electrons for " +
            std::to_string(job.mo_count) + " MOs per spin";
  if (!fault.empty())
    stop_keep_status(" " + origin.file_name() + " cannot be converted: " + fault + ".", files::kInputCopy);
}

std::uintmax_t size_of(const std::string& name) {
  const auto path = platform::resolve_existing(name);
  std::error_code failed;
  const std::uintmax_t size = path ? std::filesystem::file_size(*path, failed) : 0;
  return failed ? 0 : size;
}

// Counts from a header are checked against the size of the file that must print what they
// count, before any array is sized from them: a mangled count of 20,000 basis functions in a
// log of 400 KB fails here instead of claiming gigabytes. The bound is the fewest bytes the
// printout can take: every coefficient, and every overlap element a package prints, fills a
// field of its own.
void check_file_holds(const JobSummary& job, int package_code) {
  const auto nbf = static_cast<std::uintmax_t>(job.basis_count);
  const std::uintmax_t coefficients = nbf * static_cast<std::uintmax_t>(job.mo_count) *
                                      static_cast<std::uintmax_t>(job.spin_sets);
  const std::uintmax_t triangle = nbf * (nbf + 1) / 2;
  std::string file = files::kInputCopy;
  std::uintmax_t least = 0;
  switch (package_code) {
    case kPkgGaussian: least = 10 * coefficients + 14 * triangle; break;
    case kPkgGaussianZindo: least = 10 * coefficients; break;
    case kPkgGamess: least = 11 * coefficients + 11 * triangle; break;
    case kPkgOwnFormat: least = 27 * coefficients; break;  // one line per coefficient
    case kPkgDftb:
      // The square overlap: NBF rows of NBF fields of 24 columns, the last one at least begun.
      file = kDftbOverlapFile;
      if (!platform::file_exists(file)) dftb_file_missing(file);
      least = nbf * (24 * (nbf - 1) + 1);
      break;
    default: break;
  }
  const std::uintmax_t size = size_of(file);
  if (size < least)
    stop_keep_status(" " + file + " cannot hold what the header gives: " + std::to_string(job.basis_count) +
                         " basis functions and " + std::to_string(job.mo_count) +
                         " MOs need at least " + std::to_string(least) + " bytes, the file has " +
                         std::to_string(size) + ".",
                     file);
}

void print_summary(const JobSummary& job) {
  TextWriter console = TextWriter::standard_output();
  console.write_free(job.spin_sets == 2 ? " Spin-unrestricted calculation" : " Spin-restricted calculation");
  console.line(fmt::I(job.basis_count, 5) + " (" + fmt::I(job.mo_count, 5) + " canonical) orbitals");
  console.line(fmt::I(job.occupied[0], 5) + " alpha- and " + fmt::I(job.occupied[1], 4) +
               " beta-spin electrons");
}

// Readers that hold the whole matrices in memory: the own format and DFTB+ (code 14), the
// converted packages that do not stream.
void run_reader(int package_code, TextReader& input, OrbitalData& data) {
  if (package_code == kPkgOwnFormat) READTURBO(input, data);
  else READDFTB(input, data);
}

bool streams_matrices(int package_code) {
  return package_code == kPkgGaussian || package_code == kPkgGaussianZindo || package_code == kPkgGamess;
}

// Energies printed as asterisks carry the reader's stand-in into every report and sum built on
// them: the user is told of each, with the value put in its place.
void report_unprinted_energies(const OrbitalData& data) {
  TextWriter console = TextWriter::standard_output();
  for (int spin = 1; spin <= data.spin_sets(); ++spin)
    for (int mo = 1; mo <= data.mo_count(); ++mo)
      if (data.energy_unprinted(mo, spin))
        console.line(" The energy of " + data.mo_name(mo, spin) + " is printed as asterisks; " +
                     std::string(fmt::trim(fmt::F(data.energy(mo, spin), 16, 1))) +
                     " hartree is put in its place.");
}

void write_energies_in_ev(const JobSummary& job, OrbitalData& data) {
  report_unprinted_energies(data);
  for (double& energy : data.energies()) energy *= kHartreeToEv;
  write_energies("qorix.e", job, data);
}

void convert(const StatusRead& status, RunSettings& run, const InputOrigin& origin) {
  JobSummary job;
  {
    TextReader input = open_input();
    job = READMOLINFO(run.package_code, input);
  }
  if (status.file_name) job.titles[3] = status.file_name->substr(0, kTitleLength);
  check_counts(job, origin);
  check_file_holds(job, run.package_code);

  const bool streamed = streams_matrices(run.package_code);
  OrbitalData data;
  try {
    data = OrbitalData(job.spin_sets, job.basis_count, job.mo_count,
                       streamed ? Matrices::kStreamed : Matrices::kHeld);
  } catch (const std::bad_alloc&) {
    throw QorixError(kErrOutOfMemory, " Not enough memory for the orbital arrays.");
  }

  print_summary(job);
  platform::pause_seconds(3);

  if (streamed) {
    RecordStream coefficients("qorix.c", kCoefficientRecord, coefficient_header(job, run, data));
    RecordStream overlap("qorix.o", kOverlapRecord);
    {
      TextReader input = open_input();
      if (run.package_code == kPkgGamess) READGAMESS(run.package_code, input, data, {coefficients, overlap});
      else READGAUSSIAN(run.package_code, input, data, {coefficients, overlap});
    }
    // A log without an overlap printout (ZINDO) gives an overlap of zeros.
    if (!overlap.started()) {
      const auto nbf = static_cast<std::size_t>(data.basis_count());
      overlap.restart();
      overlap.add_zeros(nbf * (nbf - 1) / 2);
    }
    coefficients.commit();
    write_energies_in_ev(job, data);
    overlap.commit();
  } else {
    {
      TextReader input = open_input();
      run_reader(run.package_code, input, data);
    }
    write_coefficients("qorix.c", job, run, data);
    write_energies_in_ev(job, data);
    write_overlap("qorix.o", data);
  }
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
  InputOrigin origin;
  try {
    origin = InputOrigin::take();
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

    convert(status, run, origin);
    raise_unreported_write_failure();

    write_status_record({0, run.fo_flag, run.file_index, run.package_code, run.overlap_mode});
  } catch (const QorixError& error) {
    if (error.code() == kStopKeepStatus) {
      TextWriter::standard_output().line(origin.message(error));
      return 0;
    }
    // The error record first, so that even a console that cannot be written leaves the outcome.
    ET(error.code(), run.package_code);
    if (error.code() != kErrNoMoSection && error.code() != kErrMoBeforeOverlap &&
        error.code() != kErrOutOfMemory)
      TextWriter::standard_output().line(origin.message(error));
  } catch (const std::bad_alloc&) {
    ET(kErrOutOfMemory, run.package_code);
  } catch (const std::exception& error) {
    ET(kErrFormat, run.package_code);
    TextWriter::standard_output().write_free(error.what());
  }
  return 0;
}

}  // namespace qorix::conversion
