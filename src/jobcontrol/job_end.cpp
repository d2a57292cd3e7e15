#include "jobcontrol/job_end.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/constants.hpp"
#include "common/file_words.hpp"
#include "common/fortran_format.hpp"
#include "common/status_record.hpp"
#include "jobcontrol/console_text.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace qorix::jobend {
namespace {

using jobcontrol::box_line;
using jobcontrol::out_line;
namespace box = platform::box;

constexpr int kCodeWrongPackage = 201;
constexpr int kCodeNoFragmentFiles = 204;
constexpr int kHighestFragmentNumber = 9999;

// The number n of a name "<base><n>" (n = 1 to 9999, written without blanks), 0 for the base
// itself, nullopt for any other name. Letter case counts: only the suite's own names qualify.
std::optional<int> number_after(std::string_view name, std::string_view base) {
  if (!name.starts_with(base)) return std::nullopt;
  const std::string_view digits = name.substr(base.size());
  if (digits.empty()) return 0;
  if (digits.size() > 4 || digits.front() == '0') return std::nullopt;
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (number < 1 || number > kHighestFragmentNumber) return std::nullopt;
  return number;
}

std::vector<std::string> working_directory_names() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec))
    names.push_back(entry.path().filename().string());
  return names;
}

// The numbered intermediate files INPUT.c<n>, INPUT.e<n>, INPUT.g<n> and INPUT.o<n> (n = 1 to
// 9999), found in one pass over the directory and deleted in the order n, then c, e, g, o.
void delete_numbered_intermediate_files() {
  static constexpr std::string_view kBases[] = {"INPUT.c", "INPUT.e", "INPUT.g", "INPUT.o"};
  struct Numbered {
    int number;
    std::size_t base;
    std::string name;
  };
  std::vector<Numbered> found;
  for (const std::string& name : working_directory_names()) {
    for (std::size_t b = 0; b < std::size(kBases); ++b) {
      const auto number = number_after(name, kBases[b]);
      if (number && *number > 0) found.push_back({*number, b, name});
    }
  }
  std::sort(found.begin(), found.end(), [](const Numbered& a, const Numbered& b) {
    return a.number != b.number ? a.number < b.number : a.base < b.base;
  });
  for (const Numbered& file : found) platform::delete_file(file.name);
}

// The files that "del INPUT.a*" is meant for: the shell, element and label files INPUT.aa,
// INPUT.ab, INPUT.ac and INPUT.ao, plain or numbered. A user's INPUT.asm is no such file.
void delete_numbered_shell_files() {
  static constexpr std::string_view kBases[] = {"INPUT.aa", "INPUT.ab", "INPUT.ac", "INPUT.ao"};
  for (const std::string& name : working_directory_names()) {
    for (std::string_view base : kBases) {
      if (number_after(name, base)) platform::delete_file(name);
    }
  }
}

void report_error(int code, const std::optional<std::string>& failure) {
  out_line();
  out_line(box_line(1, box::kTopLeft, platform::repeat(box::kH, 21), box::kTopRight));
  out_line(box_line(1, box::kV, "  Error Termination  ", box::kV));
  out_line(box_line(1, box::kBottomLeft, platform::repeat(box::kH, 21), box::kBottomRight));
  out_line();
  out_line(" Error Code:" + fmt::I(code, 5));
  out_line();
  if (code == kCodeWrongPackage) {
    out_line(" This output file does not appear to be from the selected");
    out_line(" QM package. Please check the output file.");
  } else if (code == kCodeNoFragmentFiles) {
    out_line(" No fragment output files have been processed by Qorix.exe");
    out_line(" Make sure that your fragment output files are named as follows:");
    out_line(" fragm1.log, fragm2.log, fragm3.log, etc.");
  } else if (code == kErrProgramFailed) {
    // The driver names the program in record 2; a program that started another names it on the
    // console.
    out_line(" " + failure.value_or("A program of the job did not end by itself."));
  }
  out_line();
  out_line(box_line(1, "", platform::repeat(box::kH, 60), ""));
  out_line(" Please refer to the Qorix manual for error code descriptions");
  out_line(" and inspect your output file carefully.");
  out_line();
  out_line("  Press ENTER to exit the program...");
  platform::wait_for_enter();
}

void report_normal_end() {
  static constexpr const char* kDisclaimer[] = {
      "",
      "  The results of this analysis are provided as they are,",
      "  without any warranty that they are correct or fit for",
      "  a particular purpose. The authors accept no liability",
      "  for any use made of these results or for any of its",
      "  consequences.",
      "",
  };
  out_line(box_line(1, box::kTopLeft, platform::repeat(box::kH, 57), box::kTopRight));
  for (const char* text : kDisclaimer)
    out_line(box_line(1, box::kV, fmt::left_justify(text, 57), box::kV));
  out_line(box_line(1, box::kBottomLeft, platform::repeat(box::kH, 57), box::kBottomRight));
  out_line(box_line(19, box::kTopLeft, platform::repeat(box::kH, 22), box::kTopRight));
  out_line(box_line(19, box::kV, "  Normal Termination  ", box::kV));
  out_line(box_line(19, box::kBottomLeft, platform::repeat(box::kH, 22), box::kBottomRight));
}

}  // namespace

