/*
 * Turns order snapshots into dashboard cards, one card per snapshot in the same order.
 * project_snapshot prepares the storage, and project_card fills a card from small functions that
 * each apply one rule, such as the note preview, the staleness or the admin addresses. The note
 * preview runs before the card state, because the state takes the preview's verdict on a missing
 * note. The current time is passed in rather than read from a clock, but the avatar path may need
 * a look at the disk for each card.
 */
#include "dashboard/projection.hpp"

#include <algorithm>

#include "dashboard/memory_advice.hpp"
#include "dashboard/unicode.hpp"

#ifndef DASHBOARD_ADMIN_HOST
#error "the build defines DASHBOARD_ADMIN_HOST, the host of the store admin site"
#endif

namespace dashboard {

// Initialised at compile time, so code that runs before main in another file can read it.
constinit const std::string_view ADMIN_HOST = DASHBOARD_ADMIN_HOST;

namespace {

// Makes the card right in the vector's storage: the card that project_card returns initialises
// the element through this conversion, where push_back would build it aside and then move all
// of its fields.
struct CardOfSnapshot {
  // Borrowed, not copied: this object lives only for the emplace_back call that converts it, while
  // the snapshot and the slug outlive it.
  const OrderSnapshot& snapshot;
  std::string_view store_slug;
  Instant now;

