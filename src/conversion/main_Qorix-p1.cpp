// Qorix-p1: writes the geometry of a Gaussian or MOPAC output file for the guess jobs of the
// analysis programs, or as XYZ and MOPAC files for the user.
#include <cstdio>
#include <new>

#include "common/error.hpp"
#include "conversion/geometry_tool.hpp"
#include "platform/lifetime.hpp"

namespace {

// The tool keeps no status record: a run that stopped on a fault (an output that could not be
// created, written or closed, an input that could not be read, no input named before the end of
// standard input) ends with this exit status, so that the program that started it does not take
// a missing or cut geometry for the output's.
constexpr int kExitAfterError = 1;

}  // namespace

int main(int argc, char** argv) {
  qorix::platform::begin_program(argc > 0 ? argv[0] : nullptr);
  try {
    qorix::geometry::QORIXP1(argc, argv);
    qorix::raise_unreported_write_failure();
  } catch (const qorix::QorixError& error) {
    std::fflush(stdout);
    std::printf(" %s\n", error.what());
    return kExitAfterError;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::printf(" Not enough memory to read the geometry.\n");
    return kExitAfterError;
  }
  return 0;
}
