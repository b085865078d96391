// Projecting snapshots into cards: the card's fields, the status label selection, the admin
// links, freshness and readiness.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/external.hpp"
#include "dashboard/projection.hpp"
#include "dashboard/types.hpp"
#include "projection_checks.hpp"
#include "testrun/testrun.hpp"

using dashboard::CardState;
using dashboard::DashboardCard;
using dashboard::Duration;
using dashboard::Instant;
using dashboard::LabeledStatus;
using dashboard::OptionalText;
using dashboard::OrderNote;
using dashboard::OrderSnapshot;
using dashboard::unix_epoch_plus_seconds;
using projection_checks::bare_snapshot;
using projection_checks::check_row;

namespace {

using Texts = std::vector<std::string>;

// Builds on the bare snapshot and sets just the fields that the label selection reads, so a row
// differs from the others in status, date and items alone.
OrderSnapshot labelled(std::string id, OptionalText status, OptionalText status_date, Texts items) {
  OrderSnapshot snapshot = bare_snapshot(std::move(id), "Morgan");
  snapshot.status = std::move(status);
  snapshot.status_date = std::move(status_date);
  snapshot.items = std::move(items);
  return snapshot;
}

// Every field set to a distinct value, the partial flag included.
OrderSnapshot full_snapshot() {
  // The name is split into two literals because a hex escape takes every hex digit that follows,
  // and the "a" of "ara" would be read as part of it. The slashes in avatar_id make the lookup
  // refuse it, so the result does not depend on files on the machine.
  return OrderSnapshot{
      .id = "r-full",
      .customer_name =
          "\xC3\x9F"
          "ara",
      .contact = "sara@example.test",
      .avatar_id = "no-such-avatar/../x",
      .customer_id = "cust-9",
      .order_id = "ord-9",
      .extra_text_1 = "one",
      .status = "Returned",
      .status_date = "2026-03-01",
      .items = {"Lamp", "Desk"},
      .extra_pairs = {{"colour", "red"}, {"size", std::nullopt}},
      .notes = {{"2026-03-01", "Left at\tdoor"}},
      .partial_payload = true,
      .fetched_at = unix_epoch_plus_seconds(1'000),
      .extra_flag = true,
      .extra_text_2 = "two",
      .extra_text_3 = "three",
      .extra_text_4 = "four",
      .extra_text_5 = "five",
      .extra_text_6 = "six",
      .extra_list_1 = {"a"},
      .extra_list_2 = {"b", "c"},
  };
}

// Projects a list of one. The size is checked before front() is used, since front() on an empty
// vector is undefined; the card is then moved out of the local vector, which is about to be
// destroyed.
DashboardCard project_one(const OrderSnapshot& snapshot, std::string_view store_slug, Instant now) {
  const std::vector<OrderSnapshot> snapshots{snapshot};
  std::vector<DashboardCard> cards = dashboard::project_snapshot(snapshots, store_slug, now);
  TESTRUN_ASSERT_EQ(cards.size(), std::size_t{1});
  return std::move(cards.front());
}

// Takes the host from the dashboard's own constant, so the expected links fix the path layout and
// not the host name. The path must bring its leading slash.
std::string admin_link(std::string_view path) {
  return "https://" + std::string(dashboard::ADMIN_HOST) + std::string(path);
}

// Gives access to single ticks and to the ends of the 64-bit range, which whole seconds after the
// Unix epoch cannot express.
constexpr Instant at_ticks(std::int64_t ticks) {
  return Instant{ticks};
}

}  // namespace

// Whether there is a link depends on the id being present, not on its content or on the slug. An
// absent id gives no link, while an empty id or an empty slug still gives one.
TESTRUN_CASE(admin_links_insert_slug_and_id_unchanged) {
  struct Row {
    std::string_view label;
    OptionalText id;
    std::string_view slug;
    OptionalText expected_order;
    OptionalText expected_customer;
  };
  // Empty parts leave their slashes in place: an empty id ends the link in "/orders/", and an
  // empty slug gives "/store//orders/". Spaces and the characters ? # % go in as they are, so an
  // id can change how a browser splits the link.
  const Row rows[] = {
      {"slug and id", "ord-456", "quartzhaven", admin_link("/store/quartzhaven/orders/ord-456"),
       admin_link("/store/quartzhaven/customers/ord-456")},
      {"absent id with a slug", std::nullopt, "quartzhaven", std::nullopt, std::nullopt},
      {"absent id, empty slug", std::nullopt, "", std::nullopt, std::nullopt},
      {"empty id", "", "quartzhaven", admin_link("/store/quartzhaven/orders/"),
       admin_link("/store/quartzhaven/customers/")},
      {"empty slug", "cust-123", "", admin_link("/store//orders/cust-123"),
       admin_link("/store//customers/cust-123")},
      {"nothing trimmed or encoded", " A b/?#% ", "Shop Name",
       admin_link("/store/Shop Name/orders/ A b/?#% "),
       admin_link("/store/Shop Name/customers/ A b/?#% ")},
  };
  for (const Row& row : rows) {
    check_row(row.label, dashboard::order_admin_url(row.id, row.slug), row.expected_order);
    check_row(row.label, dashboard::customer_admin_url(row.id, row.slug), row.expected_customer);
  }
}

// Guards against one id deciding both links, or one link being dropped because the other id is
// absent. The expected values also differ in their ids, so a swap of the two would show.
TESTRUN_CASE(card_links_are_independent_of_each_other) {
  struct Row {
    std::string_view label;
    OptionalText customer_id;
    OptionalText order_id;
    OptionalText expected_customer_url;
    OptionalText expected_order_url;
  };
  const Row rows[] = {
      {"both ids", "cust-123", "ord-456", admin_link("/store/quartzhaven/customers/cust-123"),
       admin_link("/store/quartzhaven/orders/ord-456")},
      {"order id only", std::nullopt, "ord-456", std::nullopt,
       admin_link("/store/quartzhaven/orders/ord-456")},
      {"customer id only", "cust-123", std::nullopt,
       admin_link("/store/quartzhaven/customers/cust-123"), std::nullopt},
      {"no ids", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    OrderSnapshot snapshot = bare_snapshot("r-url", "URLTest");
    snapshot.customer_id = row.customer_id;
    snapshot.order_id = row.order_id;
    const DashboardCard card = project_one(snapshot, "quartzhaven", unix_epoch_plus_seconds(0));
    check_row(row.label, card.shopify_customer_url, row.expected_customer_url);
    check_row(row.label, card.shopify_order_url, row.expected_order_url);
  }
}

// A partial payload decides the state before the notes are looked at. For a complete payload the
// first note alone counts, and it must hold more than whitespace.
TESTRUN_CASE(card_state_prefers_partial_payload_then_missing_note) {
  struct Row {
    std::string_view label;
    bool partial_payload;
    std::vector<OrderNote> notes;
    CardState expected;
  };
  // In the blank-note row the first text " \t " trims to nothing, and the second note "later" does
  // not make up for it: the state is MissingNote. The last row shows that Ready asks for no
  // status, contact, ids or fetch instant.
  const Row rows[] = {
      {"partial without notes", true, {}, CardState::MissingPartialData},
      {"partial with a note", true, {{"", "A note"}}, CardState::MissingPartialData},
      {"complete without notes", false, {}, CardState::MissingNote},
      {"complete with a blank first note",
       false,
       {{"", " \t "}, {"", "later"}},
       CardState::MissingNote},
      {"complete with a note and nothing else", false, {{"", "A note"}}, CardState::Ready},
  };
  for (const Row& row : rows) {
    OrderSnapshot snapshot = bare_snapshot("r-2", "Taylor");
    snapshot.partial_payload = row.partial_payload;
    snapshot.notes = row.notes;
    check_row(row.label, project_one(snapshot, "", unix_epoch_plus_seconds(0)).state, row.expected);
  }
}

// The raw status and its label are separate: "In Transit" is labelled "Shipped", while a raw
// status "Shipped" has no label. Without a label, the label's date and items stay empty even when
// the snapshot has both.
TESTRUN_CASE(card_status_label_fields_come_from_a_labelled_status_only) {
  struct Row {
    std::string_view label;
    OptionalText status;
    OptionalText status_date;
    Texts items;
    std::string_view expected_status;
    LabeledStatus expected_label;
  };
  // Absent and empty status differ on the card: absent is shown as "Missing", empty stays empty.
  // Neither is labelled. A labelled status without a date gets an empty label date.
  const Row rows[] = {
      {"labelled with date",
       "In Transit",
       "2026-02-27",
       {"Hoodie", "Mug"},
       "In Transit",
       {"Shipped", "2026-02-27", {"Hoodie", "Mug"}}},
      {"labelled without date",
       "Delivered",
       std::nullopt,
       {"Poster"},
       "Delivered",
       {"Delivered", "", {"Poster"}}},
      {"unlabelled status", "Shipped", "2026-02-27", {"Test Item"}, "Shipped", {}},
      {"empty status", "", "2026-02-27", {"Test Item"}, "", {}},
      {"absent status", std::nullopt, "2026-02-27", {"Test Item"}, "Missing", {}},
  };
  for (const Row& row : rows) {
    const OrderSnapshot snapshot = labelled("r-3", row.status, row.status_date, row.items);
    const DashboardCard card = project_one(snapshot, "", unix_epoch_plus_seconds(0));
    check_row(row.label, card.status, row.expected_status);
    // Gathers the three label fields into one value, so they are compared together and with the
    // same type that latest_labeled_status returns.
    check_row(row.label, LabeledStatus{card.status_label, card.label_date, card.label_items},
              row.expected_label);
    // The plain items and date are copied whether or not the status has a label, and here the date
    // keeps the difference between absent and empty.
    check_row(row.label, card.items, row.items);
    check_row(row.label, card.status_date, row.status_date);
  }
}

// Checks ownership in three directions: projection leaves its input alone, cards outlive the
// snapshots, and cards made from equal snapshots share no storage.
TESTRUN_CASE(cards_own_their_values_and_leave_snapshots_unchanged) {
  std::vector<OrderSnapshot> snapshots{full_snapshot(), full_snapshot()};
  const std::vector<OrderSnapshot> before = snapshots;
  std::vector<DashboardCard> cards = dashboard::project_snapshot(snapshots, "s", Instant{});
  TESTRUN_ASSERT(snapshots == before);
  const DashboardCard first = cards.front();
  // clear destroys the snapshots with their strings and lists. A card that still pointed into them
  // would read freed memory in the comparisons below.
  snapshots.clear();
  snapshots.shrink_to_fit();
  TESTRUN_ASSERT(cards.front() == first);
  TESTRUN_ASSERT_EQ(cards.front().note_preview, "Left at door");
  // Both cards came from equal snapshots, so a shared item list would show "changed" in the second
  // card too.
  cards.front().items.front() = "changed";
  TESTRUN_ASSERT_EQ(cards.back().items.front(), "Lamp");
}

// Stale means strictly older than twelve hours. An unknown age, from a missing fetch instant or
// from a clock that lies before the fetch, is not stale.
TESTRUN_CASE(freshness_compares_the_age_with_twelve_hours) {
  constexpr std::int64_t epoch = dashboard::UNIX_EPOCH.ticks;
  // The limit in ticks. One tick is 100 nanoseconds, so rows can sit exactly on the limit and one
  // tick to either side of it.
  constexpr std::int64_t twelve_hours = 43'200 * dashboard::TICKS_PER_SECOND;
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  struct Row {
    std::string_view label;
    std::optional<Instant> fetched_at;
    Instant now;
    std::optional<Duration> expected_age;
    bool expected_stale;
  };
  // The second part of a Duration is in nanoseconds: one tick over the limit is {43200, 100}, one
  // tick under is {43199, 999999900}. The widest span is 2^64 - 1 = 18446744073709551615 ticks, or
  // 1844674407370 s and 9551615 ticks (955161500 ns). That difference does not fit a signed 64-bit
  // integer.
  const Row rows[] = {
      {"60 s old", unix_epoch_plus_seconds(100), unix_epoch_plus_seconds(160), Duration{60, 0},
       false},
      {"43,202 s old", unix_epoch_plus_seconds(1), unix_epoch_plus_seconds(43'203),
       Duration{43'202, 0}, true},
      {"exactly 12 h", at_ticks(epoch), at_ticks(epoch + twelve_hours), Duration{43'200, 0}, false},
      {"12 h and one tick", at_ticks(epoch), at_ticks(epoch + twelve_hours + 1),
       Duration{43'200, 100}, true},
      {"one tick under 12 h", at_ticks(epoch), at_ticks(epoch + twelve_hours - 1),
       Duration{43'199, 999'999'900}, false},
      {"same instant", unix_epoch_plus_seconds(5), unix_epoch_plus_seconds(5), Duration{0, 0},
       false},
      {"now one second before the fetch", unix_epoch_plus_seconds(10), unix_epoch_plus_seconds(9),
       std::nullopt, false},
      {"now one tick before the fetch", at_ticks(epoch + 1), at_ticks(epoch), std::nullopt, false},
      {"no fetch instant", std::nullopt, unix_epoch_plus_seconds(1'000'000), std::nullopt, false},
      {"fetched before 1601", at_ticks(-1), at_ticks(twelve_hours), Duration{43'200, 100}, true},
      {"widest span", at_ticks(min), at_ticks(max), Duration{1'844'674'407'370, 955'161'500}, true},
  };
  for (const Row& row : rows) {
    // The age and the staleness are checked on their own first, then once more through a projected
    // card, which shows that the projection applies the same rule to the snapshot's instant and
    // now.
    const std::optional<Duration> age = dashboard::snapshot_age(row.fetched_at, row.now);
    check_row(row.label, age, row.expected_age);
    check_row(row.label, dashboard::is_stale(age), row.expected_stale);

    OrderSnapshot snapshot = bare_snapshot("r-2", "Taylor");
    snapshot.fetched_at = row.fetched_at;
    const DashboardCard card = project_one(snapshot, "", row.now);
    check_row(row.label, card.stale, row.expected_stale);
    check_row(row.label, card.fetched_at, row.fetched_at);
  }
}

// Dates are compared as byte strings and not parsed. Snapshots without a labelled status are left
// out before the comparison, an absent date counts as empty, and on equal dates the later entry of
// the list wins.
TESTRUN_CASE(latest_labeled_status_picks_the_greatest_date_then_the_last) {
  struct Row {
    std::string_view label;
    std::vector<OrderSnapshot> snapshots;
    LabeledStatus expected;
  };
  // "2026-02" is a proper prefix of "2026-02-27" and therefore smaller. The byte C3 is 195 and
  // beats "z" (122); compared as a signed char it would be -61 and lose. With "In Transit" of
  // 2026-02-27 next to an unlabelled "Shipped" of 2027-01-01, the result is the label "Shipped"
  // with the date and items of the first.
  const Row rows[] = {
      {"later date first",
       {labelled("a", "Delivered", "2026-02-28", {"A"}),
        labelled("b", "In Transit", "2026-02-27", {"B"})},
       {"Delivered", "2026-02-28", {"A"}}},
      {"later date last",
       {labelled("a", "In Transit", "2026-02-27", {"A"}),
        labelled("b", "Delivered", "2026-02-28", {"B"})},
       {"Delivered", "2026-02-28", {"B"}}},
      {"equal dates: the later in the list",
       {labelled("a", "In Transit", "2026-02-27", {"A"}),
        labelled("b", "Returned", "2026-02-27", {"B"}),
        labelled("c", "Delivered", "2026-01-01", {"C"})},
       {"Returned", "2026-02-27", {"B"}}},
      {"unlabelled later date never wins",
       {labelled("a", "In Transit", "2026-02-27", {"A"}),
        labelled("b", "Shipped", "2027-01-01", {"B"}),
        labelled("c", std::nullopt, "2028-01-01", {"C"}), labelled("d", "", "2029-01-01", {"D"})},
       {"Shipped", "2026-02-27", {"A"}}},
      {"absent date loses to any date",
       {labelled("a", "Return In Transit", "0", {"A"}),
        labelled("b", "Delivered", std::nullopt, {"B"})},
       {"Returning", "0", {"A"}}},
      {"absent dates tie: the later in the list",
       {labelled("a", "Delivered", std::nullopt, {"A"}),
        labelled("b", "Returned", std::nullopt, {"B"})},
       {"Returned", "", {"B"}}},
      {"empty date ties with absent",
       {labelled("a", "Delivered", "", {"A"}), labelled("b", "Returned", std::nullopt, {"B"})},
       {"Returned", "", {"B"}}},
      {"proper prefix is smaller",
       {labelled("a", "Delivered", "2026-02-27", {"A"}),
        labelled("b", "Returned", "2026-02", {"B"})},
       {"Delivered", "2026-02-27", {"A"}}},
      {"bytes compare unsigned",
       {labelled("a", "Delivered", "\xC3\xA9", {"A"}), labelled("b", "Returned", "z", {"B"})},
       {"Delivered", "\xC3\xA9", {"A"}}},
      {"no candidates", {labelled("a", "Shipped", "2026-02-27", {"A"})}, {}},
      {"empty list", {}, {}},
  };
  for (const Row& row : rows) {
    check_row(row.label, dashboard::latest_labeled_status(row.snapshots), row.expected);
  }
}

// The card keeps "not given" apart from "given but empty" for the fields in the table.
// extra_text_2 is the exception: it is plain text on the card, so absence becomes an empty string.
TESTRUN_CASE(optional_copies_stay_absent_and_extra_text_2_becomes_empty) {
  const DashboardCard bare =
      project_one(bare_snapshot("r-nourl", "NoURL"), "anystore", unix_epoch_plus_seconds(100));
  TESTRUN_ASSERT_EQ(bare.extra_text_2, "");
  const OptionalText absent;
  // The rows refer to the fields of bare without copying them, so bare has to outlive the table.
  struct Row {
    std::string_view label;
    const OptionalText& actual;
  };
  // The two links are absent even though a store slug was passed, because the bare snapshot has
  // neither id.
  const Row rows[] = {
      {"status_date", bare.status_date},
      {"avatar_id", bare.avatar_id},
      {"extra_text_1", bare.extra_text_1},
      {"extra_text_3", bare.extra_text_3},
      {"extra_text_4", bare.extra_text_4},
      {"extra_text_5", bare.extra_text_5},
      {"extra_text_6", bare.extra_text_6},
      {"contact", bare.contact},
      {"avatar_path", bare.avatar_path},
      {"shopify_customer_url", bare.shopify_customer_url},
      {"shopify_order_url", bare.shopify_order_url},
  };
  for (const Row& row : rows) {
    check_row(row.label, row.actual, absent);
  }
  // Status and note preview are plain text meant for display, so a missing value turns into the
  // word "Missing" and not into an empty string.
  TESTRUN_ASSERT_EQ(bare.status, "Missing");
  TESTRUN_ASSERT_EQ(bare.note_preview, "Missing");
  TESTRUN_ASSERT_EQ(bare.state, CardState::MissingNote);
  // The projection ran with a now of 100 s, but without a fetch instant there is no age, and so
  // nothing to call stale.
  TESTRUN_ASSERT(!bare.stale);
  TESTRUN_ASSERT(!bare.fetched_at.has_value());

  // An empty extra_text_2 gives the same card text as an absent one, so the two cannot be told
  // apart after projection.
  OrderSnapshot with_empty = bare_snapshot("r", "N");
  with_empty.extra_text_2 = "";
  TESTRUN_ASSERT_EQ(project_one(with_empty, "", Instant{}).extra_text_2, "");
}

// Callers may pair cards and snapshots by index: the counts match and the order is kept.
TESTRUN_CASE(project_snapshot_gives_one_card_per_snapshot_in_order) {
  const std::vector<DashboardCard> none = dashboard::project_snapshot({}, "slug", Instant{});
  TESTRUN_ASSERT(none.empty());
  // A capacity of zero shows that an empty input causes no allocation for cards.
  TESTRUN_ASSERT_EQ(none.capacity(), std::size_t{0});

  const std::vector<OrderSnapshot> snapshots{bare_snapshot("r-1", "A"), bare_snapshot("r-2", "B"),
                                             bare_snapshot("r-3", "C")};
  const std::vector<DashboardCard> cards = dashboard::project_snapshot(snapshots, "s", Instant{});
  TESTRUN_ASSERT_EQ(cards.size(), std::size_t{3});
  // Sized once: growing by appending would have left room for a fourth card.
  TESTRUN_ASSERT_EQ(cards.capacity(), std::size_t{3});
  // The id appears twice on a card, as id and as source_id. The names are single capital letters,
  // so the expected initial is the name itself.
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    check_row(snapshots[i].id, cards[i].id, snapshots[i].id);
    check_row(snapshots[i].id, cards[i].source_id, snapshots[i].id);
    check_row(snapshots[i].id, cards[i].initial, snapshots[i].customer_name);
  }
}

// The text values differ from each other wherever possible, so two fields copied into each other's
// place would show. The age is 2000 - 1000 = 1000 s, well under twelve hours, hence not stale.
TESTRUN_CASE(projection_maps_every_field_of_a_full_snapshot) {
  const OrderSnapshot snapshot = full_snapshot();
  const DashboardCard card = project_one(snapshot, "shop", unix_epoch_plus_seconds(2'000));
  // Designated initializers must follow the order in which the members are declared, which is why
  // extra_text_4 stands before extra_text_3. Several values are derived: the contact gains a
  // leading "@", the tab in the note becomes a space, and the partial flag decides the state
  // although a note is there.
  const DashboardCard expected{
      .id = "r-full",
      .customer_name =
          "\xC3\x9F"
          "ara",
      .status = "Returned",
      .status_date = "2026-03-01",
      .items = {"Lamp", "Desk"},
      .extra_pairs = {{"colour", "red"}, {"size", std::nullopt}},
      .note_preview = "Left at door",
      .state = CardState::MissingPartialData,
      .reserved_state_1 = 0,
      .stale = false,
      .fetched_at = unix_epoch_plus_seconds(1'000),
      .reserved_state_2 = 0,
      .avatar_id = "no-such-avatar/../x",
      .contact_line = "@sara@example.test",
      .initial = "SS",
      .shopify_customer_url = admin_link("/store/shop/customers/cust-9"),
      .shopify_order_url = admin_link("/store/shop/orders/ord-9"),
      .extra_text_1 = "one",
      .source_id = "r-full",
      .reserved_text = "",
      .extra_flag = true,
      .extra_text_2 = "two",
      .extra_text_4 = "four",
      .extra_text_3 = "three",
      .extra_text_5 = "five",
      .extra_text_6 = "six",
      .extra_list_1 = {"a"},
      .extra_list_2 = {"b", "c"},
      .contact = "sara@example.test",
      .avatar_path = std::nullopt,
      .status_label = "Returned",
      .label_date = "2026-03-01",
      .label_items = {"Lamp", "Desk"},
      .reserved_flag_1 = false,
      .reserved_flag_2 = false,
  };
  // Field by field, so that a failure names the field.
  check_row("id", card.id, expected.id);
  check_row("customer_name", card.customer_name, expected.customer_name);
  check_row("status", card.status, expected.status);
  check_row("status_date", card.status_date, expected.status_date);
  check_row("items", card.items, expected.items);
  check_row("extra_pairs", card.extra_pairs, expected.extra_pairs);
  check_row("note_preview", card.note_preview, expected.note_preview);
  check_row("state", card.state, expected.state);
  // The reserved fields have no counterpart in the snapshot. Even a snapshot with every field set
  // leaves them at zero, empty or false.
  check_row("reserved_state_1", card.reserved_state_1, expected.reserved_state_1);
  check_row("stale", card.stale, expected.stale);
  check_row("fetched_at", card.fetched_at, expected.fetched_at);
  check_row("reserved_state_2", card.reserved_state_2, expected.reserved_state_2);
  check_row("avatar_id", card.avatar_id, expected.avatar_id);
  check_row("contact_line", card.contact_line, expected.contact_line);
  // Upper-casing ß gives two letters, so the initial "SS" is longer than one character; code that
  // lays out or stores the initial cannot count on a single one.
  check_row("initial", card.initial, expected.initial);
  check_row("shopify_customer_url", card.shopify_customer_url, expected.shopify_customer_url);
  check_row("shopify_order_url", card.shopify_order_url, expected.shopify_order_url);
  check_row("extra_text_1", card.extra_text_1, expected.extra_text_1);
  check_row("source_id", card.source_id, expected.source_id);
  check_row("reserved_text", card.reserved_text, expected.reserved_text);
  check_row("extra_flag", card.extra_flag, expected.extra_flag);
  check_row("extra_text_2", card.extra_text_2, expected.extra_text_2);
  check_row("extra_text_4", card.extra_text_4, expected.extra_text_4);
  check_row("extra_text_3", card.extra_text_3, expected.extra_text_3);
  check_row("extra_text_5", card.extra_text_5, expected.extra_text_5);
  check_row("extra_text_6", card.extra_text_6, expected.extra_text_6);
  check_row("extra_list_1", card.extra_list_1, expected.extra_list_1);
  check_row("extra_list_2", card.extra_list_2, expected.extra_list_2);
  check_row("contact", card.contact, expected.contact);
  // The avatar id is kept on the card as given, while the path stays absent because an id with
  // slashes is refused.
  check_row("avatar_path", card.avatar_path, expected.avatar_path);
  // The label equals the raw status here because "Returned" is labelled with its own name; the
  // cases with "In Transit" show the two apart.
  check_row("status_label", card.status_label, expected.status_label);
  check_row("label_date", card.label_date, expected.label_date);
  check_row("label_items", card.label_items, expected.label_items);
  check_row("reserved_flag_1", card.reserved_flag_1, expected.reserved_flag_1);
  check_row("reserved_flag_2", card.reserved_flag_2, expected.reserved_flag_2);
  // Catches a field added to the card but left out above.
  TESTRUN_ASSERT(card == expected);
}

// Follows an ordinary order through the whole projection: a labelled status, one padded note, a
// recent fetch and no contact or ids.
TESTRUN_CASE(worked_example_projects_to_the_expected_card) {
  const OrderSnapshot snapshot{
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
      .notes = {{"2026-02-27", "  Packed and waiting pickup  "}},
      .partial_payload = false,
      .fetched_at = unix_epoch_plus_seconds(100),
      .extra_flag = false,
      .extra_text_2 = std::nullopt,
      .extra_text_3 = std::nullopt,
      .extra_text_4 = std::nullopt,
      .extra_text_5 = std::nullopt,
      .extra_text_6 = std::nullopt,
      .extra_list_1 = {},
      .extra_list_2 = {},
  };
  // The age is 160 - 100 = 60 s. The empty slug has no effect, since without ids no link is built.
  const DashboardCard card = project_one(snapshot, "", unix_epoch_plus_seconds(160));
  TESTRUN_ASSERT_EQ(card.customer_name, "Morgan");
  TESTRUN_ASSERT_EQ(card.status, "In Transit");
  TESTRUN_ASSERT_EQ(card.status_date, OptionalText("2026-02-27"));
  // The spaces around the note are trimmed for the preview, while the single spaces between its
  // words stay.
  TESTRUN_ASSERT_EQ(card.note_preview, "Packed and waiting pickup");
  TESTRUN_ASSERT(!card.stale);
  // Ready follows from two facts: the payload is complete and the first note has text. The missing
  // contact, ids and avatar do not hold it back.
  TESTRUN_ASSERT_EQ(card.state, CardState::Ready);
  TESTRUN_ASSERT_EQ(card.status_label, "Shipped");
  TESTRUN_ASSERT_EQ(card.label_date, "2026-02-27");
  check_row("label_items", card.label_items, Texts{"Hoodie", "Mug"});
  // Without a contact the line is a fixed phrase, with no "@" in front; the separate contact field
  // is what tells a caller that none was given.
  TESTRUN_ASSERT_EQ(card.contact_line, "No contact info");
  TESTRUN_ASSERT_EQ(card.initial, "M");
  TESTRUN_ASSERT(!card.shopify_customer_url.has_value());
  TESTRUN_ASSERT(!card.shopify_order_url.has_value());
  TESTRUN_ASSERT(!card.avatar_path.has_value());
}
