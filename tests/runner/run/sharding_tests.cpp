// The split of a selection over shards: every case in exactly one shard, whatever the count of
// shards; and the settings that name the shard, at the edges of what they take and refused when
// bad.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/options.hpp"
#include "row_check.hpp"
#include "run/sharding.hpp"
#include "settings_lookup.hpp"
#include "testrun/table.hpp"

namespace {

using testrun::Shard;
using testrun::TestDescriptor;

// Cases that are told apart by where they stand in the selection.
const std::vector<TestDescriptor>& registry() {
  // Built once, on the first call, and not changed afterwards. Pointers to its elements therefore
  // stay valid and equal between calls, which the checks need because they compare and count cases
  // by address.
  static const std::vector<TestDescriptor> cases = [] {
    std::vector<TestDescriptor> made;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"}) {
      made.push_back(TestDescriptor{.name = name, .source_path = "sharding_tests.cpp"});
    }
    return made;
  }();
  return cases;
}

// The index is not checked, so count must not pass the 13 cases of the registry. Zero gives an
// empty selection.
std::vector<const TestDescriptor*> first_cases(std::size_t count) {
  std::vector<const TestDescriptor*> selected;
  for (std::size_t i = 0; i < count; ++i) {
    selected.push_back(&registry()[i]);
  }
  return selected;
}

// The names are single letters, so they can be joined without a separator; "none" keeps an empty
// shard readable in a fault's text.
std::string names_of(const std::vector<const TestDescriptor*>& tests) {
  std::string names;
  for (const TestDescriptor* test : tests) {
    names += std::string(test->name);
  }
  return names.empty() ? "none" : names;
}

// What is wrong with each of the shards of count cases over total from index up to to: a shard
// holds the cases whose position leaves index when divided by total, and no other.
std::vector<std::string> shard_faults(std::size_t count, std::size_t total, std::size_t from,
                                      std::size_t to) {
  std::vector<std::string> faults;
  const std::vector<const TestDescriptor*> selected = first_cases(count);
  // The range leaves out to, and the caller picks it, so a huge total can be checked at its ends
  // without walking through all its shards.
  for (std::size_t index = from; index < to; ++index) {
    std::vector<const TestDescriptor*> expected;
    for (std::size_t position = 0; position < count; ++position) {
      // Tests each position by remainder and never steps from one case to the next, so nothing
      // here can overflow. With 5 cases over 3 shards, shard 1 expects positions 1 and 4, which
      // are b and e. The total must not be 0.
      if (position % total == index) {
        expected.push_back(selected[position]);
      }
    }
    const std::vector<const TestDescriptor*> mine =
        testrun::shard_cases(selected, Shard{.index = index, .total = total});
    // Compares addresses in order, so a shard with the right cases in the wrong order is a fault
    // too.
    if (mine != expected) {
      faults.push_back(std::to_string(count) + " cases, shard " + std::to_string(index) + " of " +
                       std::to_string(total) + ": " + names_of(mine));
    }
  }
  return faults;
}

}  // namespace

// Over all shards of a count each case once, and each shard as every shard process computes it.
TESTRUN_CASE(every_case_is_in_exactly_one_shard) {
  std::vector<std::string> faults;
  for (std::size_t count = 0; count <= registry().size(); ++count) {
    const std::vector<const TestDescriptor*> selected = first_cases(count);
    // Going two past the count includes shards that must be empty: 3 cases over 5 leave shards 3
    // and 4 with nothing. It also gives the empty selection two totals to be split over.
    for (std::size_t total = 1; total <= count + 2; ++total) {
      const std::string split = std::to_string(count) + " cases over " + std::to_string(total);
      std::map<const TestDescriptor*, std::size_t> shards_holding;
      for (std::size_t index = 0; index < total; ++index) {
        const std::vector<const TestDescriptor*> mine =
            testrun::shard_cases(selected, Shard{.index = index, .total = total});
        for (const TestDescriptor* test : mine) {
          ++shards_holding[test];
        }
      }
      for (const TestDescriptor* test : selected) {
        // Looking up a case that no shard took adds it with a count of 0, so a lost case is
        // reported just like one dealt out twice.
        if (shards_holding[test] != 1) {
          faults.push_back(split + ": " + std::string(test->name) + " in " +
                           std::to_string(shards_holding[test]) + " shards");
        }
      }
      // Counting alone would accept any split that uses each case once, such as consecutive
      // blocks. This second check pins down which shard gets which case.
      std::vector<std::string> found = shard_faults(count, total, 0, total);
      faults.insert(faults.end(), found.begin(), found.end());
    }
  }
  check_row("splits with faults", faults, std::vector<std::string>{});
}

