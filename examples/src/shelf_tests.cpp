// Cases of a shelf, in the namespace `stock`, so that each case's name begins with "stock::": a
// fixture that stocks a shelf for each case, a fixture whose set-up fails on purpose, checks
// that go on after a failure, and a case that skips itself where its input is missing.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "stock.hpp"
#include "testrun/testrun.hpp"

namespace stock {

// Set-up is the constructor, tear-down the destructor; each case gets a fresh shelf.
struct StockedShelf {
  StockedShelf() {
    shelf.put("mug", 2);
    shelf.put("tea", 3);
  }

  Shelf shelf;
};

TESTRUN_FIXTURE_CASE(StockedShelf, counts_what_was_put) {
  TESTRUN_EXPECT_EQ(shelf.count("mug"), 2);
  TESTRUN_EXPECT_EQ(shelf.total(), 5);
}

// Fails on purpose: two items are not on the shelf twice. Each failed expectation is reported
// where it happened, among what the case printed, with the item in scope; the case goes on.
TESTRUN_FIXTURE_CASE(StockedShelf, shows_failed_expectations_in_order) {
  TESTRUN_INFO("a shelf of ", shelf.total(), " items");
  for (const std::string item : {"mug", "tea", "jam"}) {
    TESTRUN_CAPTURE(item);
    std::cout << "counting " << item << "\n";
    TESTRUN_EXPECT_EQ(shelf.count(item), 2);
  }
  std::cout << "counted\n";
}

// Fails on purpose: the set-up finds the warehouse empty, so the case fails before its body.
struct FullWarehouse {
  FullWarehouse() { TESTRUN_ASSERT_EQ(shelf.total(), 100); }

  Shelf shelf;
};

TESTRUN_FIXTURE_CASE(FullWarehouse, lists_every_item) {
  TESTRUN_EXPECT_EQ(shelf.count("mug"), 40);
}

// Reported as ignored, with the reason, where the feed is not set.
TESTRUN_CASE(reads_the_supplier_feed) {
  const char* feed = std::getenv("STOCK_FEED");
  if (feed == nullptr) {
    testrun::skip("no supplier feed here (set STOCK_FEED)");
  }
  TESTRUN_EXPECT_THAT(std::string(feed), testrun::starts_with("https://"));
}

}  // namespace stock
