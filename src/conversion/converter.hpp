#pragma once
// The converter frame: status record in, pre-scan, orbital arrays, the package's reader, the
// intermediate file set and the status record out.
namespace qorix::conversion {

// Runs one conversion in the working directory. Every fault ends here through the error
// routine or a message; the return value is the program's exit status (always 0).
int QORIXP11();

}  // namespace qorix::conversion
