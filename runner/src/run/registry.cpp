#include "run/registry.hpp"

#include <algorithm>
#include <tuple>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include "check/debug_out.hpp"
#include "run/case_names.hpp"
#include "text/escaped_text.hpp"
#include "text/tags.hpp"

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
      .end_col = record.column + record.written_length,
      .should_panic = {.mode = attributes.should_panic,
                       .expected = attributes.expected_panic == nullptr
                                       ? std::string_view()
                                       : std::string_view(attributes.expected_panic)},
      .retries = attributes.has_retries ? std::optional(attributes.retries) : std::nullopt,
      .kind = attributes.kind,
      .time_limit_microseconds = attributes.time_limit_microseconds,
      .tags = attributes.tags == nullptr ? std::string_view() : std::string_view(attributes.tags)};
  if (record.bench != nullptr) {
    test.function = record.bench;
  } else {
    test.function = record.body;
  }
  return test;
}

std::size_t case_count(const detail::CaseRecord& record) {
  return record.family != nullptr ? record.family->count() : 1;
}

// The name of the record's case, or of its family before the label: the namespaces, the
// fixture and the name in the macro. Held by the registry when it is more than that name.
std::string_view base_name(const detail::CaseRecord& record, Registry& registry) {
  const std::string_view written(record.name, record.name_length);
  if (record.scope == nullptr) {
    return written;
  }
  std::optional<std::string> place_path;
  if (record.place != nullptr) {
    place_path = place_namespace_path(record.place->name());
  }
  std::string name = place_path ? std::move(*place_path) : namespace_path(record.scope);
  if (record.group != nullptr) {
    name += name.empty() ? "" : "::";
    name += record.group;
  }
  if (name.empty()) {
    return written;
  }
  name += "::";
  name += written;
  return registry.names.emplace_back(std::move(name));
}

// The label of a family's case at index: its row's label, else its index; the written type.
std::string family_label(const detail::CaseFamily& family, std::size_t index) {
  if (family.type_names != nullptr) {
    return std::string(written_type(family.type_names, index));
  }
  detail::DebugOut label;
  if (family.label != nullptr && family.label(label, index)) {
    return std::move(label.text);
  }
  return std::to_string(index);
}

// Refuses, once for the registry, a name given as a text that no name can hold and tags that
// no case can hold; a case with the hidden tag is ignored.
void check_text_name_and_tags(const detail::CaseRecord& record, TestDescriptor& test,
                              Registry& registry) {
  if (registry.refusal) {
    return;
  }
  if (record.scope == nullptr) {
    if (const auto problem = name_problem(test.name, "name")) {
      registry.refusal =
          "error: the case at " + position_text(test) + " cannot be named: " + *problem + "\n";
      return;
    }
  }
  const auto tags = parse_case_tags(test.tags);
  if (const auto* problem = std::get_if<std::string>(&tags)) {
    registry.refusal = "error: the tags \"" + escaped_bytes(test.tags) + "\" of `" +
                       escaped_bytes(test.name) + "` at " + position_text(test) +
                       " cannot be read: " + *problem + "\n";
    return;
  }
  if (is_hidden(std::get<std::vector<std::string_view>>(tags))) {
    test.ignore = true;
  }
}

void add_cases(const detail::CaseRecord& record, Registry& registry) {
  TestDescriptor test = describe(record);
  test.name = base_name(record, registry);
  check_text_name_and_tags(record, test, registry);
  if (record.family == nullptr) {
    registry.storage.push_back(test);
    return;
  }
  const std::size_t count = record.family->count();
  const std::string_view noun = record.family->type_names != nullptr ? "type" : "row";
  // Where each label was first given, to name both of two rows that give one name.
  std::unordered_map<std::string, std::size_t> labelled;
  for (std::size_t index = 0; index < count; ++index) {
    const std::string label = family_label(*record.family, index);
    const auto problem = label_problem(label);
    const auto [first, fresh] = labelled.try_emplace(label, index);
    if (problem && !registry.refusal) {
      registry.refusal = "error: " + std::string(noun) + " " + std::to_string(index) + " of `" +
                         std::string(test.name) + "` at " + position_text(test) +
                         " cannot be named: " + *problem + "\n";
    } else if (!fresh && !registry.refusal) {
      registry.refusal = "error: " + std::string(noun) + "s " + std::to_string(first->second) +
                         " and " + std::to_string(index) + " of `" + std::string(test.name) +
                         "` at " + position_text(test) + " give one name: `" +
                         std::string(test.name) + "::" + label + "`\n";
    }
    TestDescriptor row = test;
    row.name = registry.names.emplace_back(std::string(test.name) + "::" + label);
    row.function = IndexedBody{record.family->body, index};
    registry.storage.push_back(row);
  }
}

}  // namespace

Registry collect_registered_cases(const detail::Registration* newest_first) {
  std::vector<const detail::CaseRecord*> records;
  for (const detail::Registration* entry = newest_first; entry != nullptr; entry = entry->next) {
    records.push_back(entry->record);
  }
  return collect_cases(records);
}

Registry collect_cases(std::span<const detail::CaseRecord* const> records) {
  Registry registry;
  std::size_t count = 0;
  for (const detail::CaseRecord* record : records) {
    count += case_count(*record);
  }
  registry.storage.reserve(count);
  for (const detail::CaseRecord* record : records) {
    add_cases(*record, registry);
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
  if (twice != in_order.end() && !registry.refusal) {
    registry.refusal = "error: two test cases are named `" + std::string((*twice)->name) +
                       "`: at " + position_text(**twice) + " and at " +
                       position_text(**(twice + 1)) + "\n";
  }
  return registry;
}

}  // namespace testrun
