// A test program whose names, messages and output hold what the machine-readable reports must
// escape. check_report_texts.py runs it and compares what a JSON and an XML parser read back
// with what the cases printed; keep the two in step.
//
//   cdata::control_and_invalid_bytes  unit, passes, prints a bell, an escape sequence, a
//                                     delete and the invalid byte 0xFF
//   cdata::markup_and_lines           unit, passes, prints "]]>", "<?", CR LF and several lines
//   cdata::opens_a_section_itself     unit, passes, prints "<![CDATA[" and a line break
//   cdata::starts_and_ends_with_breaks unit, passes, prints output that begins and ends with
//                                     empty lines
//   docs/guide.md - parse_dates (line 12)  doc, passes
//   docs/no-separator                 doc, passes
//   messages::expected_text_with_markup    unit, should fail with a text holding <&"'>, fails
//                                     with another text, so the runner writes a message
//   names & <markup> "quoted"         integration, prints a line and fails a check
//   names with\na line break          integration, passes
//   names::café_ünïcode               unit, passes
//   plain_top_level                   unit, passes
#include <array>
#include <cstdint>
#include <iostream>
#include <string_view>

#include "testrun/check.hpp"
#include "testrun/table.hpp"

namespace {

constexpr testrun::TestDescriptor describe(std::string_view name, testrun::TestKind kind,
                                           testrun::TestFunction function, std::uint32_t line,
                                           testrun::ShouldPanic should_panic = {}) {
  return testrun::TestDescriptor{.name = name,
                                 .source_path = __FILE__,
                                 .start_line = line,
                                 .start_col = 1,
                                 .end_line = line,
                                 .end_col = 2,
                                 .should_panic = should_panic,
                                 .kind = kind,
                                 .function = function};
}

void control_and_invalid_bytes() {
  std::cout << "bell\x07 escape\x1b[0m delete\x7f invalid\xff end";
}

void markup_and_lines() {
  std::cout << "section end ]]> inside\n<?xml version=\"1.0\"?>\n\nafter an empty line\r\n"
               "a & b < c\n]]>";
}

void opens_a_section_itself() {
  std::cout << "<![CDATA[\nafter";
}

void starts_and_ends_with_breaks() {
  std::cout << "\n\nmiddle\n\n";
}

void prints_nothing() {}

void fails_with_another_text() {
  TESTRUN_ASSERT_AS(false, "a & b");
}

void prints_and_fails() {
  std::cout << "before <the> \"failure\"\n";
  TESTRUN_ASSERT(1 > 2);
}

constexpr auto CONTROL_AND_INVALID_BYTES =
    describe("cdata::control_and_invalid_bytes", testrun::TestKind::unit,
             testrun::test_fn<&control_and_invalid_bytes>(), __LINE__);
constexpr auto MARKUP_AND_LINES = describe("cdata::markup_and_lines", testrun::TestKind::unit,
                                           testrun::test_fn<&markup_and_lines>(), __LINE__);
constexpr auto OPENS_A_SECTION_ITSELF =
    describe("cdata::opens_a_section_itself", testrun::TestKind::unit,
             testrun::test_fn<&opens_a_section_itself>(), __LINE__);
constexpr auto STARTS_AND_ENDS_WITH_BREAKS =
    describe("cdata::starts_and_ends_with_breaks", testrun::TestKind::unit,
             testrun::test_fn<&starts_and_ends_with_breaks>(), __LINE__);
constexpr auto DOC_WITH_SEPARATOR =
    describe("docs/guide.md - parse_dates (line 12)", testrun::TestKind::doc,
             testrun::test_fn<&prints_nothing>(), __LINE__);
constexpr auto DOC_WITHOUT_SEPARATOR = describe("docs/no-separator", testrun::TestKind::doc,
                                                testrun::test_fn<&prints_nothing>(), __LINE__);
constexpr auto EXPECTED_TEXT_WITH_MARKUP =
    describe("messages::expected_text_with_markup", testrun::TestKind::unit,
             testrun::test_fn<&fails_with_another_text>(), __LINE__,
             {testrun::ShouldPanicMode::yes_with_message, "<&\"'>"});
constexpr auto NAME_WITH_MARKUP =
    describe("names & <markup> \"quoted\"", testrun::TestKind::integration,
             testrun::test_fn<&prints_and_fails>(), __LINE__);
constexpr auto NAME_WITH_LINE_BREAK =
    describe("names with\na line break", testrun::TestKind::integration,
             testrun::test_fn<&prints_nothing>(), __LINE__);
constexpr auto NON_ASCII_NAME = describe(
    "names::caf\xC3\xA9_\xC3\xBCn\xC3\xAF"
    "code",
    testrun::TestKind::unit, testrun::test_fn<&prints_nothing>(), __LINE__);
constexpr auto PLAIN_TOP_LEVEL = describe("plain_top_level", testrun::TestKind::unit,
                                          testrun::test_fn<&prints_nothing>(), __LINE__);

constexpr std::array REGISTERED_TESTS{
    &CONTROL_AND_INVALID_BYTES, &MARKUP_AND_LINES,
    &OPENS_A_SECTION_ITSELF,    &STARTS_AND_ENDS_WITH_BREAKS,
    &DOC_WITH_SEPARATOR,        &DOC_WITHOUT_SEPARATOR,
    &EXPECTED_TEXT_WITH_MARKUP, &NAME_WITH_MARKUP,
    &NAME_WITH_LINE_BREAK,      &NON_ASCII_NAME,
    &PLAIN_TOP_LEVEL,
};
static_assert(testrun::names_sorted_and_unique(REGISTERED_TESTS));

}  // namespace

int main() {
  testrun::run_registered_tests(REGISTERED_TESTS);
}
