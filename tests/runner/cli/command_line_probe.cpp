// A small test program for the end-to-end runs of the command line: two passing cases,
// `alpha_passes` and `beta_passes`, that print nothing.
#include <array>

#include "testrun/table.hpp"

namespace {

// Describes two empty test functions in constant descriptors and hands them to the runner.
// REGISTERED_TESTS holds the descriptors' addresses, and main passes that array on.
void alpha_passes() {}
void beta_passes() {}

// The position is written by hand and must follow the function if it moves. The name starts in
// column 6, after "void ", and has 12 characters, so the end column is 6 + 12 = 18, one past its
// last character.
constexpr testrun::TestDescriptor ALPHA_PASSES{.name = "alpha_passes",
                                               .source_path = __FILE__,
                                               .start_line = 9,
                                               .start_col = 6,
                                               .end_line = 9,
                                               .end_col = 18,
                                               .kind = testrun::TestKind::unit,
                                               .function = testrun::test_fn<&alpha_passes>()};

constexpr testrun::TestDescriptor BETA_PASSES{.name = "beta_passes",
                                              .source_path = __FILE__,
                                              .start_line = 10,
                                              .start_col = 6,
                                              .end_line = 10,
                                              .end_col = 17,
                                              .kind = testrun::TestKind::unit,
                                              .function = testrun::test_fn<&beta_passes>()};

constexpr std::array REGISTERED_TESTS{&ALPHA_PASSES, &BETA_PASSES};
// A case added out of name order, or under a name already taken, stops the build here.
static_assert(testrun::names_sorted_and_unique(REGISTERED_TESTS));

}  // namespace

int main() {
  testrun::run_registered_tests(REGISTERED_TESTS);
}
