/*
 * Both endings pass through end_with_status, which flushes before the process stops.
 */
#include "session/session_end.hpp"

#include <cstdio>
#include <iostream>

#include "base/exit_status.hpp"
#include "platform/fatal_events.hpp"
#include "run/temp_dir.hpp"

namespace testrun {

void end_with_status(int status) {
  remove_fresh_temp_dir();
  std::cout.flush();
  std::clog.flush();
  std::cerr.flush();
  // A null argument flushes every open C output stream.
  std::fflush(nullptr);
  platform::end_process_now(status);
}

void end_session_with_error(const std::string& line) {
  std::cerr << line << std::flush;
  end_with_status(FAILURE_EXIT_STATUS);
}

}  // namespace testrun
