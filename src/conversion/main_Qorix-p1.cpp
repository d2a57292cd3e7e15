// Qorix-p1: writes the geometry of a Gaussian or MOPAC output file for the guess jobs of the
// analysis programs, or as XYZ and MOPAC files for the user.
#include <cstdio>
#include <new>

#include "common/error.hpp"
#include "conversion/geometry_tool.hpp"
#include "platform/lifetime.hpp"

int main(int argc, char** argv) {
  qorix::platform::begin_program(argc > 0 ? argv[0] : nullptr);
  try {
    qorix::geometry::QORIXP1(argc, argv);
    qorix::raise_unreported_write_failure();
  } catch (const qorix::QorixError& error) {
    std::fflush(stdout);
    std::printf(" %s\n", error.what());
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::printf(" Not enough memory to read the geometry.\n");
  }
  return 0;
}
