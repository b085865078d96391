// The entry points of a test program: a constant table of cases, or the cases its macros
// registered, each with the process's own arguments or those main received.
#include <span>
#include <string>
#include <variant>

#include "base/internal_failure.hpp"
#include "platform/platform.hpp"
#include "run/registry.hpp"
#include "session/session.hpp"
#include "session/session_end.hpp"
#include "testrun/table.hpp"
#include "testrun/testrun.hpp"

namespace testrun {

namespace {

// The table's rows, checked; the run refers to them where the program keeps them.
CaseList checked_table(CaseList tests) {
  for (const TestDescriptor* test : tests) {
    const bool has_body =
        std::visit([](auto function) { return function != nullptr; }, test->function);
    if (!has_body) {
      throw InternalFailure{"run_registered_tests: the table row '" + std::string(test->name) +
                            "' has no test or benchmark function"};
    }
  }
  return tests;
}

// Kept for the rest of the process: a case abandoned under --fail-fast may still be reading
// its descriptor while the process ends.
CaseList macro_registry() {
  static const Registry registry = collect_registered_cases(detail::registered_cases());
  if (registry.refusal.has_value()) {
    end_session_with_error(*registry.refusal);
  }
  return registry.tests;
}

}  // namespace

void run_registered_tests(std::span<const TestDescriptor* const> tests) {
  run_session({[tests] { return checked_table(tests); }, platform::process_arguments});
}

void run_registered_tests(std::span<const TestDescriptor* const> tests, int argc,
                          const char* const* argv) {
  run_session({[tests] { return checked_table(tests); },
               [argc, argv] { return platform::main_arguments(argc, argv); }});
}

int run_all() {
  run_session({macro_registry, platform::process_arguments});
  return 0;
}

int run_all(int argc, const char* const* argv) {
  run_session({macro_registry, [argc, argv] { return platform::main_arguments(argc, argv); }});
  return 0;
}

}  // namespace testrun
