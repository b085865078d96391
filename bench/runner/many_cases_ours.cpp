// Any number of trivial cases for our runner, described when the program starts: the count is
// the setting BENCH_CASES (default 100,000), so one program measures how the cost per case
// grows with the count without compiling a table of that size.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testrun/table.hpp"

namespace {

volatile int sink = 0;

void trivial_case() {
  sink = sink + 1;
}

}  // namespace

int main() {
  const char* const setting = std::getenv("BENCH_CASES");
  const std::size_t count = setting != nullptr ? std::stoul(setting) : 100'000;
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "case_%07zu", i);
    names.emplace_back(name);
  }
  std::vector<testrun::TestDescriptor> rows;
  rows.reserve(count);
  for (const std::string& name : names) {
    rows.push_back(testrun::TestDescriptor{.name = name,
                                           .source_path = __FILE__,
                                           .start_line = 14,
                                           .start_col = 6,
                                           .end_line = 14,
                                           .end_col = 18,
                                           .kind = testrun::TestKind::integration,
                                           .function = testrun::test_fn<&trivial_case>()});
  }
  std::vector<const testrun::TestDescriptor*> registry;
  registry.reserve(count);
  for (const testrun::TestDescriptor& row : rows) {
    registry.push_back(&row);
  }
  testrun::run_registered_tests(registry);
}
