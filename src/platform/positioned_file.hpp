#pragma once
// A file written in parts at known offsets, from several threads at once: large files of
// fixed-width records are formatted on all cores, and each core writes its own records where
// they belong instead of handing them to one thread in order. Large files are read the same way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qorix::platform {

class PositionedFile {
 public:
  PositionedFile() = default;
  // Creates the file of exactly this name anew in place of whatever stood there
  // (open_for_writing); is_open() tells whether it succeeded, errno why not.
  explicit PositionedFile(const std::string& path);
  ~PositionedFile();
  PositionedFile(PositionedFile&& other) noexcept;
  PositionedFile& operator=(PositionedFile&& other) noexcept;
  PositionedFile(const PositionedFile&) = delete;
  PositionedFile& operator=(const PositionedFile&) = delete;

  bool is_open() const { return descriptor_ >= 0; }
  // Writes the text at the offset. Safe to call from several threads for parts that do not
  // overlap. False when the text could not be written whole (a full disk, say).
  bool write_at(std::uint64_t offset, std::string_view text) const;
  // False when the file was not open or could not be closed cleanly.
  bool close();

 private:
  int descriptor_ = -1;
};

// Reads up to `size` bytes at the offset of the file open as `stream`, without moving the stream
// or touching its buffer; safe from several threads at once. Fewer bytes come back only at the
// end of the file or on a read error.
std::size_t read_at(std::FILE* stream, std::uint64_t offset, char* data, std::size_t size);

// The bytes the file open as `stream` holds after the offset (0 at or past its end); the largest
// value when its size cannot be told (not a plain file).
std::uint64_t bytes_after(std::FILE* stream, std::uint64_t offset);

}  // namespace qorix::platform
