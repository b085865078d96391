// The order record as last fetched from the store, and the one rule that belongs to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/types.hpp"

namespace dashboard {

struct OrderNote {
  std::string date;  // as text, never parsed; may be empty
  std::string body;  // as entered, untrimmed

  friend bool operator==(const OrderNote&, const OrderNote&) = default;
};

struct ExtraPair {
  std::string text;
  OptionalText detail;

  friend bool operator==(const ExtraPair&, const ExtraPair&) = default;
};

// One customer order (or return) as last fetched. Plain data: the producer fills every field
// and no field is validated.
struct OrderSnapshot {
  std::string id;
  std::string customer_name;
  OptionalText contact;
  OptionalText avatar_id;
  OptionalText customer_id;
  OptionalText order_id;
  OptionalText extra_text_1;
  OptionalText status;
  OptionalText status_date;  // compared byte by byte, never parsed
  std::vector<std::string> items;
  std::vector<ExtraPair> extra_pairs;
  std::vector<OrderNote> notes;  // first note first
  bool partial_payload = false;  // the fetch delivered only part of the order
  std::optional<Instant> fetched_at;
  bool extra_flag = false;
  OptionalText extra_text_2;
  OptionalText extra_text_3;
  OptionalText extra_text_4;
  OptionalText extra_text_5;
  OptionalText extra_text_6;
  std::vector<std::string> extra_list_1;
  std::vector<std::string> extra_list_2;

  friend bool operator==(const OrderSnapshot&, const OrderSnapshot&) = default;
};

// The initial of an empty name.
inline constexpr std::string_view UNKNOWN_INITIAL = "?";

// Returns the first character of the name, exactly as stored, in its full uppercase form
// ("m" gives "M", "ß" gives "SS"), or "?" for the empty name. An invalid first byte gives
// U+FFFD.
std::string name_initial(std::string_view customer_name);

}  // namespace dashboard