  operator DashboardCard() const { return project_card(snapshot, store_slug, now); }
};

}  // namespace

std::vector<DashboardCard> project_snapshot(std::span<const OrderSnapshot> snapshots,
                                            std::string_view store_slug, Instant now) {
  std::vector<DashboardCard> cards;
  if (snapshots.empty()) {
    return cards;
  }
  // Reserving before the advice gives it the very buffer the loop fills, still unwritten, and
  // keeps the cards from moving as they are added.
  cards.reserve(snapshots.size());
  // Every card is written once, in order: for many of them, the page faults of fresh memory are
  // a large share of the work.
  platform::prefer_huge_pages(cards.data(), snapshots.size() * sizeof(DashboardCard));
  for (const OrderSnapshot& snapshot : snapshots) {
    cards.emplace_back(CardOfSnapshot{snapshot, store_slug, now});
  }
  return cards;
}

DashboardCard project_card(const OrderSnapshot& snapshot, std::string_view store_slug,
                           Instant now) {
  NotePreview preview = note_preview(snapshot.notes);
  const CardState state = card_state(snapshot.partial_payload, preview.state);
  const bool stale = is_stale(snapshot_age(snapshot.fetched_at, now));
  // A span over this one snapshot reuses the selection rule for many, so the label, date and items
  // keep their defaults unless this snapshot's own status has a label.
  LabeledStatus labeled = latest_labeled_status(std::span(&snapshot, 1));
  return DashboardCard{
      .id = snapshot.id,
      .customer_name = snapshot.customer_name,
      .status = status_text(snapshot.status),
      .status_date = snapshot.status_date,
      .items = snapshot.items,
      .extra_pairs = snapshot.extra_pairs,
      .note_preview = std::move(preview.text),
      .state = state,
      .reserved_state_1 = 0,
      .stale = stale,
      .fetched_at = snapshot.fetched_at,
      .reserved_state_2 = 0,
      .avatar_id = snapshot.avatar_id,
      .contact_line = contact_line(snapshot.contact),
      .initial = name_initial(snapshot.customer_name),
      .shopify_customer_url = customer_admin_url(snapshot.customer_id, store_slug),
      .shopify_order_url = order_admin_url(snapshot.order_id, store_slug),
      .extra_text_1 = snapshot.extra_text_1,
      .source_id = snapshot.id,
      .reserved_text = {},
      .extra_flag = snapshot.extra_flag,
      .extra_text_2 = snapshot.extra_text_2.value_or(std::string()),
      .extra_text_4 = snapshot.extra_text_4,
      .extra_text_3 = snapshot.extra_text_3,
      .extra_text_5 = snapshot.extra_text_5,
      .extra_text_6 = snapshot.extra_text_6,
      .extra_list_1 = snapshot.extra_list_1,
      .extra_list_2 = snapshot.extra_list_2,
      .contact = snapshot.contact,
      .avatar_path = cached_avatar_path(snapshot.avatar_id),
      .status_label = std::move(labeled.label),
      .label_date = std::move(labeled.date),
      .label_items = std::move(labeled.items),
      .reserved_flag_1 = false,
      .reserved_flag_2 = false,
  };
}

// Keeps the best candidate so far in one pass. Snapshots without a labelled status are skipped
// before dates are compared, so a later unlabelled one cannot displace a labelled one.
LabeledStatus latest_labeled_status(std::span<const OrderSnapshot> snapshots) {
  const OrderSnapshot* winner = nullptr;
  std::string_view winner_label;
  std::string_view winner_key;
  for (const OrderSnapshot& candidate : snapshots) {
    if (!candidate.status.has_value()) {
      continue;
    }
    const std::optional<std::string_view> label = status_label(*candidate.status);
    if (!label.has_value()) {
      continue;
    }
    // std::string_view compares as unsigned bytes (char_traits<char>::lt), a proper prefix
    // being the smaller; ">=" lets the later of equal keys win.
    const std::string_view key =
        candidate.status_date.has_value() ? std::string_view(*candidate.status_date) : "";
    // With the keys "", "2026-02-27" and "2026-02-03" the second wins: it beats the missing date,
    // and the third sorts below it. The order is chronological only for dates written year first
    // with fixed width.
    if (winner == nullptr || key >= winner_key) {
      winner = &candidate;
      winner_label = *label;
      winner_key = key;
    }
  }
  if (winner == nullptr) {
    return {};
  }
  return {std::string(winner_label), std::string(winner_key), winner->items};
}

std::string status_text(const OptionalText& status) {
  return status.has_value() ? *status : std::string(MISSING_TEXT);
}

std::optional<std::string_view> status_label(std::string_view status) {
  for (const StatusLabelRow& row : STATUS_LABELS) {
    if (status == row.status) {
      return row.label;
    }
  }
  return std::nullopt;
}

namespace {

constexpr bool is_ascii_white_space(unsigned char byte) {
  return byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
}

constexpr bool is_utf8_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Returns the byte offset just past the first count characters of valid UTF-8 text.
std::size_t offset_after_characters(std::string_view text, std::size_t count) {
  // A character is counted at its first byte, and the loop stops only at the start of the next
  // one, so no sequence is split: for "aéb" and a count of 2 it passes bytes 0, 1 and 2 and
  // returns 3.
  std::size_t offset = 0;
  for (std::size_t seen = 0; offset < text.size(); ++offset) {
    if (!is_utf8_continuation(text[offset])) {
      if (seen == count) {
        break;
      }
      ++seen;
    }
  }
  return offset;
}

}  // namespace

// White space is only remembered, and the separator is written when the next word starts. That
// drops leading and trailing runs and merges inner ones: "  Packed   and " gives the two words
// with one separator between them.
std::string collapse_whitespace(std::string_view text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  bool separator_pending = false;
  auto start_word = [&] {
    if (separator_pending) {
      collapsed.append(WORD_SEPARATOR);
      separator_pending = false;
    }
  };
  for (std::size_t offset = 0; offset < text.size();) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) {
      if (is_ascii_white_space(byte)) {
        separator_pending = !collapsed.empty();
        ++offset;
        continue;
      }
      // A run of ASCII that is not white space is copied whole.
      std::size_t end = offset + 1;
      while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80 &&
             !is_ascii_white_space(static_cast<unsigned char>(text[end]))) {
        ++end;
      }
      start_word();
      collapsed.append(text.substr(offset, end - offset));
      offset = end;
      continue;
    }
    const unicode::DecodedCharacter next = unicode::decode_at(text, offset);
    if (next.valid && unicode::is_white_space(next.code_point)) {
      separator_pending = !collapsed.empty();
    } else {
      start_word();
      if (next.valid) {
        collapsed.append(text.substr(offset, next.length));
      } else {
        // Invalid bytes count as part of a word and are replaced, which keeps the result valid
        // UTF-8 for the character counting in note_preview.
        unicode::append_utf8(collapsed, unicode::REPLACEMENT_CHARACTER);
      }
    }
    offset += next.length;
  }
  return collapsed;
}

