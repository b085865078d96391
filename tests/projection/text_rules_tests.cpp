// The text rules of a card: status text and label, note preview, whitespace collapsing,
// contact line and the customer's initial.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/external.hpp"
#include "dashboard/projection.hpp"
#include "projection_checks.hpp"
#include "testrun/testrun.hpp"

using dashboard::CardState;
using dashboard::NotePreview;
using dashboard::OptionalText;
using dashboard::OrderNote;
using projection_checks::check_row;
using projection_checks::repeated;

namespace {

// Bytes of a few characters used to build long texts.
constexpr std::string_view E_ACUTE = "\xC3\xA9";
constexpr std::string_view IDEOGRAPHIC_SPACE = "\xE3\x80\x80";
constexpr std::string_view NO_BREAK_SPACE = "\xC2\xA0";
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Puts the body in a list of one note, so that a body row goes through collapsing, counting and
// cutting in one call. The date is a filler: the row "date is not read" shows that it has no
// effect on the preview.
NotePreview preview_of_body(const std::string& body) {
  const std::vector<OrderNote> notes{{.date = "2026-02-27", .body = body}};
  return dashboard::note_preview(notes);
}

NotePreview shown(std::string text) {
  return {std::move(text), CardState::Ready};
}

// Expected when there is no first note, or when nothing is left of its body after collapsing.
const NotePreview MISSING_NOTE{"Missing", CardState::MissingNote};

}  // namespace

TESTRUN_CASE(contact_line_prefixes_present_contacts) {
  struct Row {
    std::string_view label;
    OptionalText contact;
    std::string_view expected;
  };
  // The prefix goes on without a look at the contents, so "@morgan" gains a second sign and a lone
  // space counts as a contact. Only an absent or empty contact gets the fallback text.
  const Row rows[] = {
      {"handle", "morgan", "@morgan"},
      {"already begins with @", "@morgan", "@@morgan"},
      {"one space is kept", " ", "@ "},
      {"surrounding spaces kept", " m ", "@ m "},
      {"empty", "", "No contact info"},
      {"absent", std::nullopt, "No contact info"},
      {"invalid byte copied as is", "a\xFF", "@a\xFF"},
  };
  for (const Row& row : rows) {
    check_row(row.label, dashboard::contact_line(row.contact), row.expected);
  }
}

TESTRUN_CASE(name_initial_is_the_full_uppercase_first_character) {
  struct Row {
    std::string_view label;
    std::string name;
    std::string_view expected;
  };
  // The result can be longer than one character: sharp s gives "SS" and the ffi ligature three
  // letters. Only the first position is decoded, so the three bytes of an encoded surrogate give
  // one replacement character, not three. Literals are split after a hex escape when a hex digit
  // follows, because the escape would otherwise take that digit in as well.
  const Row rows[] = {
      {"lower-case m", "morgan", "M"},
      {"upper-case", "Morgan", "M"},
      {"e acute", "\xC3\xA9mile", "\xC3\x89"},
      {"sharp s gives two letters",
       "\xC3\x9F"
       "a",
       "SS"},
      {"n preceded by apostrophe", "\xC5\x89",
       "\xCA\xBC"
       "N"},
      {"ligature ffi gives three letters", "\xEF\xAC\x83x", "FFI"},
      {"leading space is kept", " morgan", " "},
      {"digit", "7eleven", "7"},
      {"cjk ideograph", "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD"},
      {"four-byte character", "\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80"},
      {"empty", "", "?"},
      {"invalid first byte", "\xFFmorgan", std::string_view(REPLACEMENT)},
      {"truncated sequence", "\xC3", std::string_view(REPLACEMENT)},
      {"surrogate encoded in UTF-8", "\xED\xA0\x80", std::string_view(REPLACEMENT)},
      {"nul first", std::string("\0a", 2), std::string_view("\0", 1)},
  };
  for (const Row& row : rows) {
    check_row(row.label, dashboard::name_initial(row.name), row.expected);
  }
}

