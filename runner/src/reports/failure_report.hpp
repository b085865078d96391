// Failure reports: what a failed check, an escaped exception or an internal failure of the
// runner writes, naming the thread it happened on and the source position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/failed_check.hpp"

namespace testrun {

// The hint written once per process, after its first failure report. The runner records no
// call stacks, so it points at the one tool that shows how the failing line was reached.
inline constexpr std::string_view FAILURE_HINT =
    "note: run the test program under a debugger with a breakpoint on the failing line to see "
    "how it was reached\n";

// Each failed check in order as "{file}:{line}:{column}: {message}", one after the other on
// lines of their own.
std::string failed_checks_text(const std::vector<FailedCheck>& checks);

// "\nthread '{name}' ({number}) panicked at {file}:{line}:{column}:\n{message}\n"
std::string failure_report(std::string_view thread_name, std::uint64_t thread_number,
                           const ReportPosition& position, std::string_view message);

// Returns FAILURE_HINT on the first call of the process and nothing afterwards; safe to call
// from any thread.
std::string_view take_failure_hint();

// The calling thread's identity in failure reports. The main thread claims number 1 and the
// name "main"; every other thread gets the next free number the first time it asks.
void claim_main_thread();
void set_current_thread_label(std::string_view name);
const std::string& current_thread_label();
std::uint64_t current_thread_number();

// The failure report of the calling thread, followed by the hint when it is the first.
std::string report_failure_here(const ReportPosition& position, std::string_view message);

}  // namespace testrun
