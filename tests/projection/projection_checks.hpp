// Checks for the projection's tables of cases: compare one row's value with the expected one
// and name the row when they differ.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dashboard/external.hpp"
#include "dashboard/projection.hpp"
#include "testrun/check.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/debug_repr.hpp"

namespace projection_checks {

inline std::string show(const dashboard::ExtraPair& pair) {
  return "ExtraPair { text: " + testrun::debug_repr(pair.text) +
         ", detail: " + testrun::debug_repr(pair.detail) + " }";
}

inline std::string show(const dashboard::OrderNote& note) {
  return "OrderNote { date: " + testrun::debug_repr(note.date) +
         ", body: " + testrun::debug_repr(note.body) + " }";
}

template <typename T>
std::string show(const T& value) {
  return testrun::debug_repr(value);
}

template <typename T>
std::string show(const std::vector<T>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += (i == 0 ? "" : ", ") + show(values[i]);
  }
  return out + "]";
}

inline std::string show(const dashboard::NotePreview& preview) {
  return "NotePreview { text: " + testrun::debug_repr(preview.text) +
         ", state: " + testrun::debug_repr(preview.state) + " }";
}

inline std::string show(const dashboard::LabeledStatus& labeled) {
  return "LabeledStatus { label: " + testrun::debug_repr(labeled.label) +
         ", date: " + testrun::debug_repr(labeled.date) + ", items: " + show(labeled.items) + " }";
}

// Ends the case when actual differs from expected, naming the row and showing both values.
template <typename Actual, typename Expected>
void check_row(std::string_view row, const Actual& actual, const Expected& expected,
               const testrun::SourcePosition& position = testrun::SourcePosition::current()) {
  if (!(actual == expected)) {
    testrun::fail_check("row `" + std::string(row) +
                            "`: assertion `left == right` failed\n  left: " + show(actual) +
                            "\n right: " + show(expected),
                        position);
  }
}

// A snapshot with only its id and name: optional texts absent, lists empty, flags false.
inline dashboard::OrderSnapshot bare_snapshot(std::string id, std::string customer_name) {
  return dashboard::OrderSnapshot{
      .id = std::move(id),
      .customer_name = std::move(customer_name),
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

// Returns the text repeated count times.
inline std::string repeated(std::string_view text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += text;
  }
  return out;
}

}  // namespace projection_checks
