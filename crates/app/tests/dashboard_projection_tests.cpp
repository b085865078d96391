// The dashboard projection's test program: the snapshot fixture, five cases that pin the
// projection's rules down, and the table of cases handed to the runner.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/external.hpp"
#include "dashboard/projection.hpp"
#include "dashboard/types.hpp"
#include "testrun/table.hpp"

using dashboard::CardState;
using dashboard::Duration;
using dashboard::OrderNote;
using dashboard::OrderSnapshot;
using dashboard::UNIX_EPOCH;

// The source file as the build records it; every row of the table names it.
constexpr std::string_view SOURCE_PATH = __FILE__;

// A complete snapshot with the given id and customer name and every other field empty:
// optional texts absent, lists empty, flags false, no fetch instant.
OrderSnapshot base_snapshot(std::string_view id, std::string_view customer_name) {
  // Designated initializers must follow the declaration order of OrderSnapshot, so a field
  // reordered there has to move here too. The cases start from this value and set just the fields
  // their rule depends on; with no notes and no fetch instant, an untouched snapshot projects to a
  // MissingNote card that is not stale.
  return OrderSnapshot{
      .id = std::string(id),
      .customer_name = std::string(customer_name),
      .contact = std::nullopt,
      .avatar_id = std::nullopt,
      .customer_id = std::nullopt,
      .order_id = std::nullopt,
      .extra_text_1 = std::nullopt,
      .status = std::nullopt,
      .status_date = std::nullopt,
      .items = {},
      .extra_pairs = {},
      .notes = {},
      .partial_payload = false,
      .fetched_at = std::nullopt,
      .extra_flag = false,
      .extra_text_2 = std::nullopt,
      .extra_text_3 = std::nullopt,
      .extra_text_4 = std::nullopt,
      .extra_text_5 = std::nullopt,
      .extra_text_6 = std::nullopt,
      .extra_list_1 = {},
      .extra_list_2 = {},
  };
}

// Covers the plain path: status and date pass through, the note is tidied and the card is Ready.
// The snapshot is written out in full instead of starting from base_snapshot.
void dashboard_projection_maps_snapshot_fields() {
  const std::vector<OrderSnapshot> snapshots{OrderSnapshot{
      .id = "r-1",
      .customer_name = "Morgan",
      .contact = std::nullopt,
      .avatar_id = std::nullopt,
      .customer_id = std::nullopt,
      .order_id = std::nullopt,
      .extra_text_1 = std::nullopt,
      .status = "In Transit",
      .status_date = "2026-02-27",
      .items = {"Hoodie", "Mug"},
      .extra_pairs = {},
      .notes = {OrderNote{.date = "2026-02-27", .body = "  Packed and waiting pickup  "}},
      .partial_payload = false,
      .fetched_at = UNIX_EPOCH + Duration::from_seconds(100),
      .extra_flag = false,
      .extra_text_2 = std::nullopt,
      .extra_text_3 = std::nullopt,
      .extra_text_4 = std::nullopt,
      .extra_text_5 = std::nullopt,
      .extra_text_6 = std::nullopt,
      .extra_list_1 = {},
      .extra_list_2 = {},
  }};
  // Gives an age of 160 - 100 = 60 seconds, far below the 43,200 of STALE_AFTER.
  const auto now = UNIX_EPOCH + Duration::from_seconds(160);

  const auto cards = dashboard::project_snapshot(snapshots, "", now);

  // Pins one card per snapshot before the first element is read.
  TESTRUN_ASSERT_EQ(cards.size(), 1U);
  const auto& card = testrun::element_at(cards, 0);
  TESTRUN_ASSERT_EQ(card.customer_name, "Morgan");
  TESTRUN_ASSERT_EQ(card.status, "In Transit");
  TESTRUN_ASSERT_EQ(card.status_date, std::optional<std::string>("2026-02-27"));
  TESTRUN_ASSERT_EQ(card.note_preview, "Packed and waiting pickup");
  TESTRUN_ASSERT(!card.stale);
  TESTRUN_ASSERT_EQ(card.state, CardState::Ready);
}

