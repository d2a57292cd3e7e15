#pragma once
// Helpers the tests share: a fresh temporary working directory, file reading and the fixture
// folder beside the repository.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/process.hpp"

namespace qorix::testing {

// The programs a test's code starts are taken from its working directory, as from the suite's
// folder: the test puts stand-ins (or links to the built programs) there.
inline void use_working_folder_for_programs() {
  platform::set_program_folder(std::filesystem::current_path().string() + "/");
}

// Creates a fresh temporary folder and makes it the working directory for the test's lifetime.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qorix-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = made;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_, old_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// True when the text shows a number that is not finite ("inf", "-Inf", "nan" ... as a word of
// its own), as a formatter writes one that no setting or result should ever hold.
inline bool holds_non_finite_number(const std::string& text) {
  auto letter = [&](std::size_t at) {
    return at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])) != 0;
  };
  for (std::size_t at = 0; at + 3 <= text.size(); ++at) {
    std::string word = text.substr(at, 3);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((word == "inf" || word == "nan") && !(at > 0 && letter(at - 1)) &&
        (!letter(at + 3) || text.compare(at + 3, 5, "inity") == 0))
      return true;
  }
  return false;
}

// A program of the working directory that the analysis programs start in place of the suite's
// own: a shell script with the given body.
inline void write_stand_in(const std::string& name, const std::string& body) {
  write_file(name, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(name, std::filesystem::perms::owner_all);
  use_working_folder_for_programs();
}

// Entries that exist under a name but are no file a program may read: a program refuses each as
// its unreadable file, never waiting on it or reading it without end.
struct NotAFile {
  const char* kind;
  void (*make)(const char* name);
};
inline constexpr NotAFile kNotFiles[] = {
    {"folder", [](const char* name) { std::filesystem::create_directory(name); }},
    {"FIFO", [](const char* name) { ASSERT_EQ(::mkfifo(name, 0644), 0); }},
    {"link to /dev/urandom", [](const char* name) { std::filesystem::create_symlink("/dev/urandom", name); }},
};

// Sets (or unsets, for nullopt) an environment variable for the scope: for the programs a test
// starts, or for what the test process itself reads.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The names in the working directory: what a run left, compared with what was there before.
inline std::set<std::string> listing() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.insert(entry.path().filename().string());
  return names;
}

inline std::filesystem::path fixtures() { return QORIX_FIXTURES; }
inline std::filesystem::path bin_dir() { return QORIX_BIN_DIR; }

// True when the program file names a dynamic loader (its ELF program headers hold an
// interpreter): the system then runs that loader, which maps the shared libraries, before any of
// the program's own code. False for a program linked statically.
inline bool loads_shared_libraries(const std::filesystem::path& program) {
  std::ifstream file(program, std::ios::binary);
  Elf64_Ehdr header{};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::string_view(reinterpret_cast<const char*>(header.e_ident), SELFMAG) != ELFMAG ||
      header.e_ident[EI_CLASS] != ELFCLASS64)
    throw std::runtime_error(program.string() + " is not a 64-bit ELF program");
  for (unsigned index = 0; index < header.e_phnum; ++index) {
    Elf64_Phdr segment{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff + index * header.e_phentsize));
    if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment))
      throw std::runtime_error(program.string() + " ends inside its program headers");
    if (segment.p_type == PT_INTERP) return true;
  }
  return false;
}

// Skips the calling test when the shared fixture folder is absent.
#define QORIX_REQUIRE_FIXTURE(rel)                                                   \
  do {                                                                               \
    if (!std::filesystem::exists(::qorix::testing::fixtures() / (rel)))              \
      GTEST_SKIP() << "fixture " << (rel) << " not found beside the repository";     \
  } while (0)

// While it lives no file of this process or the programs it starts grows past `bytes`, as on a
// full disk: a limit on the size of a file, with the signal of the limit ignored as the
// programs' starters do, so that the write fails instead. The suite never writes into a device
// or through a link, so a limit is how a test makes the writes of a file fail.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : old_signal_(signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t old_signal_;
};

}  // namespace qorix::testing
