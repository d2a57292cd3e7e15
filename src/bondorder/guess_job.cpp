#include "bondorder/guess_job.hpp"

#include <algorithm>

#include "common/error.hpp"
#include "common/file_words.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace qorix::bondorder {
namespace {

constexpr std::size_t kRecordLength = 128;
constexpr int kValuesPerRecord = 5;

// Records 1 to 3 of INPUT.c: the checkpoint line, the title and the route.
struct JobHead {
  std::string checkpoint, title, route;
};

JobHead read_job_head() {
  TextReader reader("INPUT.c");
  if (!reader.is_open())
    throw QorixError(kErrFileMissing, "\nThe file INPUT.c is not found!", "INPUT.c");
  JobHead head;
  for (std::string* record : {&head.checkpoint, &head.title, &head.route}) {
    std::string_view line;
    if (!reader.next(line))
      throw QorixError(kErrFormat,
                       "\nThe file INPUT.c is short or unreadable (line " +
                           std::to_string(reader.line_number() + 1) + ": end of file).",
                       "INPUT.c", reader.line_number() + 1);
    *record = std::string(fmt::trim_right(fixed_length(line, kRecordLength)));
  }
  return head;
}

}  // namespace

TextWriter open_guess_job(const GuessJobCounts& counts, TextWriter& console) {
  console.flush();
  platform::run_command("Qorix-p1.exe INPUT.qor");
  const JobHead head = read_job_head();
  TextWriter job(kGuessJobFile);
  if (!job.is_open())
    throw QorixError(kErrFileMissing, std::string("\nThe file ") + kGuessJobFile +
                                          " cannot be created.", kGuessJobFile);
  job.line(head.checkpoint);
  job.line("%Mem=2000MB");
  job.line("%NProc=4");
  job.end_line();
  job.line(head.route);
  job.line("GUESS=CARDS");
  job.end_line();
  job.line(head.title + ", reading the initial guess from the cards (Qorix).");
  job.line("This Gaussian input file should be checked and edited to ensure that");
  job.line("it contains all required molecular input data and appropriate");
  job.line("Gaussian keywords.");
  job.end_line();
  job << fmt::I(counts.charge, 4) << fmt::I(counts.alpha_electrons - counts.beta_electrons + 1, 4);
  job.end_line();
  TextReader geometry(kGeometryFile);
  if (geometry.is_open()) {
    std::string_view line;
    while (geometry.next(line)) job.write_free(fmt::trim(fixed_length(line, kRecordLength)));
    geometry.close();
    DELFILE(kGeometryFile);
  } else {
    // An output without an orientation table leaves the tool nothing to write.
    console.write_free("The geometry tool wrote no Qorix-fragments.xyz: the guess job ",
                       kGuessJobFile, " has no geometry records.");
  }
  job.end_line();
  job.line("(5E16.5)");
  return job;
}

void write_guess_orbitals(TextWriter& job, const Matrix& c, int mo_count, int basis_count) {
  job.line("   -1");
  std::string record;
  for (int mo = 1; mo <= mo_count; ++mo) {
    for (int first = 1; first <= basis_count; first += kValuesPerRecord) {
      record.clear();
      const int last = std::min(first + kValuesPerRecord - 1, basis_count);
      for (int bf = first; bf <= last; ++bf) record += fmt::PE(c(mo, bf), 16, 5);
      job.line(record);
    }
  }
}

void close_guess_job(TextWriter& job) {
  job.line("    0");
  job.end_line();
  job.end_line();
  job.close();
}

}  // namespace qorix::bondorder
