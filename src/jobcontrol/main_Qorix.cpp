#include "jobcontrol/driver.hpp"
#include "jobcontrol/program_main.hpp"
#include "platform/job.hpp"
#include "platform/lifetime.hpp"

namespace {

// A stop that comes while the libraries are initialised is the job's as well: as process 1 of a
// container the kernel would drop a signal that finds no handler.
void record_stops_before_libraries(int /*argc*/, char** /*argv*/, char** /*envp*/) {
  qorix::platform::record_stops();
}
QORIX_RUN_BEFORE_LIBRARIES(record_stops_before_libraries);

}  // namespace

int main(int argc, char** argv) {
  return qorix::jobcontrol::run_program_main(
      argc, argv, [&] { return qorix::jobcontrol::QORIX(argc, argv); }, qorix::jobcontrol::ET);
}
