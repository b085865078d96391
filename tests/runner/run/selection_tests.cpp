// Which registered cases a run selects, the shards it deals them into, the shuffled order, the
// hash behind it and the number of worker threads.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "base/internal_failure.hpp"
#include "cli/options.hpp"
#include "platform/platform.hpp"
#include "row_check.hpp"
#include "run/selection.hpp"
#include "run/siphash.hpp"
#include "settings_lookup.hpp"
#include "testrun/debug_repr.hpp"
#include "testrun/table.hpp"

namespace {

using testrun::IgnoredMode;
using testrun::RunOptions;
using testrun::Shard;
using testrun::ShouldPanicMode;
using testrun::TestDescriptor;

// Feeds tables of option values to the selection, shuffle, seed, hash and worker-count functions
// and compares each answer with an expected value. Descriptor rows are built first, pointers to
// them go into the function under check, and the chosen tests come back as one line of text, so
// that membership, order and, in most tables, the ignore flag are compared at once. The pointers
// borrow the rows, and the rows borrow the characters of their names, so names and rows have to
// outlive each call that uses them. Failures thrown by the checked functions are caught where a
// table or check expects their message.
constexpr std::string_view SOURCE = "tests/runner/run/selection_tests.cpp";

// The names of the dashboard suite, in registry order.
const std::vector<std::string> DASHBOARD_NAMES{
    "dashboard_projection_maps_snapshot_fields",
    "dashboard_projection_tests_flags_partial_payloads_as_missing",
    "dashboard_projection_tests_missing_note_uses_missing_note_state",
    "project_snapshot_constructs_shopify_customer_url_from_id_and_slug",
    "project_snapshot_returns_none_urls_when_ids_absent",
};

// The rows keep views of the strings in names, not copies, so the caller has to keep that vector
// alive and unchanged while the rows are in use. Order is kept and duplicates would stay
// duplicates.
std::vector<TestDescriptor> registry_of(const std::vector<std::string>& names) {
  std::vector<TestDescriptor> registry;
  for (const std::string& name : names) {
    registry.push_back(TestDescriptor{
        .name = name, .source_path = SOURCE, .kind = testrun::TestKind::integration});
  }
  return registry;
}

// Rows with ignore and should-panic marks, sorted by name.
const std::vector<TestDescriptor> MARKED_REGISTRY{
    TestDescriptor{.name = "alpha", .source_path = SOURCE},
    TestDescriptor{.name = "beta", .ignore = true, .ignore_message = "slow", .source_path = SOURCE},
    TestDescriptor{.name = "delta",
                   .ignore = true,
                   .source_path = SOURCE,
                   .should_panic = {ShouldPanicMode::yes_with_message, "boom"}},
    TestDescriptor{.name = "gamma", .source_path = SOURCE, .should_panic = {ShouldPanicMode::yes}},
};

// The registry a program passes to the run: pointers to its rows, in order.
std::vector<const TestDescriptor*> pointers_to(const std::vector<TestDescriptor>& rows) {
  // The result points into rows, so passing a temporary vector here and keeping the result would
  // leave dangling pointers, and so would growing rows afterwards. Callers pass a named vector
  // that lives through the whole check.
  std::vector<const TestDescriptor*> pointers;
  for (const TestDescriptor& row : rows) {
    pointers.push_back(&row);
  }
  return pointers;
}

// The selection as text: each name, marked when its ignore flag is still set.
std::string selection_text(const std::vector<const TestDescriptor*>& tests) {
  // The text is still empty just for the first name, which is how the separating space is left out
  // there. Alpha followed by an ignored beta gives "alpha beta(ignored)"; an empty selection gives
  // an empty string.
  std::string text;
  for (const TestDescriptor* test : tests) {
    text += (text.empty() ? "" : " ") + std::string(test->name) + (test->ignore ? "(ignored)" : "");
  }
  return text;
}

// The text is complete before the call returns, so a temporary Selection can be passed straight
// from select_tests.
std::string selection_text(const testrun::Selection& selection) {
  return selection_text(selection.tests);
}

// Positions in DASHBOARD_NAMES (1-based) as the selection text.
std::string rows(const std::vector<int>& positions) {
  // The registry below is local, so the text has to be made before it goes away; returning the
  // pointers would not work. Positions have to lie between 1 and 5, as 0 would wrap to a huge
  // index. The order given is kept, so {3, 1} puts the third name first, which lets the shuffle
  // table state orders as well as sets.
  std::vector<const TestDescriptor*> tests;
  const std::vector<TestDescriptor> registry = registry_of(DASHBOARD_NAMES);
  for (int position : positions) {
    tests.push_back(&registry[static_cast<std::size_t>(position - 1)]);
  }
  return selection_text(tests);
}

}  // namespace