// A count of shards near the largest the settings take: the step from a shard's case to its next
// one passes the largest count.
TESTRUN_CASE(shards_of_a_count_near_the_largest_hold_one_case_or_none) {
  std::vector<std::string> faults;
  // With SIZE_MAX, one step from position 1 already wraps round to 0. With SIZE_MAX / 2 + 1 the
  // first step still fits, but a second one wraps back to the starting position, so a loop that
  // steps without a check could take the same case again.
  for (std::size_t total : {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX / 2 + 1}) {
    // Shards 0 to 4 hold one case each, while 5 and 6 lie just past the five cases and must be
    // empty.
    std::vector<std::string> found = shard_faults(5, total, 0, 7);
    faults.insert(faults.end(), found.begin(), found.end());
    // The last three shards, whose indexes are close to the total themselves, must all be empty.
    found = shard_faults(5, total, total - 3, total);
    faults.insert(faults.end(), found.begin(), found.end());
  }
  check_row("splits with faults", faults, std::vector<std::string>{});
}

// Both settings go through the full option parser, and the outcome becomes one text: the shard as
// read, or the error message.
TESTRUN_CASE(the_shard_settings_at_their_edges_and_refused) {
  struct Row {
    std::string label;
    std::string total;
    std::string index;
    std::string expected;
  };
  // The largest total still allows an index one below it; an index equal to it is refused like any
  // other index that is not below the total.
  const std::string largest = std::to_string(SIZE_MAX);
  // Digits are read as decimal, so "007" and "006" give 6 of 7, while a refusal quotes the setting
  // exactly as written, as with "0002". For a total of 0 no index could be valid, and the message
  // expected there blames the total.
  const std::vector<Row> rows{
      {"one shard", "1", "0", "0 of 1"},
      {"the last shard", "3", "2", "2 of 3"},
      {"leading zeros", "007", "006", "6 of 7"},
      {"the largest count", largest, std::to_string(SIZE_MAX - 1),
       std::to_string(SIZE_MAX - 1) + " of " + largest},
      {"an index at the largest count", largest, largest,
       "TEST_SHARD_INDEX is `" + largest + "`, should be a number below TEST_TOTAL_SHARDS (" +
           largest + ")"},
      {"an index equal to the total in other digits", "2", "0002",
       "TEST_SHARD_INDEX is `0002`, should be a number below TEST_TOTAL_SHARDS (2)"},
      {"no shards", "0", "0", "TEST_TOTAL_SHARDS is `0`, should be a positive integer"},
      {"an empty total", "", "0", "TEST_TOTAL_SHARDS is ``, should be a positive integer"},
      {"an empty index", "3", "",
       "TEST_SHARD_INDEX is ``, should be a number below TEST_TOTAL_SHARDS (3)"},
      {"a space before the total", " 3", "0",
       "TEST_TOTAL_SHARDS is ` 3`, should be a positive integer"},
      {"a space after the index", "3", "0 ",
       "TEST_SHARD_INDEX is `0 `, should be a number below TEST_TOTAL_SHARDS (3)"},
      {"a plus alone", "+", "0", "TEST_TOTAL_SHARDS is `+`, should be a positive integer"},
      {"two pluses", "++3", "0", "TEST_TOTAL_SHARDS is `++3`, should be a positive integer"},
      {"minus zero", "3", "-0",
       "TEST_SHARD_INDEX is `-0`, should be a number below TEST_TOTAL_SHARDS (3)"},
      {"a fraction", "3.0", "0", "TEST_TOTAL_SHARDS is `3.0`, should be a positive integer"},
      {"hexadecimal", "0x3", "0", "TEST_TOTAL_SHARDS is `0x3`, should be a positive integer"},
      {"one past the largest count", "18446744073709551616", "0",
       "TEST_TOTAL_SHARDS is `18446744073709551616`, should be a positive integer"},
      {"a full-width digit", "\uff13", "0",
       "TEST_TOTAL_SHARDS is `\uff13`, should be a positive integer"},
  };
  for (const Row& row : rows) {
    // With no arguments, the shard can come only from the two settings.
    const std::vector<std::string> no_arguments;
    const auto read = testrun::parse_run_options(
        no_arguments,
        settings_lookup({{"TEST_TOTAL_SHARDS", row.total}, {"TEST_SHARD_INDEX", row.index}}));
    std::string actual;
    // The result holds either an error or the options, so std::get in the next branch is reached
    // only once the error has been ruled out.
    if (const auto* error = std::get_if<testrun::OptionsError>(&read)) {
      actual = error->message;
    } else if (const auto& shard = std::get<testrun::RunOptions>(read).shard) {
      actual = std::to_string(shard->index) + " of " + std::to_string(shard->total);
    } else {
      // No row expects this text, so settings that were silently ignored show up as a mismatch and
      // an empty optional is never read.
      actual = "no shard";
    }
    check_row(row.label, actual, row.expected);
  }
}
