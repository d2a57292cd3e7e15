#pragma once
// The frame every job-control program shares: each failure reaches the program's own error
// routine once. A program whose body returns an exit status (the driver) ends with that status,
// and with kExitAfterError after an error, so that scripts see a failed job; the others report
// through the status record only and always end with status 0.
#include <exception>
#include <new>
#include <type_traits>

#include "common/error.hpp"
#include "platform/lifetime.hpp"

namespace qorix::jobcontrol {

inline constexpr int kExitAfterError = 1;

template <class Body, class ErrorRoutine>
int run_program_main(int argc, char** argv, Body body, ErrorRoutine error_routine) {
  constexpr bool kReportsStatus = !std::is_void_v<std::invoke_result_t<Body>>;
  platform::begin_program(argc > 0 ? argv[0] : nullptr);
  try {
    if constexpr (kReportsStatus) {
      const int status = body();
      raise_unreported_write_failure();
      return status;
    } else {
      body();
      raise_unreported_write_failure();
      return 0;
    }
  } catch (const QorixError& error) {
    error_routine(error);
  } catch (const std::bad_alloc&) {
    error_routine(QorixError(kErrOutOfMemory, "Out of memory."));
  } catch (const std::exception& error) {
    error_routine(QorixError(1, error.what()));
  } catch (...) {
    error_routine(QorixError(kErrOutOfMemory, "Unexpected failure."));
  }
  return kReportsStatus ? kExitAfterError : 0;
}

}  // namespace qorix::jobcontrol
