/*
 * Reads and writes at explicit offsets with pread and pwrite, which leave the shared file position
 * alone, so threads need not take turns. PositionedFile owns one descriptor, with -1 for none, and
 * gives it up by swapping in -1. The free functions only borrow the descriptor of a stdio stream.
 */
#include "platform/positioned_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

#include "platform/file_creation.hpp"

namespace qorix::platform {

PositionedFile::PositionedFile(const std::string& path)
    : descriptor_(open_for_writing(path, WriteMode::kCreate)) {}

PositionedFile::~PositionedFile() { close(); }

PositionedFile::PositionedFile(PositionedFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

PositionedFile& PositionedFile::operator=(PositionedFile&& other) noexcept {
  if (this != &other) {
    // Closes the file held so far, whose descriptor would otherwise leak; the result of that close
    // is dropped.
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

bool PositionedFile::write_at(std::uint64_t offset, std::string_view text) const {
  if (descriptor_ < 0) return false;
  while (!text.empty()) {
    // pwrite may take only part of the text, so the loop moves on by what was written.
    const ssize_t written = ::pwrite(descriptor_, text.data(), text.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

bool PositionedFile::close() {
  if (descriptor_ < 0) return false;
  // The member is -1 before the close runs, so the destructor never closes the same number twice,
  // even after a failure.
  return ::close(std::exchange(descriptor_, -1)) == 0;
}

std::size_t read_at(std::FILE* stream, std::uint64_t offset, char* data, std::size_t size) {
  const int descriptor = ::fileno(stream);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(descriptor, data + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::uint64_t bytes_after(std::FILE* stream, std::uint64_t offset) {
  struct stat status {};
  if (::fstat(::fileno(stream), &status) != 0 || !S_ISREG(status.st_mode))
    return std::numeric_limits<std::uint64_t>::max();
  const auto size = static_cast<std::uint64_t>(status.st_size);
  // Comparing first keeps the unsigned subtraction from wrapping.
  return size > offset ? size - offset : 0;
}

}  // namespace qorix::platform
