// Builds as written; each REFUSE_ name makes an expression the checks refuse at build time,
// with the message their static_assert gives.
#include "testrun/check.hpp"

void checks_that_build(int count, bool stale) {
  TESTRUN_EXPECT(count == 1);
  TESTRUN_EXPECT((count, stale));
  TESTRUN_EXPECT((count < 2) < 3);
  TESTRUN_EXPECT(count < 2 && 2 < 3);
#ifdef REFUSE_COMMA
  TESTRUN_EXPECT(count, stale);
#endif
#ifdef REFUSE_CHAINED
  TESTRUN_EXPECT(1 < count < 3);
#endif
#ifdef REFUSE_COMPARED_COMPARISON
  TESTRUN_EXPECT(count == 1 == stale);
#endif
#ifdef REFUSE_ASSIGNMENT
  TESTRUN_EXPECT(count = 2);
#endif
}