// Every row changes a fresh RunOptions and is checked against the same four marked tests. With the
// mode only and should-panic excluded, beta and delta are the ignored ones, delta goes because it
// should panic, and beta is left without the mark because the selection clears its flag.
TESTRUN_CASE(marked_tests_follow_the_ignored_mode) {
  const struct {
    std::string label;
    // Sets just the fields the row is about, so the other options keep their defaults.
    std::function<void(RunOptions&)> options;
    std::string expected;
  } cases[] = {
      {"normal keeps ignore flags", [](RunOptions&) {}, "alpha beta(ignored) delta(ignored) gamma"},
      {"include clears every flag", [](RunOptions& o) { o.ignored_mode = IgnoredMode::include; },
       "alpha beta delta gamma"},
      {"only keeps the ignored, cleared", [](RunOptions& o) { o.ignored_mode = IgnoredMode::only; },
       "beta delta"},
      {"exclude-should-panic drops both kinds of should-panic",
       [](RunOptions& o) { o.exclude_should_panic = true; }, "alpha beta(ignored)"},
      {"only ignored without should-panic",
       [](RunOptions& o) {
         o.ignored_mode = IgnoredMode::only;
         o.exclude_should_panic = true;
       },
       "beta"},
      {"filters apply before the ignored mode",
       [](RunOptions& o) {
         o.ignored_mode = IgnoredMode::only;
         // All four names contain an "a", so this filter alone drops nothing. The skip "del" then
         // takes out delta, and of alpha, beta and gamma only beta is ignored.
         o.filters = {"a"};
         o.skip = {"del"};
       },
       "beta"},
  };
  for (const auto& row : cases) {
    RunOptions options;
    row.options(options);
    TESTRUN_INFO("row: ", row.label);
    TESTRUN_EXPECT_EQ(selection_text(testrun::select_tests(options, pointers_to(MARKED_REGISTRY))),
                      row.expected);
  }
}

