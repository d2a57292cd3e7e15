#include "platform/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace qorix::platform {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool path_exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// An entry of exactly this name that is not a folder: what the suite may delete or move.
bool is_plain_entry(std::string_view name) {
  struct stat info;
  return !name.empty() && ::lstat(std::string(name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

struct SplitName {
  std::string folder;  // empty: the working directory
  std::string file;
};

SplitName split(std::string_view name) {
  const auto slash = name.rfind('/');
  if (slash == std::string_view::npos) return {{}, std::string(name)};
  return {std::string(name.substr(0, slash + 1)), std::string(name.substr(slash + 1))};
}

// Entries of a folder, sorted so that a choice among several matches is always the same.
std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
  if (ec) return names;
  for (const auto& entry : it) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An entry of the folder that differs from the name only in letter case; the suite's own names
// are matched only exactly.
std::optional<std::string> case_insensitive_match(const SplitName& parts) {
  if (parts.file.empty() || is_suite_name(parts.file)) return std::nullopt;
  for (const auto& entry : folder_entries(parts.folder))
    if (same_ignoring_case(entry, parts.file) && !is_suite_name(entry)) return parts.folder + entry;
  return std::nullopt;
}

// Everything the converter, the driver, the analysis programs and the job-end tool write, move
// or delete by name or pattern; the analysis reports are reached by the job-end tool's wildcard
// commands.
constexpr std::string_view kSuitePatterns[] = {
    "INPUT.*",
    "qorix.*",
    "jobstat.txt",
    "Qorix-*.txt",
    "Qorix.alpha",
    "Qorix.beta",
    "Qorix.txt",
    "Qorix-fragments.xyz",  // replaced by the geometry tool, deleted by the programs that start it
    "Qorix-MO-FO-*.dat",
    "Qorix-guess-cards.gjf",
    "Qorix-fragment-wave.gjf",
    "Qorix-fragment-wave.dat",
    "Qorix-MPA-orb.html",
    "Qorix-cube.bat",
    "Qorix-cube-win.bat",
};

}  // namespace

bool is_suite_name(std::string_view file) {
  for (std::string_view pattern : kSuitePatterns)
    if (wildcard_match(pattern, file)) return true;
  return false;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::string> resolve_existing(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string exact(name);
  if (path_exists(exact)) return exact;
  return case_insensitive_match(split(name));
}

bool file_exists(std::string_view name) { return resolve_existing(name).has_value(); }

bool exists_as_named(std::string_view name) {
  return !name.empty() && path_exists(std::string(name));
}

bool is_folder(std::string_view name) {
  const auto path = resolve_existing(name);
  struct stat info;
  return path && ::stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool same_file(std::string_view a, std::string_view b) {
  struct stat first, second;
  if (a.empty() || b.empty()) return false;
  if (::stat(std::string(a).c_str(), &first) != 0) return false;
  if (::stat(std::string(b).c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string path_for_create(std::string_view name) { return std::string(name); }

bool delete_file(std::string_view name) {
  if (!is_plain_entry(name)) return false;
  return ::unlink(std::string(name).c_str()) == 0;
}

int delete_matching(std::string_view pattern) {
  const SplitName parts = split(pattern);
  int removed = 0;
  for (const auto& entry : folder_entries(parts.folder)) {
    if (!wildcard_match(parts.file, entry)) continue;
    const std::string path = parts.folder + entry;
    if (is_plain_entry(path) && ::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

bool move_file(std::string_view from, std::string_view to) {
  if (!is_plain_entry(from)) return false;
  return std::rename(std::string(from).c_str(), std::string(to).c_str()) == 0;
}

bool copy_file(std::string_view from, std::string_view to) {
  auto source = resolve_existing(from);
  if (!source) return false;
  std::FILE* in = std::fopen(source->c_str(), "rb");
  if (!in) return false;
  const std::string target(to);
  if (same_file(target, *source)) {
    std::fclose(in);
    return true;
  }
  std::FILE* out = std::fopen(target.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
    if (got > 0 && std::fwrite(buffer.data(), 1, got, out) != got) {
      ok = false;
      break;
    }
    if (got < buffer.size()) {
      ok = !std::ferror(in);
      break;
    }
  }
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

}  // namespace qorix::platform
