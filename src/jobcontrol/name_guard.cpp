#include "jobcontrol/name_guard.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.hpp"

namespace qorix::jobcontrol {
namespace {

// Everything the converter, the driver and the job-end tool write, move or delete by name or
// pattern; the analysis reports are reached by the job-end tool's wildcard commands.
constexpr std::string_view kSuitePatterns[] = {
    "INPUT.*",
    "qorix.*",
    "jobstat.txt",
    "qorixpar.txt",  // replaced by the defaults when its first line is not a settings header
    "Qorix-*.txt",
    "Qorix-MO-FO-*.dat",
    "Qorix-guess-cards.gjf",
    "Qorix-fragment-wave.gjf",
    "Qorix-fragment-wave.dat",
    "Qorix-MPA-orb.html",
    "Qorix-cube.bat",
    "Qorix-cube-win.bat",
};

bool in_working_directory(const std::filesystem::path& path) {
  if (!path.has_parent_path()) return true;
  std::error_code ec;
  return std::filesystem::equivalent(path.parent_path(), std::filesystem::current_path(), ec);
}

}  // namespace

bool is_suite_file_name(std::string_view name) {
  const std::filesystem::path path{std::string(name)};
  if (!in_working_directory(path)) return false;
  const std::string file = path.filename().string();
  for (std::string_view pattern : kSuitePatterns) {
    if (platform::wildcard_match(pattern, file)) return true;
  }
  return false;
}

}  // namespace qorix::jobcontrol
