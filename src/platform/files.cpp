#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <vector>

#include "platform/file_creation.hpp"
#include "platform/job.hpp"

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

// What a reader may take from a name: the files the programs write and the user hands them. A
// FIFO or a device under such a name would block the reader or never end.
bool readable_kind(const struct stat& info, bool pipe_allowed) {
  return S_ISREG(info.st_mode) || (pipe_allowed && S_ISFIFO(info.st_mode));
}

// A pipe is read without waiting (it stays non-blocking) and waited on only while its writer has
// nothing more yet, so that a stop of the job ends the read at once however long the writer keeps
// it open; the stop reads as a failed read. A pipe without a writer reads as ended.
extern "C" ssize_t read_pipe(void* cookie, char* buffer, std::size_t size) {
  const int descriptor = *static_cast<int*>(cookie);
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, size);
    if (got >= 0 || (errno != EINTR && errno != EAGAIN)) return got;
    if (!wait_for_input(descriptor)) {
      errno = EINTR;
      return -1;
    }
  }
}

extern "C" int close_pipe(void* cookie) {
  int* descriptor = static_cast<int*>(cookie);
  const int closed = ::close(*descriptor);
  delete descriptor;
  return closed;
}

std::FILE* open_pipe_stream(int descriptor) {
  int* cookie = new (std::nothrow) int(descriptor);
  if (cookie == nullptr) return nullptr;
  std::FILE* stream = ::fopencookie(cookie, "rb", {read_pipe, nullptr, nullptr, close_pipe});
  if (stream == nullptr) delete cookie;
  return stream;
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
// or delete by a fixed name or pattern; the analysis programs' text reports and diagram data files
// follow below.
constexpr std::string_view kSuitePatterns[] = {
    "INPUT.*",
    "qorix.*",
    "jobstat.txt",
    "Qorix.alpha",
    "Qorix.beta",
    "Qorix.txt",
    "Qorix-fragments.xyz",  // replaced by the geometry tool, deleted by the programs that start it
    "Qorix-guess-cards.gjf",
    "Qorix-fragment-wave.gjf",
    "Qorix-fragment-wave.dat",
    "Qorix-MPA-orb.html",
    "Qorix-cube.bat",
    "Qorix-cube-win.bat",
};

// Scratch and temporary files, wildcards * and ? counting: the converter writes its two large
// intermediate files under their names followed by ".new" and renames them when they are whole.
// Only those two names: a user's "qorix.notes.new" is not the converter's and stays.
constexpr std::string_view kTemporaryPatterns[] = {
    "qorix.c.new", "qorix.o.new", "Qorix-temp5.txt", "Qorix-CDA-temp1.txt",
    "Qorix-CDA-temp2.txt", "Qorix-CDA-temp3.txt"};

// Name patterns with two place holders besides plain text: "<n>" a number of fragments written
// without blanks (digits, the first not 0), "<label>" an orbital symmetry label of at most five
// characters.
constexpr std::string_view kNumber = "<n>";
constexpr std::string_view kLabel = "<label>";
constexpr std::size_t kLabelLength = 5;

bool name_match(std::string_view pattern, std::string_view name) {
  if (pattern.starts_with(kNumber)) {
    const std::string_view rest = pattern.substr(kNumber.size());
    if (name.empty() || name.front() < '1' || name.front() > '9') return false;
    for (std::size_t digits = 1; digits <= name.size(); ++digits) {
      if (digits > 1 && (name[digits - 1] < '0' || name[digits - 1] > '9')) break;
      if (name_match(rest, name.substr(digits))) return true;
    }
    return false;
  }
  if (pattern.starts_with(kLabel)) {
    const std::string_view rest = pattern.substr(kLabel.size());
    for (std::size_t length = 0; length <= std::min(kLabelLength, name.size()); ++length)
      if (name_match(rest, name.substr(length))) return true;
    return false;
  }
  const std::size_t text = std::min(pattern.find('<'), pattern.size());
  if (text == 0) return pattern == name;
  return name.starts_with(pattern.substr(0, text)) &&
         name_match(pattern.substr(text), name.substr(text));
}

// The "Qorix-*.txt" files the programs write: the reports, data and attribute files of the
// analysis programs, their scratch files and the converter's matrix print.
const std::vector<std::string>& text_file_patterns() {
  static const std::vector<std::string> patterns = [] {
    std::vector<std::string> list = {
        // Qorix-L: report, attribute and pseudobond files per fragment definition (Qorix-S
        // appends to the attribute file)
        "Qorix-atom.txt", "Qorix-atom-chimera.txt", "Qorix-atom-chimera2.txt",
        "Qorix-fr<n>.txt", "Qorix-fr<n>-chimera.txt", "Qorix-fr<n>-chimera2.txt",
        // Qorix-FO: report and MO-FO reports
        "Qorix-FO.txt", "Qorix-MO-FO-alpha.txt", "Qorix-MO-FO-beta.txt",
        // the converter's matrix print
        "Qorix-prep.txt"};
    // the scratch files of Qorix-S and Qorix-FO
    for (std::string_view name : kTemporaryPatterns)
      if (name.starts_with("Qorix-")) list.emplace_back(name);
    // Qorix-S: its output base name (method stem and fragment definition), then the report or
    // one of the density-of-states files.
    for (const char* stem : {"Qorix-SCPA", "Qorix-MPA", "Qorix-MMPA"})
      for (const char* fragments : {"", "-orb", "-atom", "-fr<n>"})
        for (const char* file : {".txt", "-DOS.txt", "-DOS-line.txt", "-OPDOS.txt",
                                 "-OPDOS-line.txt"})
          list.push_back(std::string(stem) + fragments + file);
    return list;
  }();
  return patterns;
}

// Qorix-FO's orbital-interaction diagram data: one file per spin, or per spin and symmetry type.
constexpr std::string_view kDiagramPatterns[] = {
    "Qorix-MO-FO-alpha.dat", "Qorix-MO-FO-beta.dat", "Qorix-MO-FO-alpha-<label>.dat",
    "Qorix-MO-FO-beta-<label>.dat"};

// True when the name itself, not a link standing under it, is the file open as `stream`: copying
// onto it would leave it as it is.
bool is_entry_of(const std::string& name, std::FILE* stream) {
  struct stat entry, open_file;
  return ::lstat(name.c_str(), &entry) == 0 && ::fstat(::fileno(stream), &open_file) == 0 &&
         S_ISREG(entry.st_mode) && entry.st_dev == open_file.st_dev &&
         entry.st_ino == open_file.st_ino;
}

}  // namespace

