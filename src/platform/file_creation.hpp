#pragma once
// How every file the suite writes is opened. A report, a result, an intermediate or a scratch
// file is created anew under its exact name: whatever stood there before (a file of an earlier
// run, a file linked under a second name, a symbolic link, a FIFO, a socket) is removed first,
// so that nothing is ever written through a link into a file the job does not own, no FIFO
// holds a program up, and a file that still reads under another name keeps what it held. The
// new file is created exclusively and without following a link: a name that is taken again
// after the removal is a failure, never a second try.
#include <cstdio>
#include <string>

namespace qorix::platform {

enum class WriteMode {
  kCreate,  // a new, empty file in place of whatever stood under the name
  kAppend,  // the existing plain file extended, or a new one where there is none
};

// An open descriptor (close-on-exec, blocking writes) for writing the file of exactly this name,
// with the permissions 0666 less the umask for a new file; -1 with errno set when it cannot be
// had. A folder under the name is not removed (EISDIR), nor is a device (EEXIST): neither is a
// file the suite wrote. A file to be extended is never opened through a link: a link, a FIFO or
// a socket in its place is refused (EEXIST), and the file is left as it was.
int open_for_writing(const std::string& path, WriteMode mode);
// The same descriptor as a stream; nullptr with errno set when it cannot be had.
std::FILE* open_stream_for_writing(const std::string& path, WriteMode mode);

}  // namespace qorix::platform
