// What the suite's writers meet under the names they write, the way a careless or hostile
// neighbour on a shared machine leaves it: an old file, a second name of someone's file, a link
// to a file outside the job, a link to nothing, a FIFO, a socket, a folder, a device.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/file_creation.hpp"
#include "platform/files.hpp"
#include "test_support.hpp"

namespace qorix::platform {
namespace {

using qorix::testing::read_file;
using qorix::testing::TempDir;
using qorix::testing::write_file;
namespace fs = std::filesystem;

enum class Entry { kNothing, kFile, kHardLink, kLink, kDanglingLink, kLinkToFolder, kFifo, kSocket, kFolder, kDevice };

// The file a link or a second name leads to; it must never change.
constexpr const char* kOutside = "outside.txt";
constexpr const char* kOutsideText = "someone else's\n";

// Puts the entry under the name; false when this machine cannot make it.
bool make_entry(Entry entry, const std::string& name) {
  switch (entry) {
    case Entry::kNothing: return true;
    case Entry::kFile:
      write_file(name, "old\n");
      fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write);
      return true;
    case Entry::kHardLink: fs::create_hard_link(kOutside, name); return true;
    case Entry::kLink: fs::create_symlink(kOutside, name); return true;
    case Entry::kDanglingLink: fs::create_symlink("nowhere.txt", name); return true;
    case Entry::kLinkToFolder:
      fs::create_directory("folder");
      fs::create_symlink("folder", name);
      return true;
    case Entry::kFifo: return mkfifo(name.c_str(), 0666) == 0;
    case Entry::kSocket: {
      const int s = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
      const bool bound = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      if (s >= 0) close(s);
      return bound;
    }
    case Entry::kFolder: fs::create_directory(name); return true;
    // The null device's numbers: nothing is lost should a write reach it.
    case Entry::kDevice: return mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  }
  return false;
}

bool writes_whole(int descriptor, const std::string& text) {
  const bool ok = write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(descriptor) == 0 && ok;
}

// A writer that waits for a reader (a FIFO opened as a file) would hang the test: the alarm ends
// the test program instead, which fails the test.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds) { alarm(seconds); }
  ~Watchdog() { alarm(0); }
};