// Shows that a partial payload outranks a missing note: the fixture has no notes, so note_preview
// alone would give MissingNote, yet card_state must return MissingPartialData. The preview text
// still reads "Missing", because only the state is overridden.
void dashboard_projection_tests_flags_partial_payloads_as_missing() {
  auto snapshot = base_snapshot("r-2", "Taylor");
  snapshot.status = std::nullopt;
  snapshot.fetched_at = UNIX_EPOCH + Duration::from_seconds(1);
  snapshot.partial_payload = true;
  // The age is 43,203 - 1 = 43,202 seconds, two more than STALE_AFTER, so the card is stale. An
  // age of exactly 43,200 would not be, since the comparison is strict.
  const auto now = UNIX_EPOCH + Duration::from_seconds(43'203);

  // The one-element vector is a temporary that ends with this statement. The cards can be read
  // afterwards because they own copies of their texts and lists.
  const auto cards = dashboard::project_snapshot(std::vector{snapshot}, "", now);

  const auto& card = testrun::element_at(cards, 0);
  TESTRUN_ASSERT_EQ(card.status, "Missing");
  TESTRUN_ASSERT_EQ(card.note_preview, "Missing");
  TESTRUN_ASSERT_EQ(card.state, CardState::MissingPartialData);
  TESTRUN_ASSERT(card.stale);
}

// The counterpart of the partial-payload case: the payload is complete and status, date and items
// are set, so the empty note list alone decides the state.
void dashboard_projection_tests_missing_note_uses_missing_note_state() {
  auto snapshot = base_snapshot("r-3", "Ari");
  snapshot.status = "Delivered";
  snapshot.status_date = "2026-02-28";
  snapshot.items = {"Poster"};
  snapshot.fetched_at = UNIX_EPOCH + Duration::from_seconds(20);
  const auto now = UNIX_EPOCH + Duration::from_seconds(25);

  const auto cards = dashboard::project_snapshot(std::vector{snapshot}, "", now);

  const auto& card = testrun::element_at(cards, 0);
  TESTRUN_ASSERT_EQ(card.state, CardState::MissingNote);
  TESTRUN_ASSERT_EQ(card.note_preview, "Missing");
}

// Both links are built from the same slug but different ids, so swapping the order and customer
// ids or paths would fail the comparison.
void project_snapshot_constructs_shopify_customer_url_from_id_and_slug() {
  auto snapshot = base_snapshot("r-url", "URLTest");
  snapshot.customer_id = "cust-123";
  snapshot.order_id = "ord-456";
  snapshot.status = "Shipped";
  snapshot.items = {"Test Item"};
  snapshot.notes = {OrderNote{.date = "", .body = "A note"}};
  snapshot.fetched_at = UNIX_EPOCH + Duration::from_seconds(100);
  const auto now = UNIX_EPOCH + Duration::from_seconds(200);

  const auto cards = dashboard::project_snapshot(std::vector{snapshot}, "quartzhaven", now);

  const auto& card = testrun::element_at(cards, 0);
  // Taking the host from ADMIN_HOST lets the expected links follow the build's setting, while the
  // scheme and paths are spelled out so that a change to those constants is noticed.
  const std::string site = std::string("https://") + std::string(dashboard::ADMIN_HOST);
  TESTRUN_ASSERT_EQ(card.shopify_customer_url,
                    std::optional(site + "/store/quartzhaven/customers/cust-123"));
  TESTRUN_ASSERT_EQ(card.shopify_order_url,
                    std::optional(site + "/store/quartzhaven/orders/ord-456"));
}

// A slug is passed, yet neither link may appear: the absent id alone decides. An id that is
// present but empty would still produce a link.
void project_snapshot_returns_none_urls_when_ids_absent() {
  const auto snapshot = base_snapshot("r-nourl", "NoURL");
  const auto now = UNIX_EPOCH + Duration::from_seconds(100);

  const auto cards = dashboard::project_snapshot(std::vector{snapshot}, "anystore", now);

  const auto& card = testrun::element_at(cards, 0);
  TESTRUN_ASSERT_AS(!card.shopify_customer_url.has_value(), "card.shopify_customer_url.is_none()");
  TESTRUN_ASSERT_AS(!card.shopify_order_url.has_value(), "card.shopify_order_url.is_none()");
}

// Every row: not ignored, no ignore message, no should-panic, neither compile-fail nor
// no-run, an integration test. The positions locate each case's function name above; a test
// of the suite reads this file to keep them true.
constexpr testrun::TestDescriptor integration_case(std::string_view name, std::uint32_t line,
                                                   testrun::TestFunction function) {
  // Columns count from 1 and "void " takes five characters. The end column lies one past the name:
  // 41 characters starting at column 6 end at 47.
  constexpr std::uint32_t NAME_COLUMN = 6;  // after "void "
  return testrun::TestDescriptor{
      .name = name,
      .ignore = false,
      .ignore_message = std::nullopt,
      .source_path = SOURCE_PATH,
      .start_line = line,
      .start_col = NAME_COLUMN,
      .end_line = line,
      .end_col = NAME_COLUMN + static_cast<std::uint32_t>(name.size()),
      .should_panic = {},
      .compile_fail = false,
      .no_run = false,
      .kind = testrun::TestKind::integration,
      .function = function,
  };
}

// Name, position and function are given separately and must agree. Adding or removing text above a
// case shifts its start_line and that of the cases after it, so those values must be updated
// together.
constexpr testrun::TestDescriptor MAPS_SNAPSHOT_FIELDS =
    integration_case("dashboard_projection_maps_snapshot_fields", 52,
                     testrun::test_fn<&dashboard_projection_maps_snapshot_fields>());
constexpr testrun::TestDescriptor FLAGS_PARTIAL_PAYLOADS = integration_case(
    "dashboard_projection_tests_flags_partial_payloads_as_missing", 91,
    testrun::test_fn<&dashboard_projection_tests_flags_partial_payloads_as_missing>());
constexpr testrun::TestDescriptor MISSING_NOTE_STATE = integration_case(
    "dashboard_projection_tests_missing_note_uses_missing_note_state", 107,
    testrun::test_fn<&dashboard_projection_tests_missing_note_uses_missing_note_state>());
constexpr testrun::TestDescriptor CUSTOMER_URL_FROM_ID_AND_SLUG = integration_case(
    "project_snapshot_constructs_shopify_customer_url_from_id_and_slug", 122,
    testrun::test_fn<&project_snapshot_constructs_shopify_customer_url_from_id_and_slug>());
constexpr testrun::TestDescriptor NONE_URLS_WHEN_IDS_ABSENT =
    integration_case("project_snapshot_returns_none_urls_when_ids_absent", 142,
                     testrun::test_fn<&project_snapshot_returns_none_urls_when_ids_absent>());

// Holds pointers to the descriptors, which have static storage, so their addresses are usable in a
// constant expression. A new case needs its descriptor entered here, at its place in name order,
// or it is not handed to the runner.
constexpr std::array REGISTERED_TESTS{
    &MAPS_SNAPSHOT_FIELDS,          &FLAGS_PARTIAL_PAYLOADS,    &MISSING_NOTE_STATE,
    &CUSTOMER_URL_FROM_ID_AND_SLUG, &NONE_URLS_WHEN_IDS_ABSENT,
};
// Turns a misplaced or repeated name into a build error; "dashboard_..." sorts before
// "project_...", and "..._maps" before "..._tests".
static_assert(testrun::names_sorted_and_unique(REGISTERED_TESTS));

// Reaching the end of main yields exit status 0, so a failing status has to come from within the
// runner's call.
int main() {
  testrun::run_registered_tests(REGISTERED_TESTS);
}
