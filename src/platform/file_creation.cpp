#include "platform/file_creation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qorix::platform {
namespace {

int refuse(int error_number) {
  errno = error_number;
  return -1;
}

// Opens the existing plain file to extend it. Opened without blocking and without following a
// link, and checked on the descriptor: the name may have changed since it was looked at.
int open_existing_to_append(const std::string& path) {
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat info;
  int error_number = 0;
  if (::fstat(descriptor, &info) != 0) error_number = errno;
  else if (!S_ISREG(info.st_mode)) error_number = EEXIST;
  else if (::fcntl(descriptor, F_SETFL, O_APPEND) != 0) error_number = errno;
  if (error_number == 0) return descriptor;
  ::close(descriptor);
  return refuse(error_number);
}

}  // namespace

int open_for_writing(const std::string& path, WriteMode mode) {
  const bool extend = mode == WriteMode::kAppend;
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return refuse(EISDIR);
    if (extend && S_ISREG(info.st_mode)) {
      errno = 0;
      const int descriptor = open_existing_to_append(path);
      // A file removed in the meantime is simply created below.
      if (descriptor >= 0 || errno != ENOENT) return descriptor;
    } else if (extend || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
      return refuse(EEXIST);
    } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return -1;
    }
  }
  return ::open(path.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | (extend ? O_APPEND : 0),
                0666);
}

std::FILE* open_stream_for_writing(const std::string& path, WriteMode mode) {
  const int descriptor = open_for_writing(path, mode);
  if (descriptor < 0) return nullptr;
  std::FILE* stream = ::fdopen(descriptor, mode == WriteMode::kAppend ? "ab" : "wb");
  if (stream == nullptr) {
    const int error_number = errno;
    ::close(descriptor);
    errno = error_number;
  }
  return stream;
}

}  // namespace qorix::platform
