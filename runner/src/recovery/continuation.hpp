// The rest of a run in child processes: after a case crashed, ended or hung the program's own
// process, the cases not yet run (and those running beside the culprit) run in a copy of the
// program started again, whose events come back over a pipe and are reported by the process
// that holds the reports. This file is both sides' part of what crosses: the order a child is
// given, and one child's run seen from the parent.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_stream.hpp"
#include "platform/child_process.hpp"
#include "recovery/wire_reporter.hpp"

namespace testrun {

// The setting that makes a program a child of a run: the pipe ends it reads its order from and
// writes its events to. Set only by the runner itself.
inline constexpr std::string_view CONTINUED_RUN_SETTING = "TESTRUN_CONTINUED_RUN";

// What a child runs: on how many workers, and which cases in which order (by name).
struct ContinuationOrder {
  std::size_t workers = 1;
  std::vector<std::string> names;
};

// "{workers} {count}\n" then each name as "{length}:{name}".
std::string encode_order(std::size_t workers, const std::vector<std::string_view>& names);
// None when the text is not an order encode_order wrote.
std::optional<ContinuationOrder> decode_order(std::string_view text);

// How one child's part of a run went.
struct ChildOutcome {
  platform::ChildEnd end;
  bool run_finished = false;      // it reported the end of its run
  bool handed_back = false;       // it handed the cases it was running back
  bool culprit_reported = false;  // and reported the case that cut its run short
  bool interrupted = false;       // the parent was interrupted and stopped it
};

// What the parent does beside a child's events: interrupted is asked every few milliseconds
// (once it says so the child is stopped), between_reads is called as often (a status line is
// drawn there), and relayed_error, when given, takes what the child writes to its standard
// error, which then goes through a pipe rather than to the error file: on a terminal with a
// status line, the line is erased around it.
struct ChildWatch {
  std::function<bool()> interrupted;
  std::function<void()> between_reads = [] {};
  OutputStream* relayed_error = nullptr;
};

// Starts a child with the order, reports what it sends to events as it comes, and waits for
// it to end. output and error become the child's standard output and error. Throws
// std::system_error when the child cannot be started.
ChildOutcome run_in_child(const std::string& order, std::size_t cases, WireEvents& events,
                          platform::NativeFile output, platform::NativeFile error,
                          const ChildWatch& watch);

}  // namespace testrun
