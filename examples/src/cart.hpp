// A small shopping cart: the code that the example's cases test.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cart {

struct LineItem {
  std::string sku;
  int quantity = 0;
  std::int64_t unit_cents = 0;
};

// The sum of quantity times unit price over the items, in cents.
inline std::int64_t total_cents(const std::vector<LineItem>& items) {
  std::int64_t total = 0;
  for (const LineItem& item : items) {
    total += item.quantity * item.unit_cents;
  }
  return total;
}

// Cents as an amount with two decimal places: 1999 gives "19.99", -5 gives "-0.05".
inline std::string format_cents(std::int64_t cents) {
  const std::uint64_t magnitude =
      cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  const std::uint64_t fraction = magnitude % 100;
  return std::string(cents < 0 ? "-" : "") + std::to_string(magnitude / 100) +
         (fraction < 10 ? ".0" : ".") + std::to_string(fraction);
}

// A quantity as a customer types it: one to four digits, at least 1. Anything else throws
// std::invalid_argument with a message that says what is wrong.
inline int parse_quantity(std::string_view text) {
  if (text.empty() || text.size() > 4) {
    throw std::invalid_argument("a quantity has one to four digits");
  }
  int quantity = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') {
      throw std::invalid_argument("a quantity has digits only");
    }
    quantity = quantity * 10 + (digit - '0');
  }
  if (quantity == 0) {
    throw std::invalid_argument("a quantity is at least 1");
  }
  return quantity;
}

}  // namespace cart