NotePreview note_preview(std::span<const OrderNote> notes) {
  if (notes.empty()) {
    return {std::string(MISSING_TEXT), CardState::MissingNote};
  }
  // Only the first note is looked at; if it is blank, later notes are not tried.
  std::string text = collapse_whitespace(notes.front().body);
  if (text.empty()) {
    return {std::string(MISSING_TEXT), CardState::MissingNote};
  }
  // A character takes at least one byte, so a text this short needs no count.
  if (text.size() <= NOTE_PREVIEW_MAX_CHARACTERS) {
    return {std::move(text), CardState::Ready};
  }
  // The collapsed text is valid UTF-8, so characters are the bytes that start a sequence.
  const auto characters = static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char byte) { return !is_utf8_continuation(byte); }));
  if (characters > NOTE_PREVIEW_MAX_CHARACTERS) {
    // Cutting at a character boundary rather than at a byte keeps the text valid UTF-8. Text of
    // exactly the maximum length is still shown whole; only longer text is cut and given the
    // suffix.
    text.resize(offset_after_characters(text, NOTE_PREVIEW_KEPT_CHARACTERS));
    text.append(NOTE_PREVIEW_SUFFIX);
  }
  return {std::move(text), CardState::Ready};
}

std::string contact_line(const OptionalText& contact) {
  // An empty contact is treated like an absent one, so the prefix never stands alone.
  if (!contact.has_value() || contact->empty()) {
    return std::string(NO_CONTACT_TEXT);
  }
  std::string line;
  line.reserve(CONTACT_PREFIX.size() + contact->size());
  line.append(CONTACT_PREFIX).append(*contact);
  return line;
}

namespace {

OptionalText admin_url(const OptionalText& id, std::string_view store_slug,
                       std::string_view path_piece) {
  // Only an absent id gives no address; an empty id is still appended and gives one that ends in
  // the path piece.
  if (!id.has_value()) {
    return std::nullopt;
  }
  std::string url;
  url.reserve(ADMIN_URL_SCHEME.size() + ADMIN_HOST.size() + ADMIN_STORE_PATH.size() +
              store_slug.size() + path_piece.size() + id->size());
  url.append(ADMIN_URL_SCHEME)
      .append(ADMIN_HOST)
      .append(ADMIN_STORE_PATH)
      .append(store_slug)
      .append(path_piece)
      .append(*id);
  return url;
}

}  // namespace

OptionalText order_admin_url(const OptionalText& order_id, std::string_view store_slug) {
  return admin_url(order_id, store_slug, ADMIN_ORDERS_PATH);
}

OptionalText customer_admin_url(const OptionalText& customer_id, std::string_view store_slug) {
  return admin_url(customer_id, store_slug, ADMIN_CUSTOMERS_PATH);
}

std::optional<Duration> snapshot_age(const std::optional<Instant>& fetched_at, Instant now) {
  if (!fetched_at.has_value()) {
    return std::nullopt;
  }
  return duration_between(*fetched_at, now);
}

bool is_stale(const std::optional<Duration>& age) {
  // Strictly greater, so an age of exactly STALE_AFTER is still fresh, and an order with no fetch
  // time is never stale.
  return age.has_value() && *age > STALE_AFTER;
}

CardState card_state(bool partial_payload, CardState note_state) {
  // A partial fetch is reported first, because a note can be missing merely since it was not
  // delivered.
  if (partial_payload) {
    return CardState::MissingPartialData;
  }
  if (note_state == CardState::MissingNote) {
    return CardState::MissingNote;
  }
  return CardState::Ready;
}

}  // namespace dashboard