TEST(FileCreation, WhateverStandsUnderTheNameIsReplacedOrRefusedNeverWrittenThrough) {
  TempDir dir;
  const mode_t old_mask = umask(022);
  Watchdog watchdog(30);
  struct Case {
    const char* what;
    Entry entry;
    WriteMode mode;
    int error_number;      // 0: the file is written
    std::string expected;  // what the name holds afterwards, when it is a plain file
  };
  const Case cases[] = {
      {"nothing", Entry::kNothing, WriteMode::kCreate, 0, "new\n"},
      {"an old file", Entry::kFile, WriteMode::kCreate, 0, "new\n"},
      {"a second name of another file", Entry::kHardLink, WriteMode::kCreate, 0, "new\n"},
      {"a link to another file", Entry::kLink, WriteMode::kCreate, 0, "new\n"},
      {"a link to nothing", Entry::kDanglingLink, WriteMode::kCreate, 0, "new\n"},
      {"a link to a folder", Entry::kLinkToFolder, WriteMode::kCreate, 0, "new\n"},
      {"a FIFO", Entry::kFifo, WriteMode::kCreate, 0, "new\n"},
      {"a socket", Entry::kSocket, WriteMode::kCreate, 0, "new\n"},
      {"a folder", Entry::kFolder, WriteMode::kCreate, EISDIR, ""},
      {"a device", Entry::kDevice, WriteMode::kCreate, EEXIST, ""},
      {"nothing to extend", Entry::kNothing, WriteMode::kAppend, 0, "new\n"},
      {"a file to extend", Entry::kFile, WriteMode::kAppend, 0, "old\nnew\n"},
      {"a link in place of a file to extend", Entry::kLink, WriteMode::kAppend, EEXIST, ""},
      {"a link to nothing in place of a file to extend", Entry::kDanglingLink, WriteMode::kAppend, EEXIST, ""},
      {"a FIFO in place of a file to extend", Entry::kFifo, WriteMode::kAppend, EEXIST, ""},
      {"a socket in place of a file to extend", Entry::kSocket, WriteMode::kAppend, EEXIST, ""},
      {"a folder in place of a file to extend", Entry::kFolder, WriteMode::kAppend, EISDIR, ""},
  };
  std::string unmade;  // the cases this machine cannot set up (a device without root)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("folder");
    write_file(kOutside, kOutsideText);
    const std::string name = "Qorix-report.txt";
    fs::remove_all(name);
    if (!make_entry(c.entry, name)) {
      unmade += std::string(unmade.empty() ? "" : "; ") + c.what + " (" + std::strerror(errno) + ")";
      continue;
    }
    struct stat before {};
    lstat(name.c_str(), &before);
    errno = 0;
    const int descriptor = open_for_writing(name, c.mode);
    if (c.error_number == 0) {
      ASSERT_GE(descriptor, 0) << std::strerror(errno);
      EXPECT_TRUE(writes_whole(descriptor, "new\n"));
      EXPECT_TRUE(is_plain_file(name));
      EXPECT_EQ(read_file(name), c.expected);
      struct stat after {};
      ASSERT_EQ(lstat(name.c_str(), &after), 0);
      // A new file has the permissions any new file of the user has; one extended keeps its own.
      EXPECT_EQ(after.st_mode & 0777, c.mode == WriteMode::kAppend && c.entry == Entry::kFile ? 0600u : 0644u);
      EXPECT_EQ(after.st_nlink, 1u);
    } else {
      EXPECT_EQ(descriptor, -1);
      EXPECT_EQ(errno, c.error_number) << std::strerror(errno);
      struct stat after {};
      ASSERT_EQ(lstat(name.c_str(), &after), 0) << "what stood there is gone";
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    }
    EXPECT_EQ(read_file(kOutside), kOutsideText);
    EXPECT_FALSE(fs::exists("nowhere.txt"));
    EXPECT_TRUE(!fs::exists("folder") || fs::is_empty("folder"));
  }
  umask(old_mask);
  // Every other case has been checked; the skip names what could not be.
  if (!unmade.empty()) GTEST_SKIP() << "cannot be made here: " << unmade;
}

// A copy goes into a new file as well: a link under the target's name is replaced.
TEST(FileCreation, ACopyReplacesALinkUnderTheTargetName) {
  TempDir dir;
  write_file("complex.log", "the package's output\n");
  write_file(kOutside, kOutsideText);
  fs::create_symlink(kOutside, "INPUT.qor");
  EXPECT_TRUE(copy_file("complex.log", "INPUT.qor"));
  EXPECT_FALSE(fs::is_symlink("INPUT.qor"));
  EXPECT_EQ(read_file("INPUT.qor"), "the package's output\n");
  EXPECT_EQ(read_file(kOutside), kOutsideText);
  // A link to the source itself is no copy of it either.
  fs::remove("INPUT.qor");
  fs::create_symlink("complex.log", "INPUT.qor");
  EXPECT_TRUE(copy_file("complex.log", "INPUT.qor"));
  EXPECT_FALSE(fs::is_symlink("INPUT.qor"));
  EXPECT_EQ(read_file("INPUT.qor"), "the package's output\n");
}

TEST(FileCreation, TemporaryNames) {
  struct Case {
    const char* name;
    bool temporary;
  };
  const Case cases[] = {
      {"qorix.c.new", true},          {"qorix.o.new", true},          {"Qorix-temp5.txt", true},
      {"Qorix-CDA-temp1.txt", true},  {"Qorix-CDA-temp3.txt", true},  {"qorix.c", false},
      {"QORIX.C.NEW", false},         {"INPUT.c.new", false},         {"Qorix-atom.txt", false},
      {"qorix-temp5.txt", false},     {"Qorix-CDA-temp4.txt", false}, {"notes.new", false},
      {"qorix.notes.new", false},     {"qorix.e.new", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_temporary_file(c.name), c.temporary) << c.name;
    // The scratch files of the analysis programs are also among their "Qorix-*.txt" files.
    if (c.temporary && std::string_view(c.name).starts_with("Qorix-")) {
      EXPECT_TRUE(is_suite_text_file(c.name)) << c.name;
    }
  }
}

}  // namespace
}  // namespace qorix::platform
