#include "run/registry.hpp"

#include <algorithm>
#include <tuple>

namespace testrun {

namespace detail {

namespace {

// Constant-initialised, so it is empty before any registration of any translation unit runs.
constinit const Registration* newest_registration = nullptr;

}  // namespace

Registration::Registration(const CaseRecord& registered) noexcept
    : record(&registered), next(newest_registration) {
  newest_registration = this;
}

const Registration* registered_cases() noexcept {
  return newest_registration;
}

}  // namespace detail

namespace {

std::string position_text(const TestDescriptor& test) {
  return std::string(test.source_path) + ":" + std::to_string(test.start_line) + ":" +
         std::to_string(test.start_col);
}

std::optional<std::string_view> optional_text(const char* text) {
  return text == nullptr ? std::nullopt : std::optional<std::string_view>(text);
}

TestDescriptor describe(const detail::CaseRecord& record) {
  const detail::CaseAttributes& attributes = record.attributes;
  TestDescriptor test{
      .name = std::string_view(record.name, record.name_length),
      .ignore = attributes.ignore,
      .ignore_message = optional_text(attributes.ignore_reason),
      .source_path = record.file,
      .start_line = record.line,
      .start_col = record.column,
      .end_line = record.line,
      .end_col = record.column + record.name_length,
      .should_panic = {.mode = attributes.should_panic,
                       .expected = attributes.expected_panic == nullptr
                                       ? std::string_view()
                                       : std::string_view(attributes.expected_panic)},
      .kind = attributes.kind};
  if (record.bench != nullptr) {
    test.function = record.bench;
  } else {
    test.function = record.body;
  }
  return test;
}

}  // namespace

Registry collect_registered_cases(const detail::Registration* newest_first) {
  Registry registry;
  std::size_t count = 0;
  for (const detail::Registration* entry = newest_first; entry != nullptr; entry = entry->next) {
    ++count;
  }
  registry.storage.reserve(count);
  for (const detail::Registration* entry = newest_first; entry != nullptr; entry = entry->next) {
    registry.storage.push_back(describe(*entry->record));
  }
  // Sorted as pointers, never copied: descriptors are large, and a program may register
  // thousands of cases. Cases of one name are ordered by position, so the error reads the same
  // whatever order the linker gave the registrations.
  std::vector<const TestDescriptor*>& in_order = registry.tests;
  in_order.reserve(registry.storage.size());
  for (const TestDescriptor& test : registry.storage) {
    in_order.push_back(&test);
  }
  std::sort(in_order.begin(), in_order.end(),
            [](const TestDescriptor* left, const TestDescriptor* right) {
              return std::tie(left->name, left->source_path, left->start_line, left->start_col) <
                     std::tie(right->name, right->source_path, right->start_line, right->start_col);
            });
  const auto twice =
      std::adjacent_find(in_order.begin(), in_order.end(),
                         [](const TestDescriptor* left, const TestDescriptor* right) {
                           return left->name == right->name;
                         });
  if (twice != in_order.end()) {
    registry.duplicate_error = "error: two test cases are named `" + std::string((*twice)->name) +
                               "`: at " + position_text(**twice) + " and at " +
                               position_text(**(twice + 1)) + "\n";
  }
  return registry;
}

}  // namespace testrun
