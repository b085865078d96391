// Cases of the cart's totals and quantities. Each case registers itself; there is no table to
// keep sorted and no main to write.
#include <string_view>
#include <vector>

#include "cart.hpp"
#include "testrun/testrun.hpp"

TESTRUN_CASE(empty_cart_totals_zero) {
  TESTRUN_ASSERT_EQ(cart::total_cents({}), 0);
}

TESTRUN_CASE(total_multiplies_quantity_by_unit_price) {
  const std::vector<cart::LineItem> items{{"mug", 2, 1250}, {"tea", 3, 499}};
  TESTRUN_ASSERT_EQ(cart::total_cents(items), 3997);
}

TESTRUN_CASE(quantity_is_read_from_digits) {
  struct Row {
    std::string_view text;
    int quantity;
  };
  constexpr Row rows[] = {{"1", 1}, {"07", 7}, {"9999", 9999}};
  for (const Row& row : rows) {
    TESTRUN_ASSERT_EQ(cart::parse_quantity(row.text), row.quantity);
  }
}

// The case passes only when its body fails with a message that contains the text.
TESTRUN_CASE(quantity_refuses_zero, testrun::should_panic("at least 1")) {
  cart::parse_quantity("0");
}

// Skipped unless ignored cases are asked for (--ignored or --include-ignored).
TESTRUN_CASE(quantity_takes_thousands_separators, testrun::ignore("waits for the new parser")) {
  TESTRUN_ASSERT_EQ(cart::parse_quantity("1,000"), 1000);
}
