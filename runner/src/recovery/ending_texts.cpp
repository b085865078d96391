/*
 * Words an ending from its kind, its description and, where known, the names of cases. The
 * functions that return strings allocate, while the two that return LinePieces hand out views of
 * literals to put around a description. Those that choose by kind treat crash as what remains, so
 * a new EndingKind would be worded as a crash until it gets its own branch. Error lines end in a
 * newline; case messages do not.
 */
#include "recovery/ending_texts.hpp"

#include <cstdint>

namespace testrun {

namespace {

// The separator depends on the text so far, not on an index; this holds even for an empty name,
// which still adds its two backquotes.
std::string quoted_names(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::string_view name : names) {
    if (!text.empty()) {
      text += ", ";
    }
    text += "`";
    text += name;
    text += "`";
  }
  return text;
}

// Callers check first that running is not empty: with no names this would give only " were
// running".
std::string while_running(const std::vector<std::string_view>& running) {
  return quoted_names(running) + (running.size() == 1 ? " was" : " were") + " running";
}

}  // namespace

// For an exit or a crash, a known culprit goes before the running cases, which are named only
// without one. An interrupt ignores culprit, and a timeout ignores running. An exit with culprit a
// and description "exit status 3" gives: error: test `a` ended the process (exit status 3) before
// the run finished.
std::string ending_error_line(EndingKind kind, std::string_view description,
                              std::optional<std::string_view> culprit,
                              const std::vector<std::string_view>& running) {
  const std::string what(description);
  std::string line = "error: ";
  if (kind == EndingKind::interrupt) {
    line += "the run was interrupted (" + what + ")";
    if (!running.empty()) {
      line += " while " + while_running(running);
    }
  } else if (kind == EndingKind::timeout) {
    line += culprit.has_value()
                ? "test `" + std::string(*culprit) + "` did not finish within " + what
                : "a test did not finish within " + what;
  } else if (kind == EndingKind::exit) {
    if (culprit.has_value()) {
      line += "test `" + std::string(*culprit) + "` ended the process (" + what +
              ") before the run finished";
    } else {
      line += "the process was ended (" + what + ") before the run finished";
      if (!running.empty()) {
        line += ", while " + while_running(running);
      }
    }
  } else if (culprit.has_value()) {
    line += "test `" + std::string(*culprit) + "` crashed: " + what;
  } else if (!running.empty()) {
    line += "the process crashed while " + while_running(running) + ": " + what;
  } else {
    // A thread of no case (one a case left behind, say) while none ran: nobody to blame.
    line += "the process crashed while no test was running: " + what;
  }
  return line + "\n";
}

std::string ending_error_line_after_its_starter(EndingKind kind, std::string_view description,
                                                std::string_view starter) {
  const std::string name(starter);
  const std::string what(description);
  if (kind == EndingKind::exit) {
    return "error: a thread that test `" + name + "` started ended the process (" + what +
           ") after `" + name + "` finished\n";
  }
  return "error: a thread that test `" + name + "` started crashed after `" + name +
         "` finished: " + what + "\n";
}

std::string ending_case_message(EndingKind kind, std::string_view description,
                                std::optional<std::string_view> culprit, bool is_culprit) {
  const bool exit = kind == EndingKind::exit;
  const std::string what(description);
  if (kind == EndingKind::interrupt) {
    return "interrupted";
  }
  if (kind == EndingKind::timeout) {
    if (is_culprit) {
      return "the test did not finish within " + what;
    }
    return culprit.has_value() ? "the test did not finish: test `" + std::string(*culprit) +
                                     "` ran past its time limit meanwhile"
                               : "the test did not finish: a test ran past its time limit";
  }
  // Tested before culprit, so the culprit's own message never speaks of it as another test; the
  // name serves only the messages of the others.
  if (is_culprit) {
    return exit ? "the test ended the process (" + what + ")" : "the test crashed: " + what;
  }
  if (culprit.has_value()) {
    return "the test did not finish: test `" + std::string(*culprit) +
           (exit ? "` ended the process meanwhile" : "` crashed meanwhile");
  }
  return exit ? "the process was ended (" + what + ") while the test was running"
              : "the process crashed while the test was running: " + what;
}

std::string whole_line(LinePieces line, std::string_view middle) {
  std::string text(line.before);
  text += middle;
  text += line.after;
  return text;
}

LinePieces ending_after_the_run(EndingKind kind) noexcept {
  if (kind == EndingKind::timeout) {
    return {"error: a test did not finish within ", "\n"};
  }
  if (kind == EndingKind::interrupt) {
    return {"error: the process was interrupted (", ") after the run finished\n"};
  }
  if (kind == EndingKind::exit) {
    return {"error: the process was ended (", ") after the run finished\n"};
  }
  return {"error: the process crashed after the run finished: ", "\n"};
}

LinePieces ending_without_reports(EndingKind kind) noexcept {
  if (kind == EndingKind::timeout) {
    return {"error: a test did not finish within ", "; the reports could not be completed\n"};
  }
  if (kind == EndingKind::interrupt) {
    return {"error: the run was interrupted (", ") before its reports were complete\n"};
  }
  // With "exit status 3" between them, the pieces read: error: the process was ended (exit status
  // 3) before the run finished. ending_error_line gives the same line when it has neither a
  // culprit nor running cases.
  if (kind == EndingKind::exit) {
    return {"error: the process was ended (", ") before the run finished\n"};
  }
  return {"error: the test runner crashed: ", "\n"};
}

}  // namespace testrun
