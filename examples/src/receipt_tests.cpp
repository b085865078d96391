// Cases of the amounts a receipt shows, a whole cart from typed quantities to its total, a
// benchmark, and one case that fails on purpose to show a failure report.
#include <cstdint>
#include <string_view>
#include <vector>

#include "cart.hpp"
#include "testrun/bencher.hpp"
#include "testrun/testrun.hpp"

TESTRUN_CASE(amounts_have_two_decimal_places) {
  struct Row {
    std::int64_t cents;
    std::string_view shown;
  };
  constexpr Row rows[] = {
      {0, "0.00"}, {5, "0.05"}, {1999, "19.99"}, {-5, "-0.05"}, {-1250, "-12.50"}};
  for (const Row& row : rows) {
    TESTRUN_ASSERT_EQ(cart::format_cents(row.cents), row.shown);
  }
}

TESTRUN_CASE(typed_cart_shows_its_total, testrun::TestKind::integration) {
  const std::vector<cart::LineItem> items{{"mug", cart::parse_quantity("2"), 1250},
                                          {"tea", cart::parse_quantity("3"), 499}};
  TESTRUN_ASSERT_EQ(cart::format_cents(cart::total_cents(items)), "39.97");
}

// Fails on purpose: the expected text is wrong, and the report shows both values.
TESTRUN_CASE(shows_a_failed_check) {
  TESTRUN_ASSERT_EQ(cart::format_cents(1999), "19.90");
}

TESTRUN_BENCH(totals_a_hundred_items) {
  const std::vector<cart::LineItem> items(100, cart::LineItem{"mug", 2, 1250});
  bencher.iter([&] { return cart::total_cents(items); });
}
