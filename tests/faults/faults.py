"""Faults the test suite must catch: each breaks one rule of the projection in a copy of its
source. The test build compiles the copy in place of the real file; nothing in the library's
own source knows about these faults."""

# name: (source file relative to crates/app/src/dashboard, sound text, broken text)
FAULTS = {
    # The note preview keeps the body's surrounding white space.
    "note_not_collapsed": (
        "projection.cpp",
        "collapse_whitespace(notes.front().body)",
        "std::string(notes.front().body)",
    ),
    # A partial payload no longer wins over a missing note.
    "partial_loses_to_missing_note": (
        "projection.cpp",
        "if (partial_payload) {",
        "if (partial_payload && note_state != CardState::MissingNote) {",
    ),
    # A missing note no longer makes the card MissingNote.
    "missing_note_ignored": (
        "projection.cpp",
        "if (note_state == CardState::MissingNote) {",
        "if (note_state == CardState::MissingImage) {",
    ),
    # Staleness compared the wrong way round.
    "stale_inverted": (
        "projection.cpp",
        "*age > STALE_AFTER",
        "*age < STALE_AFTER",
    ),
    # An age of exactly twelve hours counts as stale: one tick early.
    "stale_one_tick_early": (
        "projection.cpp",
        "*age > STALE_AFTER",
        "*age >= STALE_AFTER",
    ),
    # The admin links leave out the store slug.
    "link_without_slug": (
        "projection.cpp",
        ".append(store_slug)",
        ".append(std::string_view())",
    ),
    # An absent id still gives a link.
    "absent_id_gives_link": (
        "projection.cpp",
        "if (!id.has_value()) {\n    return std::nullopt;\n  }",
        "if (!id.has_value()) {\n    return std::string(ADMIN_URL_SCHEME);\n  }",
    ),
}
