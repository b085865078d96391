#include "reports/console_sections.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "reports/stray_output.hpp"
#include "text/utf8.hpp"

namespace testrun {

namespace {

// Writes the header twice, first above the output blocks and again above the list of names. Blocks
// keep the order of entries, while the names are sorted. An entry with neither output nor a note
// appears in the name list only.
void write_section(OutputStream& out, std::string_view label,
                   const std::vector<TallyEntry>& entries) {
  const std::string header = "\n" + std::string(label) + ":\n";
  write_piece(out, header);

  const auto has_block = [](const TallyEntry& entry) {
    return !entry.captured_output.empty() || !entry.note.empty();
  };
  if (std::any_of(entries.begin(), entries.end(), has_block)) {
    out.write("\n");
    // The output goes out as it is decoded, never held whole a second time.
    for (const TallyEntry& entry : entries) {
      if (!has_block(entry)) {
        continue;
      }
      out.write("---- " + std::string(entry.descriptor.name) + " stdout ----\n");
      utf8_lossy_pieces(entry.captured_output.bytes(),
                        [&out](std::string_view piece) { out.write(piece); });
      out.write(utf8_lossy(entry.note));
      out.write("\n");
    }
    out.flush();
  }

  write_piece(out, header);
  // Sorting these views leaves entries, which is const, in its own order.
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  for (const TallyEntry& entry : entries) {
    names.push_back(entry.descriptor.name);
  }
  // string_view compares characters as unsigned bytes, which is the byte order we want.
  std::sort(names.begin(), names.end());
  for (std::string_view name : names) {
    write_piece(out, "    " + std::string(name) + "\n");
  }
}

}  // namespace

void write_piece(OutputStream& out, std::string_view text) {
  out.write(text);
  out.flush();
}

void write_colored_piece(OutputStream& out, std::string_view text, Color color, bool use_color) {
  write_colored(out, text, color, use_color);
  out.flush();
}

std::optional<Color> time_annotation_color(std::chrono::nanoseconds exec_time, TestKind kind,
                                           const TimeOptions& options) {
  const TimeThresholds thresholds = thresholds_for_kind(options, kind);
  // Critical is tested first, because a time past both thresholds must come out red.
  if (exec_time >= thresholds.critical) {
    return Color::red;
  }
  if (exec_time >= thresholds.warn) {
    return Color::yellow;
  }
  return std::nullopt;
}

std::string run_header(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  std::string header =
      "\nrunning " + std::to_string(test_count) + (test_count == 1 ? " test" : " tests");
  // Presence is tested, not the value, so a seed of 0 is still shown.
  if (shuffle_seed.has_value()) {
    header += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
  }
  header += "\n";
  return header;
}

std::string timeout_line(const TestDescriptor& test) {
  return "test " + std::string(test.name) + " has been running for over 60 seconds\n";
}

void write_listed_entry(OutputStream& out, const TestDescriptor& test, std::string_view kind_word) {
  write_piece(out, std::string(test.name) + ": " + std::string(kind_word) + "\n");
}

// Only a bare "s" is added, so word must form its plural that way.
std::string count_phrase(std::size_t count, std::string_view word) {
  std::string phrase = std::to_string(count) + " " + std::string(word);
  if (count != 1) {
    phrase += "s";
  }
  return phrase;
}

std::string flaky_text(const std::vector<FailedTry>& failed_tries) {
  // The passing try is not in the list, hence the one added: two failed tries read "failed 2 of 3
  // tries".
  return "(flaky: " + tries_text(failed_tries.size(), failed_tries.size() + 1) + ")";
}

void write_sections_and_summary(OutputStream& out, const RunTally& tally, bool use_color,
                                TimeFailureSection time_failures) {
  if (tally.display_output) {
    write_section(out, "successes", tally.successes);
  }
  if (tally.failed > 0) {
    if (!tally.failures.empty()) {
      write_section(out, "failures", tally.failures);
    }
    if (time_failures == TimeFailureSection::listed && !tally.time_failures.empty()) {
      write_section(out, "failures (time limit exceeded)", tally.time_failures);
    }
  }
  if (has_stray_output(tally.stray_output)) {
    out.write("\nstray output:\n\n");
    stray_output_pieces(tally.stray_output, [&out](std::string_view piece) { out.write(piece); });
    out.flush();
  }

  write_piece(out, "\ntest result: ");
  if (run_succeeded(tally)) {
    write_colored_piece(out, "ok", Color::green, use_color);
  } else {
    write_colored_piece(out, "FAILED", Color::red, use_color);
  }
  std::string counts = ". " + std::to_string(tally.passed) + " passed; " +
                       std::to_string(tally.failed) + " failed; " + std::to_string(tally.ignored) +
                       " ignored; " + std::to_string(tally.measured) + " measured; " +
                       std::to_string(tally.filtered_out) + " filtered out";
  if (tally.not_run > 0) {
    counts += "; " + std::to_string(tally.not_run) + " not run";
  }
  if (tally.flaky > 0) {
    counts += "; " + std::to_string(tally.flaky) + " flaky";
  }
  write_piece(out, counts);
  if (tally.elapsed.has_value()) {
    write_piece(out, "; finished in " + format_seconds(*tally.elapsed, 2) + "s");
  }
  write_piece(out, "\n\n");
}

}  // namespace testrun
