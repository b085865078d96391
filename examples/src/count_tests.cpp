// Cases of counts and codes, in the namespace `stock::parsing`: one case per row of a table,
// named by the row's label or by its index, and one case per type.
#include <stdexcept>

#include "stock.hpp"
#include "testrun/testrun.hpp"

namespace stock::parsing {

struct CountRow {
  const char* label;
  const char* text;
  int count;
};

constexpr CountRow COUNTS[] = {
    {"one", "1", 1}, {"leading_zero", "07", 7}, {"largest", "999999", 999999}};

// stock::parsing::reads_counts::one, ::leading_zero and ::largest.
TESTRUN_CASE_EACH(reads_counts, COUNTS) {
  TESTRUN_EXPECT_EQ(parse_count(row.text), row.count);
}

// Rows without a label are named by their index: refuses_other_text::0 to ::3.
constexpr const char* NOT_COUNTS[] = {"", "1,000", "-3", "1234567"};

TESTRUN_CASE_EACH(refuses_other_text, NOT_COUNTS) {
  TESTRUN_EXPECT_THROWS(parse_count(row), std::invalid_argument);
}

// doubles_any_number::int, ::long long and ::double.
TESTRUN_CASE_TYPES(doubles_any_number, int, long long, double) {
  TESTRUN_EXPECT_EQ(doubled(T{21}), T{42});
}

TESTRUN_CASE(codes_carry_their_number) {
  TESTRUN_EXPECT_THAT(sku(12), testrun::starts_with("SKU-"));
  TESTRUN_EXPECT_THAT(sku(12), testrun::ends_with("12"));
}

}  // namespace stock::parsing