// Checks substring and whole-name matching, and that skip wins over a filter. In the union row,
// "project_snapshot" matches 4 and 5, "missing" matches 2 and 3, and "shopify" matches 4 again,
// yet 4 appears once and the order is that of the registry, not of the filters.
TESTRUN_CASE(name_filters_choose_the_tests) {
  const struct {
    std::string label;
    std::vector<std::string> filters;
    std::vector<std::string> skip;
    // One flag governs both lists. An empty string is part of each name but equal to none, so as a
    // substring filter it keeps all five and as an exact filter it keeps nothing.
    bool exact;
    std::vector<int> expected;
  } cases[] = {
      {"no filters keep all, in registry order", {}, {}, false, {1, 2, 3, 4, 5}},
      {"substring", {"missing"}, {}, false, {2, 3}},
      {"substring of the suite's name", {"dashboard_projection_tests"}, {}, false, {2, 3}},
      {"another substring", {"project_snapshot"}, {}, false, {4, 5}},
      {"exact needs the whole name", {"missing"}, {}, true, {}},
      {"exact whole name", {"project_snapshot_returns_none_urls_when_ids_absent"}, {}, true, {5}},
      {"case matters", {"MISSING"}, {}, false, {}},
      {"empty filter matches every name", {""}, {}, false, {1, 2, 3, 4, 5}},
      {"empty filter matches no exact name", {""}, {}, true, {}},
      {"two filters give the union once, in registry order",
       {"project_snapshot", "missing", "shopify"},
       {},
       false,
       {2, 3, 4, 5}},
      {"skip drops matches", {}, {"shopify"}, false, {1, 2, 3, 5}},
      {"skip after filters", {"project"}, {"shopify"}, false, {1, 2, 3, 5}},
      {"two skips", {}, {"shopify", "maps"}, false, {2, 3, 5}},
      {"exact applies to skip", {}, {"shopify"}, true, {1, 2, 3, 4, 5}},
      {"exact skip of a whole name",
       {},
       {"dashboard_projection_maps_snapshot_fields"},
       true,
       {2, 3, 4, 5}},
      {"empty skip drops everything", {}, {""}, false, {}},
  };
  const std::vector<TestDescriptor> registry = registry_of(DASHBOARD_NAMES);
  for (const auto& row : cases) {
    RunOptions options;
    options.filters = row.filters;
    options.skip = row.skip;
    options.exact = row.exact;
    TESTRUN_INFO("row: ", row.label);
    // The expected text comes from a second registry built inside rows, so the two sides can be
    // compared by name but not by address.
    TESTRUN_EXPECT_EQ(selection_text(testrun::select_tests(options, pointers_to(registry))),
                      rows(row.expected));
  }
}

// The tag selection after the name filters and the ignored mode; a case without tags is
// selected only by an expression that asks for no tag it lacks.
TESTRUN_CASE(tag_selection_keeps_the_cases_its_expression_selects) {
  // The tag sets are chosen to tell the operators apart: one case has no tags, one has two, one is
  // both ignored and tagged "[.]", and one writes its tag with a capital letter, to be found by
  // "[fast]" and "[FAST]" alike.
  const std::vector<TestDescriptor> tagged{
      TestDescriptor{.name = "a plain case", .source_path = SOURCE},
      TestDescriptor{.name = "cart::adds", .source_path = SOURCE, .tags = "[db][slow]"},
      TestDescriptor{.name = "hidden", .ignore = true, .source_path = SOURCE, .tags = "[.][db]"},
      TestDescriptor{.name = "totals", .source_path = SOURCE, .tags = "[Fast]"},
  };
  const struct {
    std::string label;
    // Adjacent tags must all be present, a comma means either side is enough, and a tilde negates.
    // "[fast],[slow]" finds totals through its first half and cart::adds through its second, but
    // cart::adds comes first because registry order decides.
    std::string expression;
    std::function<void(RunOptions&)> options;
    std::string expected;
  } cases[] = {
      {"one tag", "[db]", [](RunOptions&) {}, "cart::adds hidden(ignored)"},
      {"both", "[db][slow]", [](RunOptions&) {}, "cart::adds"},
      {"either, in registry order", "[fast],[slow]", [](RunOptions&) {}, "cart::adds totals"},
      {"not", "~[db]", [](RunOptions&) {}, "a plain case totals"},
      {"any case of letters", "[FAST]", [](RunOptions&) {}, "totals"},
      {"hidden with the ignored", "[.]",
       [](RunOptions& o) { o.ignored_mode = IgnoredMode::include; }, "hidden"},
      {"after the name filters", "[db]", [](RunOptions& o) { o.filters = {"cart"}; }, "cart::adds"},
      {"after the ignored mode", "[db]", [](RunOptions& o) { o.ignored_mode = IgnoredMode::only; },
       "hidden"},
      {"a tag no case has", "[net]", [](RunOptions&) {}, ""},
  };
  for (const auto& row : cases) {
    RunOptions options;
    row.options(options);
    // The parser returns a variant. If it refused a row's expression, std::get would throw, so a
    // mistyped expression ends the case and cannot pass for an empty selection.
    options.tag_selection =
        std::get<testrun::TagExpression>(testrun::parse_tag_expression(row.expression));
    TESTRUN_INFO("row: ", row.label);
    TESTRUN_EXPECT_EQ(selection_text(testrun::select_tests(options, pointers_to(tagged))),
                      row.expected);
  }
}

