// Any test names, kinds, failure messages and captured output through the JUnit reporter. The
// document must be well formed under libxml2 and on one line, hold one test case per result, in
// order (an ignored one skipped, so that readers count what the tests attribute says), with its
// time, and give back every name, message and output exactly as the input after U+FFFD
// replacement of what XML cannot carry.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chunked_output.hpp"
#include "fields.hpp"
#include "oracle.hpp"
#include "reference_utf8.hpp"
#include "reports/reporter.hpp"

namespace {

// What one case was given. The same list feeds the reporter and then serves as the expectation for
// the parsed document.
struct Case {
  std::string name;
  std::string message;
  std::string output;
  testrun::TestKind kind = testrun::TestKind::integration;
  testrun::TestOutcome outcome = testrun::TestOutcome::Ok;
  std::chrono::nanoseconds duration{0};
};

// The character range of XML 1.0: below U+0020 only tab, line feed and carriage return belong to
// it, and surrogates, U+FFFE and U+FFFF are left out. So U+0001 is refused and U+000A is accepted.
bool is_xml_character(char32_t value) {
  return value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
         (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
}

// The text as XML can carry it: ill-formed UTF-8 and characters outside XML's set as U+FFFD.
std::string carried(std::string_view text) {
  // Works on code points rather than bytes, so a refused character of several bytes becomes a
  // single U+FFFD.
  std::vector<char32_t> values = fuzz::utf8::code_points(text);
  for (char32_t& value : values) {
    if (!is_xml_character(value)) {
      value = fuzz::utf8::REPLACEMENT;
    }
  }
  return fuzz::utf8::encode(values);
}

// Strips a fixed set of ASCII white space, independent of the locale. The result is a view into
// the given text, and is empty when the text is white space throughout.
std::string_view trimmed(std::string_view text) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (!text.empty() && is_space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_space(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Class and test name: a unit test's "::" path split from the left, its last piece being the
// name ("main" without a path); a doc test's trimmed parts around its last " - " ("doc" and
// the whole name without one); any other kind's word and the whole name.
std::pair<std::string, std::string> class_and_name(testrun::TestKind kind, std::string_view name) {
  switch (kind) {
    case testrun::TestKind::unit: {
      std::vector<std::string_view> pieces;
      std::size_t start = 0;
      // Searching from the left matters with runs of colons: "a:::b" gives the class "a" and the
      // name ":b", where a search from the right would give "a:" and "b". After the loop, start is
      // where the last piece begins.
      for (std::size_t found = name.find("::"); found != std::string_view::npos;
           found = name.find("::", start)) {
        pieces.push_back(name.substr(start, found - start));
        start = found + 2;
      }
      if (pieces.empty()) {
        return {"main", std::string(name)};
      }
      // Puts the pieces before the last one together again: "a::b::c" gives the class "a::b" and
      // the name "c".
      std::string path(pieces.front());
      for (std::size_t i = 1; i < pieces.size(); ++i) {
        path += "::" + std::string(pieces[i]);
      }
      return {path, std::string(name.substr(start))};
    }
    case testrun::TestKind::doc: {
      // Only the last separator counts, so "a - b - c" gives "a - b" and "c". The 3 below is the
      // separator's length, and trimming removes further spaces around it.
      const std::size_t separator = name.rfind(" - ");
      if (separator == std::string_view::npos) {
        return {"doc", std::string(name)};
      }
      return {std::string(trimmed(name.substr(0, separator))),
              std::string(trimmed(name.substr(separator + 3)))};
    }
    case testrun::TestKind::integration:
      return {"integration", std::string(name)};
    // Leaves the switch for the return below it, which also covers a value outside the
    // enumeration.
    case testrun::TestKind::unknown:
      break;
  }
  return {"unknown", std::string(name)};
}

// xmlGetProp gives an allocated copy with references already decoded, or null when the attribute
// is absent. The copy goes into a string before it is freed, so callers own nothing of libxml2's.
std::string attribute(xmlNode* element, const char* name) {
  xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
  FUZZ_ORACLE(value != nullptr, std::string("  attribute ") + name);
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// The text with its references decoded; a null from libxml2 counts as empty. As in attribute, the
// allocated copy is released here.
std::string content(xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Answers false for null and for nodes that are not elements, so callers can pass what they found
// without testing it first.
bool named(xmlNode* node, std::string_view name) {
  return node != nullptr && node->type == XML_ELEMENT_NODE &&
         name == reinterpret_cast<const char*>(node->name);
}

// The element children of a node, in order.
std::vector<xmlNode*> elements(xmlNode* parent) {
  std::vector<xmlNode*> children;
  // A text node between elements, even one of white space only, fails the check, so this is only
  // for elements that hold no text of their own.
  for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
    FUZZ_ORACLE(
        child->type == XML_ELEMENT_NODE,
        "  only elements inside " + std::string(reinterpret_cast<const char*>(parent->name)));
    children.push_back(child);
  }
  return children;
}

// Takes the place of libxml2's default handler, which prints to stderr. A malformed document is
// noticed by its null result instead.
void ignore_messages(void*, const char*, ...) {}

// Walks the children with one index in the order they must stand: failure, then system-out, then
// nothing. Each expected child moves the index on, so a missing, surplus or misplaced element
// fails a check.
void check_test_case(xmlNode* element, const Case& expected, bool show_output) {
  FUZZ_ORACLE(named(element, "testcase"), "  a testcase element");
  const auto [class_name, test_name] = class_and_name(expected.kind, expected.name);
  fuzz::expect_equal("classname", attribute(element, "classname"), carried(class_name));
  fuzz::expect_equal("name", attribute(element, "name"), carried(test_name));
  // Whole seconds and remainder are added as doubles and the written time must read back as
  // exactly that sum: 1,750,000,007 ns is 1 + 0.750000007.
  const double seconds = static_cast<double>(expected.duration.count() / 1'000'000'000) +
                         static_cast<double>(expected.duration.count() % 1'000'000'000) / 1e9;
  const std::string time = attribute(element, "time");
  FUZZ_ORACLE(std::strtod(time.c_str(), nullptr) == seconds &&
                  time.find_first_of("eE") == std::string::npos,
              "  time " + time);

  const std::vector<xmlNode*> children = elements(element);
  std::size_t next = 0;
  if (expected.outcome == testrun::TestOutcome::Ignored) {
    // Its own element, skipped (the descriptor gives no reason), so readers count it.
    FUZZ_ORACLE(children.size() == 1 && named(children[0], "skipped") &&
                    xmlHasProp(children[0], reinterpret_cast<const xmlChar*>("message")) == nullptr,
                "  an ignored case holds one skipped element without a message");
    return;
  }
  // Ignored cases have returned above, so whatever is not Ok must have a failure element.
  const bool failed = expected.outcome != testrun::TestOutcome::Ok;
  if (failed) {
    FUZZ_ORACLE(next < children.size() && named(children[next], "failure"), "  failure element");
    const bool timeout = expected.outcome == testrun::TestOutcome::TimeLimitExceeded;
    fuzz::expect_equal("failure type", attribute(children[next], "type"),
                       timeout ? "timeout" : "assert");
    // Only this outcome has its message compared; the generated message is passed to the reporter
    // for the others as well.
    if (expected.outcome == testrun::TestOutcome::FailedWithMessage) {
      fuzz::expect_equal("failure message", attribute(children[next], "message"),
                         carried(expected.message));
    }
    ++next;
  }
  // A timed-out case is not in the list: even with captured output it must have no system-out, and
  // the final count of children would catch one.
  const bool output_written =
      !expected.output.empty() && (expected.outcome == testrun::TestOutcome::Failed ||
                                   expected.outcome == testrun::TestOutcome::FailedWithMessage ||
                                   (expected.outcome == testrun::TestOutcome::Ok && show_output));
  if (output_written) {
    FUZZ_ORACLE(next < children.size() && named(children[next], "system-out"),
                "  system-out element");
    fuzz::expect_equal("captured output", content(children[next]), carried(expected.output));
    ++next;
  }
  FUZZ_ORACLE(next == children.size(), "  no further children of testcase");
}

}  // namespace

// libFuzzer calls this once before the first input, so the parser's global set-up and the silent
// handler are in place for every run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, ignore_messages);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The order of both tables gives the flag bits their meaning; moving an entry changes what
  // existing seeds test.
  constexpr testrun::TestOutcome OUTCOMES[] = {
      testrun::TestOutcome::Ok, testrun::TestOutcome::Failed,
      testrun::TestOutcome::FailedWithMessage, testrun::TestOutcome::Ignored,
      testrun::TestOutcome::TimeLimitExceeded};
  constexpr testrun::TestKind KINDS[] = {testrun::TestKind::integration, testrun::TestKind::unit,
                                         testrun::TestKind::doc, testrun::TestKind::unknown};

  // A first field of flags, then groups of four fields per case: choices, name, message,
  // output.
  fuzz::FieldReader fields(data, size);
  const bool show_output = (fields.choice() & 1) != 0;
  std::vector<Case> cases;
  // Stops after eight cases or at the end of the fields. A group cut short still makes a case,
  // with empty texts for what is missing.
  while (!fields.done() && cases.size() < 8) {
    const unsigned choice = fields.choice();
    Case next;
    // One byte holds three choices. For 107 the low three bits give 3, Ignored; the next two give
    // 1, unit; the top three give 3, a duration of 750,000,003 ns.
    next.outcome = OUTCOMES[(choice & 7) % 5];
    next.kind = KINDS[(choice >> 3) & 3];
    // The odd nanosecond in the factor makes every duration but zero need all nine decimals, so a
    // time written with fewer digits does not read back equal.
    next.duration = std::chrono::nanoseconds((choice >> 5) * 250'000'001LL);
    next.name = fields.text();
    next.message = fields.text();
    next.output = fields.text();
    cases.push_back(std::move(next));
  }

  testrun::StringOutput out;
  const std::unique_ptr<testrun::Reporter> reporter = testrun::make_junit_reporter(out);
  testrun::RunTally tally{.display_output = show_output};
  reporter->run_start(cases.size(), std::nullopt);
  for (const Case& each : cases) {
    const testrun::TestDescriptor descriptor{.name = each.name, .kind = each.kind};
    // The chunk size comes from the name's length and lies between 1 and 7, so no field is spent
    // on it and it is never 0: a name of three bytes gives chunks of four.
    reporter->test_result({.descriptor = descriptor,
                           .outcome = each.outcome,
                           .message = each.message,
                           .exec_time = each.duration,
                           .measured_time = each.duration,
                           .captured_output = testrun::CapturedOutput(
                               fuzz::in_chunks(each.output, 1 + each.name.size() % 7))},
                          tally);
    // Counted after the result is reported, so the reporter gets the tally as it stood before this
    // case. The finished counts go to run_finish and are compared with the suite's attributes
    // below.
    ++tally.total;
    if (each.outcome == testrun::TestOutcome::Ok) {
      ++tally.passed;
    } else if (each.outcome == testrun::TestOutcome::Ignored) {
      ++tally.ignored;
    } else {
      ++tally.failed;
    }
  }
  reporter->run_finish(tally);

  const std::string& document = out.text();
  // The first line break must be the last byte, so line breaks in names, messages and output have
  // to be written as references. An empty document passes this test, as both sides wrap to the
  // same value, and fails at the parse.
  FUZZ_ORACLE(document.find('\n') == document.size() - 1,
              "  the document is one line: " + fuzz::shown(document));
  // Without a recovery option libxml2 returns null for a document that is not well formed. Blank
  // nodes are kept, so elements can notice white space between tags.
  xmlDoc* parsed = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr,
                                 "UTF-8", XML_PARSE_NONET);
  FUZZ_ORACLE(parsed != nullptr, "  well formed: " + fuzz::shown(document));

  xmlNode* root = xmlDocGetRootElement(parsed);
  FUZZ_ORACLE(named(root, "testsuites"), "  root element");
  const std::vector<xmlNode*> suites = elements(root);
  FUZZ_ORACLE(suites.size() == 1 && named(suites[0], "testsuite"), "  one testsuite");
  fuzz::expect_equal("tests", attribute(suites[0], "tests"), std::to_string(tally.total));
  fuzz::expect_equal("failures", attribute(suites[0], "failures"), std::to_string(tally.failed));
  fuzz::expect_equal("skipped", attribute(suites[0], "skipped"), std::to_string(tally.ignored));

  const std::vector<xmlNode*> children = elements(suites[0]);
  std::size_t next = 0;
  // Pairs elements with cases by position, which is what proves the order. Afterwards next equals
  // the number of cases.
  for (const Case& each : cases) {
    FUZZ_ORACLE(next < children.size(), "  a testcase element per result");
    check_test_case(children[next++], each, show_output);
  }
  // Exactly two elements must follow the cases, also when there are no cases at all.
  FUZZ_ORACLE(children.size() == next + 2 && named(children[next], "system-out") &&
                  named(children[next + 1], "system-err"),
              "  the suite ends with system-out and system-err");
  // The nodes in suites and children belong to this tree, so it is freed only after the last check
  // that reads them.
  xmlFreeDoc(parsed);
  return 0;
}
