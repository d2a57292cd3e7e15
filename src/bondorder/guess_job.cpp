#include "bondorder/guess_job.hpp"

#include <algorithm>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/file_words.hpp"
#include "common/status_record.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"

namespace qorix::bondorder {
namespace {

constexpr std::size_t kRecordLength = 128;
constexpr std::size_t kValuesPerRecord = 5;

std::string record_text(const std::string& record) {
  return std::string(fmt::trim_right(fixed_length(record, kRecordLength)));
}

// The geometry records the tool left, each without its surrounding blanks behind one blank.
void copy_geometry(TextWriter& job, TextWriter& console) {
  TextReader geometry(kGeometryFile);
  std::string_view line;
  if (!geometry.is_open() || !geometry.next(line)) {
    // An output without an orientation table leaves the tool nothing to write, and a table
    // without rows an empty file: either way the job has no geometry, and the user is told.
    geometry.close();
    DELFILE(kGeometryFile);
    console.write_free("The geometry tool wrote no ", kGeometryFile, ": the guess job ",
                       kGuessJobFile, " has no geometry records.");
    return;
  }
  do {
    job.write_free(fmt::trim(fixed_length(line, kRecordLength)));
  } while (geometry.next(line));
  geometry.close();
  DELFILE(kGeometryFile);
}

// The geometry tool as a step of the run. A tool that could not be started, was ended by a signal
// or exited non-zero stops the run: what it left of the geometry is cut short, and a job file of
// an earlier run would pass for this run's, so neither stays behind.
void run_geometry_tool() {
  const StepEnd step = run_step("Qorix-p1.exe INPUT.qor");
  if (!step.failed) return;
  DELFILE(kGeometryFile);
  DELFILE(kGuessJobFile);
  throw StepFailure(step);
}

}  // namespace

void write_guess_job(const Header& header, const std::array<Matrix, 2>& coefficients,
                     TextWriter& console) {
  console.flush();
  // The geometry comes from the package output; a folder in its place is no output to take it
  // from.
  const platform::FileState output = platform::file_state(files::kInputCopy);
  if (output == platform::FileState::kNotReadable)
    throw QorixError(kErrFileMissing, std::string("\nThe file ") + files::kInputCopy + " cannot be read.",
                     files::kInputCopy);
  // A geometry file of an earlier run would pass for this run's when the tool writes none.
  DELFILE(kGeometryFile);
  // Without the output the tool would only ask on the console for another name and, given none,
  // fail: the job is written without geometry, as for an output without an orientation table.
  if (output == platform::FileState::kReadable) run_geometry_tool();
  TextWriter job(kGuessJobFile);
  job.line(record_text(header.titles[0]));
  job.line("%Mem=2000MB");
  job.line("%NProc=4");
  job.end_line();
  job.line(record_text(header.titles[2]));
  job.line("GUESS=CARDS");
  job.end_line();
  job.line(record_text(header.titles[1]) + ", reading the initial guess from the cards (Qorix).");
  job.line("This Gaussian input file should be checked and edited to ensure that");
  job.line("it contains all required molecular input data and appropriate");
  job.line("Gaussian keywords.");
  job.end_line();
  job << fmt::I(header.charge, 4) << fmt::I(header.nel[0] - header.nel[1] + 1, 4);
  job.end_line();
  copy_geometry(job, console);
  job.end_line();
  job.line("(5E16.5)");
  for (int s = 1; s <= header.density_spins(); ++s)
    write_guess_orbitals(job, coefficients[s <= header.spin_sets ? s - 1 : 0]);
  job.line("    0");
  job.end_line();
  job.end_line();
  job.close();
}

void write_guess_orbitals(TextWriter& job, const Matrix& c) {
  job.line("   -1");
  const std::size_t nbf = c.rows();
  std::string record;
  for (std::size_t mo = 1; mo <= c.cols(); ++mo) {
    const double* column = c.column(mo);
    for (std::size_t first = 0; first < nbf; first += kValuesPerRecord) {
      record.clear();
      for (std::size_t bf = first; bf < std::min(first + kValuesPerRecord, nbf); ++bf)
        record += fmt::PE(column[bf], 16, 5);
      job.line(record);
    }
  }
}

}  // namespace qorix::bondorder
