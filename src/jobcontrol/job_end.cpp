#include "jobcontrol/job_end.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <string>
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

// The numbered intermediate files INPUT.c<n>, INPUT.e<n>, INPUT.g<n> and INPUT.o<n> (n = 1 to
// 9999, written without blanks), found in one pass over the directory and deleted in the order
// n, then c, e, g, o.
void delete_numbered_intermediate_files() {
  static constexpr std::string_view kExtensions = "cego";
  struct Numbered {
    int number;
    std::size_t extension;
    std::string name;
  };
  std::vector<Numbered> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 8 || !platform::same_ignoring_case(std::string_view(name).substr(0, 6), "input.")) continue;
    const auto extension = kExtensions.find(
        static_cast<char>(std::tolower(static_cast<unsigned char>(name[6]))));
    if (extension == std::string_view::npos) continue;
    const std::string_view digits = std::string_view(name).substr(7);
    if (digits.empty() || digits.size() > 4 || digits.front() == '0') continue;
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) continue;
    if (number < 1 || number > kHighestFragmentNumber) continue;
    found.push_back({number, extension, name});
  }
  std::sort(found.begin(), found.end(), [](const Numbered& a, const Numbered& b) {
    return a.number != b.number ? a.number < b.number : a.extension < b.extension;
  });
  for (const Numbered& file : found) platform::delete_file(file.name);
}

void report_error(int code) {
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
  for (const char* name : {"Qorix-MO-FO-alpha.txt", "Qorix-MO-FO-beta.txt", "Qorix.alpha",
                           "Qorix.beta"})
    DELFILE(name);
  if (platform::file_exists("Qorix-MO-FO-alpha.dat")) platform::delete_matching("Qorix-MO-FO-*.dat");
  for (const char* name : {"Qorix-guess-cards.gjf", "Qorix-fragment-wave.gjf",
                           "Qorix-fragment-wave.dat", "Qorix.txt", "Qorix-MPA-orb.html"})
    DELFILE(name);
  if (platform::file_exists("Qorix-FO.txt")) platform::delete_matching("Qorix-*.txt");
  DELFILE("Qorix-FO.txt");
  for (const char* trigger : {"Qorix-atom.txt", "Qorix-MPA-orb.txt", "Qorix-MPA.txt",
                              "Qorix-MPA-atom.txt", "Qorix-SCPA-atom.txt"}) {
    if (platform::file_exists(trigger)) platform::delete_matching("Qorix-*.txt");
  }
  DELFILE("Qorix-cube.bat");
  DELFILE("Qorix-cube-win.bat");
}

void delete_intermediate_files() {
  for (const char* name :
       {"QORIX.AO", "INPUT.AO", "QORIX.IND", "INPUT.IND", "INPUT.s03", "INPUT.qor", "QORIX.c",
        "INPUT.c", "QORIX.e", "INPUT.e", "QORIX.g", "INPUT.g", "QORIX.o", "INPUT.o", "QORIX.s",
        "INPUT.s", "QORIX.aa", "INPUT.aa", "QORIX.ab", "INPUT.ab", "QORIX.ac", "INPUT.ac"})
    DELFILE(name);
  delete_numbered_intermediate_files();
  if (platform::file_exists("INPUT.aa1")) platform::delete_matching("INPUT.a*");
  DELFILE(files::kStatus);
}

void QORIXP9() {
  StatusRecord record;
  bool error = false;
  const StatusRead read = read_status_record();
  if (read.state == StatusState::kOk) {
    record = read.record;
  } else if (read.state == StatusState::kUnreadable) {
    // Only a clean record lets a job count as a success.
    out_line();
    out_line(" The status record (jobstat.txt) cannot be read.");
    record = read.record;
    if (record.status <= 0) record.status = 1;
  }
  if (record.status > 0) error = true;
  // No fragment output file processed in FO mode, unless the record names another error.
  if (record.fo_flag == 1 && record.file_index <= 0 && !error) {
    error = true;
    record.status = kCodeNoFragmentFiles;
  }
  if (record.package_code == kPkgNone || error) delete_result_files();
  delete_intermediate_files();

  if (error) {
    report_error(record.status);
  } else if (record.package_code > 0) {
    report_normal_end();
  }
}

void ET(const QorixError& error) {
  out_line();
  out_line(std::string(" Qorix-p9 stopped: ") + error.what());
}

}  // namespace qorix::jobend
