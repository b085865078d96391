// Arbitrary snapshots (texts, lists, instants, flags) through project_snapshot. Every card
// field is checked against a rule that can be stated on its own: copies equal their source,
// the note preview is the collapsed first note cut to 80 characters (valid UTF-8, collapsing
// again changes nothing), the initial is one to three characters, links exist exactly when
// ids do, freshness and readiness follow their thresholds, and the avatar path is given only
// for a fit file name that exists in the avatar folder, which the harness fills itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/projection.hpp"
#include "fields.hpp"
#include "oracle.hpp"
#include "reference_utf8.hpp"

namespace {

using dashboard::OptionalText;

// The avatar folder the harness makes, and the names it holds (a folder among them).
std::filesystem::path avatar_folder;
// This set both creates the files in LLVMFuzzerInitialize and answers the lookups in
// expected_avatar, so a name added here is made on disk and expected by the check. A folder's name
// needs the exception that "folder.png" has there, or a plain file would be opened in its place.
const std::set<std::string, std::less<>> AVATAR_FILES{"cust-123.png", ".png", "a b.png",
                                                      "caf\xC3\xA9.png", "folder.png"};

// These are the code points with Unicode's White_Space property. U+200B, the zero width space,
// lacks that property and so counts as a character.
bool is_white_space(char32_t value) {
  return (value >= 0x09 && value <= 0x0D) || value == 0x20 || value == 0x85 || value == 0xA0 ||
         value == 0x1680 || (value >= 0x2000 && value <= 0x200A) || value == 0x2028 ||
         value == 0x2029 || value == 0x202F || value == 0x205F || value == 0x3000;
}

// The characters of a text as the projection reads it: each byte of an ill-formed sequence is
// one U+FFFD.
std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> values;
  for (std::size_t at = 0; at < text.size();) {
    const fuzz::utf8::Character character = fuzz::utf8::decode(text, at);
    values.push_back(character.code_point);
    // An ill-formed sequence is stepped over by one byte, whatever length the reference gives it,
    // so its remaining bytes are decoded again from their own position.
    at += character.valid ? character.length : 1;
  }
  return values;
}

std::vector<char32_t> collapsed(std::string_view text) {
  std::vector<char32_t> words;
  // Starting inside a gap is harmless because a space also needs an earlier word. A gap is written
  // out when the next character arrives, so white space at the end leaves nothing: "  a \t b "
  // becomes "a b".
  bool in_gap = true;
  for (const char32_t value : characters(text)) {
    if (is_white_space(value)) {
      in_gap = true;
      continue;
    }
    if (in_gap && !words.empty()) {
      words.push_back(U' ');
    }
    in_gap = false;
    words.push_back(value);
  }
  return words;
}

// Later notes have no influence. A first note made of white space alone counts as missing, just
// like an empty list.
std::string expected_preview(const std::vector<dashboard::OrderNote>& notes) {
  if (notes.empty()) {
    return "Missing";
  }
  std::vector<char32_t> text = collapsed(notes.front().body);
  if (text.empty()) {
    return "Missing";
  }
  // Exactly 80 characters stay whole; 81 are cut to 77 and three dots, which makes 80 again. The
  // count is in code points, not bytes, so the cut can't split a character.
  if (text.size() > 80) {
    text.resize(77);
    text.insert(text.end(), {U'.', U'.', U'.'});
  }
  return fuzz::utf8::encode(text);
}

// The id and slug are joined in unchanged, without any escaping. A present but empty id still
// yields a link; an absent one yields none. Slug "shop" and order id "12" end in
// "/store/shop/orders/12".
OptionalText expected_link(const OptionalText& id, std::string_view slug, std::string_view piece) {
  if (!id) {
    return std::nullopt;
  }
  return "https://" + std::string(dashboard::ADMIN_HOST) + "/store/" + std::string(slug) +
         std::string(piece) + *id;
}

OptionalText expected_avatar(const OptionalText& id) {
  if (!id) {
    return std::nullopt;
  }
  const std::string name = *id + ".png";
  // The explicit length of 4 keeps the NUL in the set of refused characters; without it the view
  // would stop before the NUL. The separators are refused before the lookup, so "../cust-123"
  // gives no path even though that file exists.
  if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos ||
      AVATAR_FILES.count(name) == 0) {
    // The lookup uses the set, not the disk. "folder.png" is in it, so the id "folder" is expected
    // to give a path although the name belongs to a folder.
    return std::nullopt;
  }
  return (avatar_folder / name).string();
}

std::string shown(const OptionalText& text) {
  return text ? fuzz::shown(*text) : "absent";
}