TESTRUN_CASE(note_preview_collapses_and_shortens_the_first_note) {
  // Exactly 80 characters, the greatest length that is kept whole; one more makes the preview cut.
  const std::string eighty = repeated("abcdefghij", 8);
  // Followed by " yyyyy" this makes 82 characters, with the space as the 77th, the last one kept
  // before the suffix.
  const std::string seventy_six = repeated("x", 76);
  struct Row {
    std::string_view label;
    std::vector<OrderNote> notes;
    NotePreview expected;
  };
  // A blank first note gives the missing preview even when a later note has text; there is no
  // search for the next usable one.
  const Row rows[] = {
      {"surrounding spaces",
       {{"2026-02-27", "  Packed and waiting pickup  "}},
       shown("Packed and waiting pickup")},
      {"no notes", {}, MISSING_NOTE},
      {"empty body", {{"", ""}}, MISSING_NOTE},
      {"whitespace-only body",
       {{"", std::string(" \t\n") + std::string(IDEOGRAPHIC_SPACE) + std::string(NO_BREAK_SPACE)}},
       MISSING_NOTE},
      {"blank first note hides a later one", {{"", "   "}, {"", "Second note"}}, MISSING_NOTE},
      {"only the first note is read", {{"", "First"}, {"", "Second"}}, shown("First")},
      {"date is not read", {{"   ", "Body"}}, shown("Body")},
  };
  for (const Row& row : rows) {
    check_row(row.label, dashboard::note_preview(row.notes), row.expected);
  }

  struct BodyRow {
    std::string_view label;
    std::string body;
    // An owned string, because many expected texts are built by repeated() and substr(): a view of
    // such a temporary would dangle once the row is initialised.
    std::string expected;
  };
  // More than 80 characters after collapsing become the first 77 plus three dots, so a cut preview
  // has 80 again. Characters count, not bytes: 80 e acute are 160 bytes and stay whole. For "word
  // " twenty times, 100 characters collapse to 99 because the last space goes, and the cut leaves
  // 15 words with their spaces (75) plus "wo".
  const BodyRow body_rows[] = {
      {"inner runs of mixed whitespace",
       "Packed\t\tand\n" + std::string(NO_BREAK_SPACE) + "waiting" +
           std::string(IDEOGRAPHIC_SPACE) + " pickup",
       "Packed and waiting pickup"},
      {"exactly 80 characters kept whole", eighty, eighty},
      {"81 characters cut to 77 and suffix", eighty + "k", eighty.substr(0, 77) + "..."},
      {"length counted after collapsing", "  " + eighty + "   ", eighty},
      {"80 characters once runs collapse", repeated("ab   ", 26) + "ab",
       repeated("ab ", 26) + "ab"},
      {"100 e acute cut after 77 characters", repeated(E_ACUTE, 100),
       repeated(E_ACUTE, 77) + "..."},
      {"80 e acute kept whole", repeated(E_ACUTE, 80), repeated(E_ACUTE, 80)},
      {"four-byte characters are one each", repeated("\xF0\x9F\x98\x80", 81),
       repeated("\xF0\x9F\x98\x80", 77) + "..."},
      {"space as 77th character kept before suffix", seventy_six + " yyyyy", seventy_six + " ..."},
      {"cut not moved to a word boundary", repeated("word ", 20), repeated("word ", 15) + "wo..."},
      {"ellipsis character is not the suffix", eighty + "\xE2\x80\xA6",
       eighty.substr(0, 77) + "..."},
      {"invalid bytes shown as replacement characters",
       "a\xFF"
       "b\xE2\x82",
       "a" + std::string(REPLACEMENT) + "b" + std::string(REPLACEMENT) + std::string(REPLACEMENT)},
      {"each invalid byte counts as one character", repeated("\xFF", 81),
       repeated(REPLACEMENT, 77) + "..."},
      {"80 invalid bytes kept whole", repeated("\xFF", 80), repeated(REPLACEMENT, 80)},
  };
  for (const BodyRow& row : body_rows) {
    check_row(row.label, preview_of_body(row.body), shown(row.expected));
  }
}