bool is_suite_text_file(std::string_view file) {
  for (const std::string& pattern : text_file_patterns())
    if (name_match(pattern, file)) return true;
  return false;
}

bool is_temporary_file(std::string_view file) {
  for (std::string_view pattern : kTemporaryPatterns)
    if (wildcard_match(pattern, file)) return true;
  return false;
}

bool is_diagram_data_file(std::string_view file) {
  for (std::string_view pattern : kDiagramPatterns)
    if (name_match(pattern, file)) return true;
  return false;
}

bool is_suite_name(std::string_view file) {
  for (std::string_view pattern : kSuitePatterns)
    if (wildcard_match(pattern, file)) return true;
  return is_suite_text_file(file) || is_diagram_data_file(file);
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

FileState file_state(std::string_view name) {
  const auto path = resolve_existing(name);
  if (!path) return FileState::kMissing;
  struct stat info;
  if (::stat(path->c_str(), &info) != 0 || !readable_kind(info, false) ||
      ::access(path->c_str(), R_OK) != 0)
    return FileState::kNotReadable;
  return FileState::kReadable;
}

std::FILE* open_for_reading(const std::string& path, bool pipe_allowed) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !readable_kind(info, pipe_allowed)) {
    ::close(descriptor);
    return nullptr;
  }
  const int flags = ::fcntl(descriptor, F_GETFL);
  // Opened without waiting, a named pipe whose writer has not come yet would read as empty. The
  // wait for its first text or its end covers that: a reader that opened before any writer is
  // told of an end only once a writer has come and gone, and a writer that came, wrote and left
  // before this (a short output fits the pipe whole) has left its text in it. A stop of the job
  // ends the wait, so that it is not held up by a writer that never comes.
  if (S_ISFIFO(info.st_mode) ? !wait_for_input(descriptor)
                             : flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  std::FILE* file = S_ISFIFO(info.st_mode) ? open_pipe_stream(descriptor) : ::fdopen(descriptor, "rb");
  if (file == nullptr) ::close(descriptor);
  return file;
}

bool same_file(std::string_view a, std::string_view b) {
  struct stat first, second;
  if (a.empty() || b.empty()) return false;
  if (::stat(std::string(a).c_str(), &first) != 0) return false;
  if (::stat(std::string(b).c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string path_for_create(std::string_view name) { return std::string(name); }

bool is_plain_file(std::string_view name) {
  struct stat info;
  return !name.empty() && ::lstat(std::string(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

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

int delete_named(bool (*is_named)(std::string_view file)) {
  int removed = 0;
  for (const auto& entry : folder_entries({})) {
    if (!is_named(entry)) continue;
    if (is_plain_entry(entry) && ::unlink(entry.c_str()) == 0) ++removed;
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
  std::FILE* in = open_for_reading(*source, false);
  if (!in) return false;
  const std::string target(to);
  if (is_entry_of(target, in)) {
    std::fclose(in);
    return true;
  }
  std::FILE* out = open_stream_for_writing(target, WriteMode::kCreate);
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