// An absent text and an empty one are different values here, and the message shows which of them
// was met.
void expect_optional(std::string_view what, const OptionalText& actual,
                     const OptionalText& expected) {
  if (actual != expected) {
    fuzz::oracle_failed(what, "  got      " + shown(actual) + "\n  expected " + shown(expected));
  }
}

// The first eight bytes are read with the highest first, and a shorter field gives a smaller
// number: bytes 01 02 give 1 * 256 + 2 = 258. An empty field gives 0, and eight bytes starting at
// 0x80 or above give a negative instant.
std::int64_t ticks_from(std::string_view bytes) {
  std::uint64_t value = 0;
  for (const char byte : bytes.substr(0, 8)) {
    value = (value << 8) | static_cast<unsigned char>(byte);
  }
  return static_cast<std::int64_t>(value);
}

constexpr std::string_view STATUSES[] = {"In Transit", "Delivered", "Return In Transit",
                                         "Returned",   "Shipped",   ""};

// One snapshot from the fields: a field of flags, then its texts, lists and instant.
dashboard::OrderSnapshot read_snapshot(fuzz::FieldReader& fields) {
  // Four zero bytes are appended so that flags[0] to flags[3] exist even when the field is empty
  // or the input has ended.
  const std::string flags = fields.text() + std::string(4, '\0');
  const auto flag = [&flags](unsigned bit) {
    // Bits count from the lowest bit of the first byte, so bit 9 is bit 1 of flags[1].
    return (static_cast<unsigned char>(flags[bit / 8]) >> (bit % 8) & 1) != 0;
  };
  const auto optional_text = [&](unsigned bit) -> OptionalText {
    // The field is consumed before the flag is looked at. Turning a flag on or off therefore
    // leaves the later fields where they were, and a small change of the input stays a small
    // change of the snapshot.
    std::string text = fields.text();
    if (!flag(bit)) {
      return std::nullopt;
    }
    return text;
  };
  dashboard::OrderSnapshot snapshot;
  snapshot.id = fields.text();
  snapshot.customer_name = fields.text();
  snapshot.contact = optional_text(0);
  snapshot.avatar_id = optional_text(1);
  snapshot.customer_id = optional_text(2);
  snapshot.order_id = optional_text(3);
  snapshot.extra_text_1 = optional_text(4);
  // Choices 0 to 5 replace a present status with an entry of STATUSES; 6 and 7 keep the free text
  // from the field. The byte is separate from the flag bits, which end at bit 12 in flags[1].
  const unsigned status_choice = static_cast<unsigned char>(flags[2]) % 8;
  snapshot.status = optional_text(5);
  if (snapshot.status && status_choice < std::size(STATUSES)) {
    snapshot.status = std::string(STATUSES[status_choice]);
  }
  snapshot.status_date = optional_text(6);
  snapshot.partial_payload = flag(7);
  snapshot.extra_flag = flag(8);
  snapshot.extra_text_2 = optional_text(9);
  snapshot.extra_text_3 = optional_text(10);
  if (flag(11)) {
    // Unlike the optional texts, the instant takes a field just when its flag is set, so this flag
    // does shift the fields that follow.
    snapshot.fetched_at = dashboard::Instant{ticks_from(fields.text())};
  }
  // Bits 0 and 1 count the items, bits 2 and 3 the notes, and bit 4 adds the extra pair and list
  // entry. A byte of 22 (binary 10110) gives two items, one note and the extras.
  const unsigned counts = static_cast<unsigned char>(flags[3]);
  for (unsigned i = 0; i < (counts & 3); ++i) {
    snapshot.items.push_back(fields.text());
  }
  for (unsigned i = 0; i < ((counts >> 2) & 3); ++i) {
    std::string date = fields.text();
    // The date has already taken its field, so the body comes from the next one.
    snapshot.notes.push_back({std::move(date), fields.text()});
  }
  if ((counts & 16) != 0) {
    // A braced list is evaluated from left to right, so the first text of the pair takes the
    // earlier field.
    snapshot.extra_pairs.push_back({fields.text(), optional_text(12)});
    snapshot.extra_list_1.push_back(fields.text());
  }
  return snapshot;
}

