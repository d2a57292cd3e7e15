#pragma once
// The frame every job-control program shares: each failure reaches the program's own error
// routine once, and the program ends with exit status 0 in every case.
#include <exception>
#include <new>

#include "common/error.hpp"
#include "platform/process.hpp"

namespace qorix::jobcontrol {

template <class Body, class ErrorRoutine>
int run_program_main(int argc, char** argv, Body body, ErrorRoutine error_routine) {
  platform::init_program_location(argc > 0 ? argv[0] : nullptr);
  try {
    body();
  } catch (const QorixError& error) {
    error_routine(error);
  } catch (const std::bad_alloc&) {
    error_routine(QorixError(kErrOutOfMemory, "Out of memory."));
  } catch (const std::exception& error) {
    error_routine(QorixError(1, error.what()));
  }
  return 0;
}

}  // namespace qorix::jobcontrol
