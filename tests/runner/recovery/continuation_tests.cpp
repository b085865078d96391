// The order a child's part of a run is given: read back as written, names of any bytes
// included, and refused when it is not one the runner wrote.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/continuation.hpp"
#include "testrun/testrun.hpp"

TESTRUN_CASE(continuation_order_reads_back_as_written) {
  struct Row {
    std::string_view label;
    std::size_t workers;
    std::vector<std::string_view> names;
  };
  const std::vector<Row> rows{
      {"no case", 1, {}},
      {"plain names", 4, {"a_passes", "z_passes"}},
      {"names with separators", 2, {"rows::row 1, \"two\"", "a:b", "7:x", ""}},
      {"a name with a line break and a zero byte", 1, {std::string_view("a\nb\0c", 5)}},
  };
  for (const Row& row : rows) {
    TESTRUN_INFO(row.label);
    const std::optional<testrun::ContinuationOrder> order =
        testrun::decode_order(testrun::encode_order(row.workers, row.names));
    TESTRUN_ASSERT(order.has_value());
    TESTRUN_EXPECT_EQ(order->workers, row.workers);
    TESTRUN_EXPECT_EQ(order->names, std::vector<std::string>(row.names.begin(), row.names.end()));
  }
}

TESTRUN_CASE(continuation_order_refuses_what_the_runner_did_not_write) {
  const std::vector<std::string_view> texts{
      "",
      "0 0\n",        // no worker
      "1 1\n",        // a name missing
      "1 1\n5:abc",   // a name shorter than its length
      "1 1\n3:abcd",  // bytes after the last name
      "1 2\n1:a1:",   // a length without its name
      "x 0\n",
      "1 99999999999999999999\n",
      "1 1\n-1:a",
  };
  for (const std::string_view text : texts) {
    TESTRUN_INFO("order ", text);
    TESTRUN_EXPECT(!testrun::decode_order(text).has_value());
  }
}
