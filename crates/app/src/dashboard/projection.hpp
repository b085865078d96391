// The dashboard card and the rules that derive it from an order snapshot. Every rule is a free
// function of its inputs: no clock (now is an argument), no state, no errors. The only contact
// with the outside is the avatar lookup, which asks the platform for the per-user data folder
// and whether a file exists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/external.hpp"
#include "dashboard/types.hpp"

namespace dashboard {

// One display-ready order. Every text and list is the card's own copy.
struct DashboardCard {
  std::string id;
  std::string customer_name;
  std::string status;
  OptionalText status_date;
  std::vector<std::string> items;
  std::vector<ExtraPair> extra_pairs;
  std::string note_preview;
  CardState state = CardState::Ready;
  std::uint8_t reserved_state_1 = 0;
  bool stale = false;
  std::optional<Instant> fetched_at;
  std::uint8_t reserved_state_2 = 0;
  OptionalText avatar_id;
  std::string contact_line;
  std::string initial;
  OptionalText shopify_customer_url;
  OptionalText shopify_order_url;
  OptionalText extra_text_1;
  std::string source_id;
  std::string reserved_text;
  bool extra_flag = false;
  std::string extra_text_2;
  OptionalText extra_text_4;
  OptionalText extra_text_3;
  OptionalText extra_text_5;
  OptionalText extra_text_6;
  std::vector<std::string> extra_list_1;
  std::vector<std::string> extra_list_2;
  OptionalText contact;
  OptionalText avatar_path;
  std::string status_label;
  std::string label_date;
  std::vector<std::string> label_items;
  bool reserved_flag_1 = false;
  bool reserved_flag_2 = false;

  friend bool operator==(const DashboardCard&, const DashboardCard&) = default;
};

// Returns one card per snapshot, card i made from snapshot i by project_card. The result is
// allocated once, exactly sized; an empty input allocates nothing.
std::vector<DashboardCard> project_snapshot(std::span<const OrderSnapshot> snapshots,
                                            std::string_view store_slug, Instant now);

// Returns the card of one snapshot; store_slug goes unchanged into both admin links and now is
// used only for the freshness flag.
DashboardCard project_card(const OrderSnapshot& snapshot, std::string_view store_slug, Instant now);

// --- Status label selection ---

struct LabeledStatus {
  std::string label;
  std::string date;
  std::vector<std::string> items;

  friend bool operator==(const LabeledStatus&, const LabeledStatus&) = default;
};

// Returns the label, date and items of the labelled snapshot with the greatest status date
// (compared byte by byte, an absent date as the empty text; on a tie the later one in the
// list), or three empty values when no snapshot has a labelled status.
LabeledStatus latest_labeled_status(std::span<const OrderSnapshot> snapshots);

// --- Status and text rules ---

inline constexpr std::string_view MISSING_TEXT = "Missing";
inline constexpr std::size_t NOTE_PREVIEW_MAX_CHARACTERS = 80;
inline constexpr std::size_t NOTE_PREVIEW_KEPT_CHARACTERS = 77;
inline constexpr std::string_view NOTE_PREVIEW_SUFFIX = "...";
inline constexpr std::string_view WORD_SEPARATOR = " ";
inline constexpr std::string_view NO_CONTACT_TEXT = "No contact info";
inline constexpr std::string_view CONTACT_PREFIX = "@";

struct StatusLabelRow {
  std::string_view status;
  std::string_view label;
};

// Tried in this order; a status must match byte for byte.
inline constexpr StatusLabelRow STATUS_LABELS[] = {
    {"In Transit", "Shipped"},
    {"Delivered", "Delivered"},
    {"Return In Transit", "Returning"},
    {"Returned", "Returned"},
};

// Returns the status unchanged, or "Missing" when it is absent.
std::string status_text(const OptionalText& status);

// Returns the label of a status that matches a row of STATUS_LABELS exactly, else nothing.
std::optional<std::string_view> status_label(std::string_view status);

struct NotePreview {
  std::string text;
  CardState state = CardState::Ready;  // Ready or MissingNote

  friend bool operator==(const NotePreview&, const NotePreview&) = default;
};

// Returns the first note's body with its whitespace collapsed, shortened to 77 characters and
// "..." when longer than 80 characters; ("Missing", MissingNote) when there is no note or the
// first one is blank. Later notes are never read. Invalid bytes count as one character each and
// come out as U+FFFD.
NotePreview note_preview(std::span<const OrderNote> notes);

// Returns the words of the text (split at White_Space characters) joined by single spaces.
// Invalid bytes are not whitespace; each comes out as U+FFFD.
std::string collapse_whitespace(std::string_view text);

// Returns "@" followed by the contact, or "No contact info" when it is absent or empty.
std::string contact_line(const OptionalText& contact);

// --- Admin links ---

// The host of the store admin site, a setting of the build shared by both links.
extern const std::string_view ADMIN_HOST;
inline constexpr std::string_view ADMIN_URL_SCHEME = "https://";
inline constexpr std::string_view ADMIN_STORE_PATH = "/store/";
inline constexpr std::string_view ADMIN_ORDERS_PATH = "/orders/";
inline constexpr std::string_view ADMIN_CUSTOMERS_PATH = "/customers/";

// Returns "https://{host}/store/{slug}/orders/{id}", or nothing when the id is absent. Slug
// and id are inserted unchanged, even when empty.
OptionalText order_admin_url(const OptionalText& order_id, std::string_view store_slug);

// Returns "https://{host}/store/{slug}/customers/{id}", or nothing when the id is absent.
OptionalText customer_admin_url(const OptionalText& customer_id, std::string_view store_slug);

// --- Avatar lookup ---

inline constexpr std::string_view APP_FOLDER_NAME = "Querlin";
inline constexpr std::string_view AVATARS_FOLDER_NAME = "avatars";
inline constexpr std::string_view AVATAR_FILE_EXTENSION = ".png";

// Returns the per-user data folder joined with "Querlin" and "avatars", or nothing when the
// platform names no such folder. Asks the platform anew on each call.
std::optional<std::filesystem::path> avatars_folder();

// True when "{avatar_id}.png" is a single file name that the avatar folder can hold: no slash,
// backslash, colon or NUL, and (on Windows) no device name such as "con.png".
bool is_fit_avatar_file_name(std::string_view file_name);

// Returns the full path of the avatar file "{avatar_id}.png" in avatars_folder() when that
// entry exists now (following links), else nothing. Consults nothing for an absent id.
OptionalText cached_avatar_path(const OptionalText& avatar_id);

// --- Freshness and readiness ---

inline constexpr Duration STALE_AFTER = Duration::from_seconds(12 * 60 * 60);

// Returns now minus fetched_at, or nothing when fetched_at is absent or later than now.
std::optional<Duration> snapshot_age(const std::optional<Instant>& fetched_at, Instant now);

// True exactly when there is an age and it is longer than STALE_AFTER.
bool is_stale(const std::optional<Duration>& age);

// Returns MissingPartialData for a partial payload, else MissingNote when the note is missing,
// else Ready.
CardState card_state(bool partial_payload, CardState note_state);

}  // namespace dashboard