void delete_result_files() {
  // The wildcard deletions and their trigger files count letter case: the suite writes these
  // names exactly so. What "del Qorix-*.txt" and "del Qorix-MO-FO-*.dat" are meant for is the
  // files the programs write under such names; a user's Qorix-notes.txt is not one of them.
  for (const char* name : {"Qorix-MO-FO-alpha.txt", "Qorix-MO-FO-beta.txt", "Qorix.alpha",
                           "Qorix.beta"})
    DELFILE(name);
  if (platform::exists_as_named("Qorix-MO-FO-alpha.dat"))
    platform::delete_named(platform::is_diagram_data_file);
  for (const char* name : {"Qorix-guess-cards.gjf", "Qorix-fragment-wave.gjf",
                           "Qorix-fragment-wave.dat", "Qorix.txt", "Qorix-MPA-orb.html"})
    DELFILE(name);
  if (platform::exists_as_named("Qorix-FO.txt")) platform::delete_named(platform::is_suite_text_file);
  DELFILE("Qorix-FO.txt");
  for (const char* trigger : {"Qorix-atom.txt", "Qorix-MPA-orb.txt", "Qorix-MPA.txt",
                              "Qorix-MPA-atom.txt", "Qorix-SCPA-atom.txt"}) {
    if (platform::exists_as_named(trigger)) platform::delete_named(platform::is_suite_text_file);
  }
  DELFILE("Qorix-cube.bat");
  DELFILE("Qorix-cube-win.bat");
}

void delete_intermediate_files() {
  // Under the names the suite writes them: the converter's files begin with "qorix.", the
  // driver's and the fixed ones with "INPUT.".
  for (const char* name :
       {"qorix.ao", "INPUT.ao", "qorix.ind", "INPUT.ind", "INPUT.s03", "INPUT.qor", "qorix.c",
        "INPUT.c", "qorix.e", "INPUT.e", "qorix.g", "INPUT.g", "qorix.o", "INPUT.o", "qorix.s",
        "INPUT.s", "qorix.aa", "INPUT.aa", "qorix.ab", "INPUT.ab", "qorix.ac", "INPUT.ac"})
    DELFILE(name);
  DELFILE(files::kInputCopyOrigin);
  // What a stopped converter or analysis program left half written, whether or not any report
  // of the job exists.
  platform::delete_named(platform::is_temporary_file);
  delete_numbered_intermediate_files();
  if (platform::exists_as_named("INPUT.aa1")) delete_numbered_shell_files();
  DELFILE(files::kStatus);
}

void delete_temporary_files() {
  platform::delete_named(platform::is_temporary_file);
  DELFILE(files::kInputCopyOrigin);
}

void delete_stopped_job_files() {
  delete_result_files();
  // Whatever the trigger rule above leaves when a stopped program had not yet begun its trigger
  // report; the results a job-end run keeps for the next job to replace; the geometry the
  // programs that start the geometry tool delete after use.
  platform::delete_named(platform::is_suite_text_file);
  platform::delete_named(platform::is_diagram_data_file);
  platform::delete_named([](std::string_view name) {
    static constexpr std::string_view kOtherResults[] = {
        "Qorix-SCPA*.html", "Qorix-MPA*.html", "Qorix-MMPA*.html", "Qorix-FO-energies-?.dat",
        "Qorix-MO-energies-?.dat", "Qorix-fragments.xyz"};
    for (std::string_view pattern : kOtherResults)
      if (platform::wildcard_match(pattern, name)) return true;
    return false;
  });
  delete_intermediate_files();
}

JobVerdict judge_job(const StatusRead& read) {
  JobVerdict verdict;
  StatusRecord record;
  if (read.state == StatusState::kOk) {
    record = read.record;
  } else if (read.state == StatusState::kUnreadable) {
    // Only a clean record lets a job count as a success.
    record = read.record;
    if (record.status <= 0) record.status = 1;
  }
  verdict.package_code = record.package_code;
  verdict.code = record.status;
  verdict.error = record.status > 0;
  // No fragment output file processed in FO mode, unless the record names another error.
  if (record.fo_flag == 1 && record.file_index <= 0 && !verdict.error) {
    verdict.error = true;
    verdict.code = kCodeNoFragmentFiles;
  }
  return verdict;
}

void QORIXP9() {
  const StatusRead read = read_status_record();
  if (read.state == StatusState::kUnreadable) {
    out_line();
    out_line(" The status record (jobstat.txt) cannot be read.");
  }
  const JobVerdict verdict = judge_job(read);
  if (verdict.package_code == kPkgNone || verdict.error) delete_result_files();
  delete_intermediate_files();
  report_job(verdict, read);
}

void report_job(const JobVerdict& verdict, const StatusRead& read) {
  if (verdict.error) {
    report_error(verdict.code, read.state == StatusState::kOk ? read.file_name : std::nullopt);
  } else if (verdict.normal_termination()) {
    report_normal_end();
  }
}

void ET(const QorixError& error) {
  out_line();
  out_line(std::string(" Qorix-p9 stopped: ") + error.what());
}

}  // namespace qorix::jobend
