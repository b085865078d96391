// Builds as written. With one of the REFUSE_* names defined it must not build, and the compiler
// must say why in the words of the runner's header.
#include <string>
#include <vector>

#include "testrun/testrun.hpp"

namespace probe {

struct Stocked {
  int items = 3;
};

TESTRUN_FIXTURE_CASE(Stocked, counts) {
  TESTRUN_EXPECT_EQ(items, 3);
}

const std::vector<std::string> NAMES{"a", "b"};

TESTRUN_CASE_EACH(names, NAMES) {
  TESTRUN_EXPECT_THAT(row, testrun::has_size(1));
}

TESTRUN_CASE_TYPES(sizes, int, std::vector<int>) {
  TESTRUN_EXPECT(sizeof(T) > 0);
}

TESTRUN_CASE(runs_again, testrun::retries(2), testrun::TestKind::integration) {}

#ifdef REFUSE_RETRIES_BELOW_ZERO
TESTRUN_CASE(retries_below_zero, testrun::retries(-1)) {}
#endif

#ifdef REFUSE_RETRIES_ABOVE_THE_LARGEST_COUNT
TESTRUN_CASE(retries_above_the_largest_count, testrun::retries(4294967296)) {}
#endif

#ifdef REFUSE_FIXTURE_WITHOUT_DEFAULT_CONSTRUCTOR
struct Sized {
  explicit Sized(int size) : size(size) {}
  int size;
};

TESTRUN_FIXTURE_CASE(Sized, has_a_size) {
  TESTRUN_EXPECT_EQ(size, 2);
}
#endif

#ifdef REFUSE_ROWS_NOT_A_RANGE
constexpr int COUNT = 3;

TESTRUN_CASE_EACH(counts, COUNT) {
  TESTRUN_EXPECT(row > 0);
}
#endif

#ifdef REFUSE_PREDICATE_ON_A_NUMBER
TESTRUN_CASE(contains_in_a_number) {
  TESTRUN_EXPECT_THAT(12, testrun::contains(1));
}
#endif

}  // namespace probe