TESTRUN_CASE(status_label_matches_exact_texts_in_table_order) {
  struct Row {
    std::string_view status;
    std::optional<std::string_view> expected;
  };
  // The whole text has to match: "Return" begins two of the known statuses and still gets no
  // label, and "Shipped" is a label, not a status. The length 9 keeps the trailing NUL in the
  // view; without it the view would stop at "Returned" and match.
  constexpr Row rows[] = {
      {"In Transit", "Shipped"},
      {"Delivered", "Delivered"},
      {"Return In Transit", "Returning"},
      {"Returned", "Returned"},
      {"Shipped", std::nullopt},
      {"in transit", std::nullopt},
      {" In Transit", std::nullopt},
      {"In Transit ", std::nullopt},
      {"Return", std::nullopt},
      {"", std::nullopt},
      {std::string_view("Returned\0", 9), std::nullopt},
  };
  for (const Row& row : rows) {
    check_row(row.status, dashboard::status_label(row.status), row.expected);
  }
}

TESTRUN_CASE(status_text_copies_the_status_or_shows_missing) {
  struct Row {
    std::string_view label;
    OptionalText status;
    std::string_view expected;
  };
  // Only an absent status becomes "Missing". A present but empty one stays empty, unlike
  // contact_line, where both cases share the fallback.
  const Row rows[] = {
      {"labelled status", "In Transit", "In Transit"},
      {"unlabelled status", "Shipped", "Shipped"},
      {"spaces kept", "  odd  ", "  odd  "},
      {"empty stays empty", "", ""},
      {"absent", std::nullopt, "Missing"},
      {"invalid bytes copied as they are", "\xFF\xC3", "\xFF\xC3"},
  };
  for (const Row& row : rows) {
    check_row(row.label, dashboard::status_text(row.status), row.expected);
  }
}

TESTRUN_CASE(whitespace_collapses_to_single_spaces) {
  struct Row {
    std::string_view label;
    std::string text;
    std::string_view expected;
  };
  // Each run of whitespace becomes one space, and runs at the ends vanish. Invalid bytes are word
  // characters and come out as U+FFFD, one per byte, so the broken sequence E2 82 between "a" and
  // " b" gives two and leaves the space after it in place. Strings with a NUL need an explicit
  // length, as a literal alone would end there.
  const Row rows[] = {
      {"empty", "", ""},
      {"single word", "word", "word"},
      {"ascii controls", "a\tb\nc\vd\fe\rf", "a b c d e f"},
      {"next line and no-break space",
       "a\xC2\x85"
       "b\xC2\xA0"
       "c",
       "a b c"},
      {"ogham space mark",
       "a\xE1\x9A\x80"
       "b",
       "a b"},
      {"en quad to hair space",
       "a\xE2\x80\x80\xE2\x80\x8A"
       "b",
       "a b"},
      {"line and paragraph separators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       "a b c"},
      {"narrow no-break and math space",
       "a\xE2\x80\xAF"
       "b\xE2\x81\x9F"
       "c",
       "a b c"},
      {"ideographic space",
       "a\xE3\x80\x80"
       "b",
       "a b"},
      {"information separators are not spaces",
       "a\x1C"
       "b\x1F"
       "c",
       "a\x1C"
       "b\x1F"
       "c"},
      {"zero width space is not a space",
       "a\xE2\x80\x8B"
       "b",
       "a\xE2\x80\x8B"
       "b"},
      {"leading and trailing runs dropped", " \t a  b \n", "a b"},
      {"only whitespace", " \t\xE3\x80\x80 ", ""},
      {"invalid byte is a word character", "a \xFF b", "a \xEF\xBF\xBD b"},
      {"truncated sequence before space", "a\xE2\x82 b", "a\xEF\xBF\xBD\xEF\xBF\xBD b"},
      {"nul is not whitespace", std::string("a\0b", 3), std::string_view("a\0b", 3)},
  };
  for (const Row& row : rows) {
    check_row(row.label, dashboard::collapse_whitespace(row.text), row.expected);
  }
}
