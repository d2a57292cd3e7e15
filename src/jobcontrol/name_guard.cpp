#include "jobcontrol/name_guard.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.hpp"

namespace qorix::jobcontrol {
namespace {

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
  // The settings file is the user's to edit, but the driver replaces it when it is outdated.
  return platform::is_suite_name(file) || file == "qorixpar.txt";
}

}  // namespace qorix::jobcontrol