// The split is over the selection, not over the registry: a filter that keeps every other
// name still gives shards of even sizes.
TESTRUN_CASE(shards_deal_out_the_selection_in_name_order) {
  // Ten names where those ending in 2 are ignored, so the ignored mode and the filter "1" each
  // pick every other row.
  std::vector<TestDescriptor> registry;
  for (std::string_view name : {"a1", "a2", "b1", "b2", "c1", "c2", "d1", "d2", "e1", "e2"}) {
    registry.push_back(
        TestDescriptor{.name = name, .ignore = name.ends_with('2'), .source_path = SOURCE});
  }
  struct Row {
    std::string label;
    std::vector<std::string> filters;
    testrun::IgnoredMode ignored_mode;
    Shard shard;
    std::string expected;
  };
  // A shard takes the positions that leave its index when divided by the total. Of ten cases,
  // shard 0 of 3 takes positions 0, 3, 6 and 9: a1, b2, d1 and e2. With the filter "1" the five
  // names left are renumbered, so shard 1 of 2 gets b1 and d1; by registry position all five would
  // be even and that shard would be empty.
  const std::vector<Row> rows{
      {"one shard", {}, testrun::IgnoredMode::normal, {0, 1}, "a1 a2 b1 b2 c1 c2 d1 d2 e1 e2"},
      {"first of three", {}, testrun::IgnoredMode::normal, {0, 3}, "a1 b2 d1 e2"},
      {"last of three", {}, testrun::IgnoredMode::normal, {2, 3}, "b1 c2 e1"},
      {"filtered, first of two", {"1"}, testrun::IgnoredMode::normal, {0, 2}, "a1 c1 e1"},
      {"filtered, second of two", {"1"}, testrun::IgnoredMode::normal, {1, 2}, "b1 d1"},
      {"ignored only", {}, testrun::IgnoredMode::only, {1, 2}, "b2 d2"},
      {"more shards than cases", {"c"}, testrun::IgnoredMode::normal, {4, 5}, ""},
  };
  for (const Row& row : rows) {
    RunOptions options;
    options.filters = row.filters;
    options.ignored_mode = row.ignored_mode;
    options.shard = row.shard;
    // The names are joined without the ignored mark, since in normal mode a2, b2 and the like keep
    // their flag and selection_text would add it to the expected texts.
    std::string names;
    std::vector<const TestDescriptor*> pointers;
    for (const TestDescriptor& test : registry) {
      pointers.push_back(&test);
    }
    // Binding the loop to the member of the returned temporary keeps the whole Selection alive
    // until the loop ends.
    for (const TestDescriptor* test : testrun::select_tests(options, pointers).tests) {
      names += (names.empty() ? "" : " ") + std::string(test->name);
    }
    check_row(row.label, names, row.expected);
  }
}

