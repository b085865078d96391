// A small stock keeper: the code that the second example program's cases test.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stock {

// A count as a clerk types it: one to six digits. Anything else throws std::invalid_argument.
inline int parse_count(std::string_view text) {
  if (text.empty() || text.size() > 6) {
    throw std::invalid_argument("a count has one to six digits");
  }
  int count = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') {
      throw std::invalid_argument("a count has digits only");
    }
    count = count * 10 + (digit - '0');
  }
  return count;
}

// The code on an item's label: "SKU-" and its number.
inline std::string sku(int number) {
  return "SKU-" + std::to_string(number);
}

template <typename Number>
Number doubled(Number number) {
  return number + number;
}

// How many of each item a shelf holds.
class Shelf {
 public:
  void put(const std::string& item, int count) { counts_[item] += count; }
  int count(const std::string& item) const {
    const auto found = counts_.find(item);
    return found == counts_.end() ? 0 : found->second;
  }
  int total() const {
    int total = 0;
    for (const auto& [item, count] : counts_) {
      total += count;
    }
    return total;
  }

 private:
  std::map<std::string, int> counts_;
};

}  // namespace stock