// Every expected value is worked out from the snapshot, slug and instant with the helpers above,
// not from other fields of the card, so two wrong fields that agree with each other are still
// caught.
void check_card(const dashboard::OrderSnapshot& snapshot, const dashboard::DashboardCard& card,
                std::string_view slug, dashboard::Instant now) {
  fuzz::expect_equal("id", card.id, snapshot.id);
  fuzz::expect_equal("source_id", card.source_id, snapshot.id);
  fuzz::expect_equal("customer_name", card.customer_name, snapshot.customer_name);
  // The fallback word stands for an absent status; a present but empty one is copied as it is.
  fuzz::expect_equal("status", card.status, snapshot.status.value_or("Missing"));
  expect_optional("status_date", card.status_date, snapshot.status_date);
  FUZZ_ORACLE(card.items == snapshot.items, "  items");
  FUZZ_ORACLE(card.extra_pairs == snapshot.extra_pairs, "  extra_pairs");
  FUZZ_ORACLE(card.fetched_at == snapshot.fetched_at, "  fetched_at");
  expect_optional("avatar_id", card.avatar_id, snapshot.avatar_id);
  expect_optional("extra_text_1", card.extra_text_1, snapshot.extra_text_1);
  // This card field is a plain text, so absence in the snapshot shows up as an empty string.
  fuzz::expect_equal("extra_text_2", card.extra_text_2, snapshot.extra_text_2.value_or(""));
  expect_optional("extra_text_3", card.extra_text_3, snapshot.extra_text_3);
  expect_optional("extra_text_4", card.extra_text_4, snapshot.extra_text_4);
  expect_optional("extra_text_5", card.extra_text_5, snapshot.extra_text_5);
  expect_optional("extra_text_6", card.extra_text_6, snapshot.extra_text_6);
  FUZZ_ORACLE(card.extra_flag == snapshot.extra_flag, "  extra_flag");
  FUZZ_ORACLE(
      card.extra_list_1 == snapshot.extra_list_1 && card.extra_list_2 == snapshot.extra_list_2,
      "  extra lists");
  expect_optional("contact", card.contact, snapshot.contact);
  FUZZ_ORACLE(card.reserved_state_1 == 0 && card.reserved_state_2 == 0 && !card.reserved_flag_1 &&
                  !card.reserved_flag_2 && card.reserved_text.empty(),
              "  reserved fields");

  // The note preview.
  const std::string preview = expected_preview(snapshot.notes);
  fuzz::expect_equal("note_preview", card.note_preview, preview);
  // Stated apart from expected_preview, so the limit and the validity hold on their own even if
  // that helper is changed wrongly.
  FUZZ_ORACLE(fuzz::utf8::is_valid(card.note_preview) &&
                  fuzz::utf8::code_points(card.note_preview).size() <= 80,
              "  preview " + fuzz::shown(card.note_preview));
  if (!snapshot.notes.empty()) {
    // The whole body is collapsed here, before any cut, so long notes test the function beyond the
    // 80 characters of the preview.
    const std::string once = dashboard::collapse_whitespace(snapshot.notes.front().body);
    fuzz::expect_equal("collapsing twice", dashboard::collapse_whitespace(once), once);
  }

  // Readiness and freshness.
  const bool note_missing =
      snapshot.notes.empty() || collapsed(snapshot.notes.front().body).empty();
  // A partial payload takes precedence: with it set, the state is the same whether or not the note
  // is missing.
  const dashboard::CardState state = snapshot.partial_payload
                                         ? dashboard::CardState::MissingPartialData
                                     : note_missing ? dashboard::CardState::MissingNote
                                                    : dashboard::CardState::Ready;
  FUZZ_ORACLE(card.state == state, "  state " + std::string(dashboard::debug_name(card.state)));
  bool stale = false;
  if (snapshot.fetched_at) {
    // The difference of two 64-bit instants can overflow 64 bits, for example the largest minus
    // the smallest, so it is taken in 128 bits.
    const __int128 age = static_cast<__int128>(now.ticks) - snapshot.fetched_at->ticks;
    // The limit is 432,000,000,000 ticks. An age of exactly that is still fresh and one tick more
    // is stale. A fetch later than now has a negative age and is fresh, as is a snapshot without a
    // fetch instant.
    stale = age > static_cast<__int128>(43'200) * 10'000'000;
  }
  FUZZ_ORACLE(card.stale == stale,
              "  stale " + std::to_string(card.stale) + " fetched " +
                  std::to_string(snapshot.fetched_at ? snapshot.fetched_at->ticks : 0) + " now " +
                  std::to_string(now.ticks));

  // Contact line and initial.
  fuzz::expect_equal(
      "contact_line", card.contact_line,
      snapshot.contact && !snapshot.contact->empty() ? "@" + *snapshot.contact : "No contact info");
  // Upper-casing one character can give several in Unicode, up to three, hence a range instead of
  // a single character.
  const std::vector<char32_t> initial = fuzz::utf8::code_points(card.initial);
  FUZZ_ORACLE(fuzz::utf8::is_valid(card.initial) && !initial.empty() && initial.size() <= 3,
              "  initial " + fuzz::shown(card.initial));
  // The empty name is handled first because front() below needs at least one character.
  if (snapshot.customer_name.empty()) {
    fuzz::expect_equal("initial of the empty name", card.initial, "?");
  } else {
    const char32_t first = characters(snapshot.customer_name).front();
    if (first < 0x80) {
      // Lowercase ASCII letters move up by 32, so 'a' (97) becomes 'A' (65); digits, spaces and
      // other ASCII characters stand for themselves. Other scripts get no exact expectation, just
      // the bounds above.
      const char32_t upper = first >= U'a' && first <= U'z' ? first - 32 : first;
      FUZZ_ORACLE(initial.size() == 1 && initial[0] == upper,
                  "  initial " + fuzz::shown(card.initial));
    } else if (first == fuzz::utf8::REPLACEMENT) {
      // This covers a name starting with an ill-formed byte as well as one starting with a genuine
      // U+FFFD.
      FUZZ_ORACLE(initial.size() == 1 && initial[0] == first,
                  "  initial " + fuzz::shown(card.initial));
    }
  }

  // Links and label.
  expect_optional("shopify_order_url", card.shopify_order_url,
                  expected_link(snapshot.order_id, slug, "/orders/"));
  expect_optional("shopify_customer_url", card.shopify_customer_url,
                  expected_link(snapshot.customer_id, slug, "/customers/"));
  // The label stays empty when the status is absent or is not one of the four below. "Shipped" is
  // such a status, although it is also the label of "In Transit".
  std::string label;
  if (snapshot.status) {
    for (const auto& [status, status_label] :
         {std::pair{"In Transit", "Shipped"}, std::pair{"Delivered", "Delivered"},
          std::pair{"Return In Transit", "Returning"}, std::pair{"Returned", "Returned"}}) {
      if (*snapshot.status == status) {
        label = status_label;
      }
    }
  }
  fuzz::expect_equal("status_label", card.status_label, label);
  // Date and items accompany a label; without one both must be empty, even when the snapshot has
  // them.
  fuzz::expect_equal("label_date", card.label_date,
                     label.empty() ? "" : snapshot.status_date.value_or(""));
  FUZZ_ORACLE(card.label_items == (label.empty() ? std::vector<std::string>{} : snapshot.items),
              "  label_items");

  expect_optional("avatar_path", card.avatar_path, expected_avatar(snapshot.avatar_id));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A data folder of the harness's own, with the avatar folder inside it and a file outside it
  // that a name climbing out of the folder would find.
  char pattern[] = "/tmp/projection_fuzzer.XXXXXX";
  // mkdtemp writes the final name into pattern and returns a pointer to it, so pattern has to be a
  // writable array and root is usable until this function returns.
  const char* root = mkdtemp(pattern);
  if (root == nullptr) {
    std::abort();
  }
  avatar_folder = std::filesystem::path(root) / "Querlin" / "avatars";
  // Making the inner folder makes its parents too. It has to come before the loop, since opening a
  // file for writing does not create missing folders.
  std::filesystem::create_directories(avatar_folder / "folder.png");
  for (const std::string& name : AVATAR_FILES) {
    if (name != "folder.png") {
      std::ofstream(avatar_folder / name) << "png";
    }
  }
  // The ids "../cust-123" and "../../cust-123" would reach these two files from the avatar folder.
  std::ofstream(std::filesystem::path(root) / "Querlin" / "cust-123.png") << "png";
  std::ofstream(std::filesystem::path(root) / "cust-123.png") << "png";
  // Set before the first input runs, so that the projection looks under this root and its paths
  // can equal those of expected_avatar.
  setenv("XDG_DATA_HOME", root, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FieldReader fields(data, size);
  const std::string slug = fields.text();
  const dashboard::Instant now{ticks_from(fields.text())};
  std::vector<dashboard::OrderSnapshot> snapshots;
  // A snapshot may start on the last fields and run past the end; what it still needs is then read
  // as empty. Three snapshots are enough to have neighbours while keeping each run short.
  while (!fields.done() && snapshots.size() < 3) {
    snapshots.push_back(read_snapshot(fields));
  }
  const std::vector<dashboard::OrderSnapshot> before = snapshots;

  const std::vector<dashboard::DashboardCard> cards =
      dashboard::project_snapshot(snapshots, slug, now);
  FUZZ_ORACLE(snapshots == before, "  the snapshots are unchanged");
  // The sizes are compared before the loop, which indexes both lists with the same number.
  FUZZ_ORACLE(cards.size() == snapshots.size(), "  one card per snapshot");
  for (std::size_t i = 0; i < cards.size(); ++i) {
    check_card(snapshots[i], cards[i], slug, now);
    // Projecting a snapshot alone must equal its card from the list, so neither its neighbours nor
    // an earlier call may leak into a card.
    FUZZ_ORACLE(dashboard::project_card(snapshots[i], slug, now) == cards[i],
                "  a second projection gives the same card");
  }
  return 0;
}