// A given seed is used even when shuffling was not asked for, and it wins over the clock; the
// clock supplies a seed only when shuffle is set without one.
TESTRUN_CASE(shuffle_seed_of_a_run) {
  using std::chrono::nanoseconds;
  using std::chrono::system_clock;
  // The cast is needed because a system_clock tick may be coarser than a nanosecond. The last
  // digits can be lost then, which is why the expected seed is computed from this time point and
  // not written out again.
  const system_clock::time_point later(
      std::chrono::duration_cast<system_clock::duration>(nanoseconds(1'700'000'000'123'456'789)));
  const system_clock::time_point epoch{};
  const struct {
    std::string label;
    bool shuffle;
    // Optional, so that a given seed of 0 stays distinct from no seed at all.
    std::optional<std::uint64_t> seed;
    system_clock::time_point now;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"not shuffled", false, std::nullopt, later, std::nullopt},
      {"the given seed", false, 7, later, 7},
      {"the given seed wins over the clock", true, 0, later, 0},
      {"the clock in nanoseconds", true, std::nullopt, later,
       std::chrono::duration_cast<nanoseconds>(later.time_since_epoch()).count()},
      {"the epoch itself", true, std::nullopt, epoch, 0},
  };
  for (const auto& row : cases) {
    RunOptions options;
    options.shuffle = row.shuffle;
    options.shuffle_seed = row.seed;
    TESTRUN_INFO("row: ", row.label);
    // Both optionals are turned into text, which lets "no value" and a number be compared in the
    // same way.
    TESTRUN_EXPECT_EQ(testrun::debug_repr(testrun::run_shuffle_seed(options, row.now)),
                      testrun::debug_repr(row.expected));
  }

  RunOptions shuffled;
  shuffled.shuffle = true;
  // Stays empty if nothing is thrown, and an empty message fails the prefix check below. The
  // call's result can therefore be dropped without a missing failure going unnoticed.
  std::string message;
  try {
    testrun::run_shuffle_seed(shuffled, epoch - std::chrono::seconds(1));
  } catch (const testrun::InternalFailure& failure) {
    message = failure.message;
  }
  TESTRUN_ASSERT_AS(message.starts_with("Failed to get system time"),
                    "a clock before the epoch stops the run");
}

TESTRUN_CASE(shuffled_orders_match_independent_vectors) {
  // Orders computed once by a short Python script that implements the shuffle on top of
  // CPython 3.11's bytes hash (SipHash-1-3, zero key under PYTHONHASHSEED=0); positions are
  // 1-based rows of the registry.
  const struct {
    // The seeds include both ends of the 64-bit range, 0 and 18446744073709551615. Expected
    // positions are read in output order: seed 7 with {2, 3, 1} puts the second name first and the
    // first name last.
    std::uint64_t seed;
    std::size_t count;
    std::vector<int> expected;
  } cases[] = {
      {0, 5, {4, 3, 5, 1, 2}},
      {1, 5, {1, 2, 5, 3, 4}},
      {42, 5, {3, 5, 2, 4, 1}},
      {18446744073709551615u, 5, {5, 3, 4, 1, 2}},
      {7, 3, {2, 3, 1}},
      {42, 1, {1}},
      {42, 0, {}},
  };
  for (const auto& row : cases) {
    // Takes the first count names, so count must not pass five. This copy has to outlive the
    // registry below, whose rows view its strings.
    const std::vector<std::string> names(DASHBOARD_NAMES.begin(),
                                         DASHBOARD_NAMES.begin() + static_cast<long>(row.count));
    const std::string label =
        "seed " + std::to_string(row.seed) + " over " + std::to_string(row.count) + " names";
    const std::vector<TestDescriptor> registry = registry_of(names);
    TESTRUN_INFO("row: ", label);
    TESTRUN_EXPECT_EQ(selection_text(testrun::shuffle_tests(row.seed, pointers_to(registry))),
                      rows(row.expected));
  }
}

