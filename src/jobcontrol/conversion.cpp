#include "jobcontrol/conversion.hpp"

#include <string_view>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/file_words.hpp"
#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"

namespace qorix::jobcontrol {
namespace {

constexpr std::string_view kScratchWarning =
    "WARNING OPEN_M2IO_FILES(): Unable to open input file";

}  // namespace

void copy_to_input_copy(const std::string& package_file) {
  TextReader reader(package_file, TextReader::Source::kFileOrPipe);
  if (!reader.is_open())
    throw QorixError(kErrFileMissing, "The file " + package_file + " cannot be read.", package_file);
  TextWriter writer(files::kInputCopy);
  std::string_view line;
  while (reader.next(line)) {
    line = line.substr(0, kDriverLineField);
    if (line.find(kScratchWarning) != std::string_view::npos) continue;
    const auto last = line.find_last_not_of(' ');
    writer.line(last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1));
  }
  writer.close();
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
