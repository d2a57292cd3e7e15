#include "jobcontrol/conversion.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/file_words.hpp"
#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"
#include "platform/job.hpp"

namespace qorix::jobcontrol {
namespace {

constexpr std::string_view kScratchWarning =
    "WARNING OPEN_M2IO_FILES(): Unable to open input file";

}  // namespace

// The converter's messages name the package output file and its own lines: INPUT.qor is removed
// at the end of the job, and its lines are not the file's where lines were dropped. A name may
// hold blanks and the note is the driver's alone, so it is a file of its own: the count of the
// dropped lines, their numbers in the package output file (ascending), one to a record, and the
// name in the records after them.
void note_copy_origin(const InputCopy& copy, int package_code) {
  if (!converted_by_suite(package_code)) {
    DELFILE(files::kInputCopyOrigin);
    return;
  }
  TextWriter note(files::kInputCopyOrigin);
  note.write_free(static_cast<long long>(copy.dropped_lines.size()));
  for (long line : copy.dropped_lines) note.write_free(line);
  note.line(copy.package_file);
  note.close();
}

InputCopy copy_to_input_copy(const std::string& package_file) {
  TextReader reader(package_file, TextReader::Source::kFileOrPipe);
  if (!reader.is_open())
    throw QorixError(kErrFileMissing, "The file " + package_file + " cannot be read.", package_file);
  TextWriter writer(files::kInputCopy);
  std::string_view line;
  std::vector<long> dropped;
  // Each line is ended when the next is written: a file cut short ends in a line without its line
  // end, and the copy keeps it so, for the converter to see that its last number may be cut.
  long written = 0;
  while (reader.next(line)) {
    // A log of hundreds of MB takes a while: a stop need not wait for its end.
    platform::act_on_stop();
    line = line.substr(0, kDriverLineField);
    if (line.find(kScratchWarning) != std::string_view::npos) {
      dropped.push_back(reader.line_number());
      continue;
    }
    if (written > 0) writer.end_line();
    const auto last = line.find_last_not_of(' ');
    writer.put(last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1));
    written = reader.line_number();
  }
  if (written > 0 && !(reader.line_unended() && written == reader.line_number())) writer.end_line();
  writer.close();
  return {package_file, std::move(dropped)};
}

void move_converter_files(int file_index) {
  static constexpr const char* kExtensions[] = {"ao", "c", "e", "g", "o", "aa", "ab"};
  for (const char* extension : kExtensions) {
    const std::string source = std::string("qorix.") + extension;
    if (!platform::file_exists(source)) continue;
    platform::move_file(source, FILENAMESUB(std::string("INPUT.") + extension, file_index));
  }
}

const char* converter_for(int package_code) {
  return converted_by_suite(package_code) ? "Qorix-p11.exe" : "Qorix-P8.exe";
}

}  // namespace qorix::jobcontrol