TESTRUN_CASE(siphash_matches_independent_vectors) {
  // Computed with CPython 3.11, whose bytes hash is SipHash-1-3 with a zero key under
  // PYTHONHASHSEED=0 (sys.hash_info.algorithm == "siphash13"): hash(b"...") % 2**64.
  std::string counting;
  // Bytes 0 to 63 fill eight whole 8-byte words. The first byte is zero, so a hash that stopped at
  // a terminator would see an empty input.
  for (int i = 0; i < 64; ++i) {
    counting.push_back(static_cast<char>(i));
  }
  const struct {
    // SipHash reads 8-byte words and packs the leftover bytes with the length into a final one, so
    // inputs of 7, 8 and 9 bytes lie on both sides of a word's border. The row with bytes above
    // 127 gives its length, because a plain literal would end at its zero byte.
    std::string bytes;
    std::uint64_t expected;
  } cases[] = {
      {"a", 4644417185603328019u},
      {"abc", 13851880170939887858u},
      {"abcdefg", 7904145750247929094u},
      {"abcdefgh", 4574395652268504554u},
      {"abcdefghi", 17913969820989044453u},
      {"0123456789abcdef", 2108444454683020324u},
      {"The quick brown fox jumps over the lazy dog", 10229494255719302430u},
      {std::string("\xff\x00\x80", 3), 11329328844132523258u},
      {counting, 8493894268803903686u},
  };
  for (const auto& row : cases) {
    TESTRUN_CAPTURE(row.bytes);
    TESTRUN_EXPECT_EQ(testrun::siphash13(row.bytes), row.expected);
  }
}

// The order is option, then setting, then processor count, with 1 as the floor. A setting that
// loses to the option is not even complained about: option 3 with the setting "abc" gives 3.
TESTRUN_CASE(worker_count_precedence) {
  const struct {
    std::string label;
    std::optional<std::size_t> test_threads;
    std::map<std::string, std::string> settings;
    std::size_t processors;
    // Holds either the count in digits or the complete failure message, so accepted and refused
    // settings share one table. The number refused as too large is 2 to the power of 64, and the
    // line break is expected as a backslash and an n, which keeps the message on one line.
    std::string expected;
  } cases[] = {
      {"option wins over setting and processors", 2, {{"TESTRUN_THREADS", "5"}}, 8, "2"},
      {"option wins over a bad setting", 3, {{"TESTRUN_THREADS", "abc"}}, 8, "3"},
      {"setting wins over processors", std::nullopt, {{"TESTRUN_THREADS", "5"}}, 8, "5"},
      {"setting with plus", std::nullopt, {{"TESTRUN_THREADS", "+6"}}, 8, "6"},
      {"processors", std::nullopt, {}, 8, "8"},
      {"no processor count gives 1", std::nullopt, {}, 0, "1"},
      {"setting 0",
       std::nullopt,
       {{"TESTRUN_THREADS", "0"}},
       8,
       "TESTRUN_THREADS is `0`, should be a positive integer."},
      {"setting empty",
       std::nullopt,
       {{"TESTRUN_THREADS", ""}},
       8,
       "TESTRUN_THREADS is ``, should be a positive integer."},
      {"setting negative",
       std::nullopt,
       {{"TESTRUN_THREADS", "-2"}},
       8,
       "TESTRUN_THREADS is `-2`, should be a positive integer."},
      {"setting not a number",
       std::nullopt,
       {{"TESTRUN_THREADS", "two"}},
       8,
       "TESTRUN_THREADS is `two`, should be a positive integer."},
      {"setting too large",
       std::nullopt,
       {{"TESTRUN_THREADS", "18446744073709551616"}},
       8,
       "TESTRUN_THREADS is `18446744073709551616`, should be a positive integer."},
      {"setting with a line break, escaped",
       std::nullopt,
       {{"TESTRUN_THREADS", "4\nerror: forged line"}},
       8,
       "TESTRUN_THREADS is `4\\nerror: forged line`, should be a positive integer."},
  };
  for (const auto& row : cases) {
    RunOptions options;
    options.test_threads = row.test_threads;
    std::string actual;
    try {
      // The processor count is passed in, so the rows give the same result on any machine.
      actual = std::to_string(
          testrun::worker_count(options, settings_lookup(row.settings), row.processors));
    } catch (const testrun::InternalFailure& failure) {
      actual = failure.message;
    }
    TESTRUN_INFO("row: ", row.label);
    TESTRUN_EXPECT_EQ(actual, row.expected);
  }

  // Without option and setting, the platform's processor count decides.
  TESTRUN_ASSERT_EQ(testrun::worker_count(RunOptions{}, settings_lookup({})),
                    testrun::platform::available_processors());
}
