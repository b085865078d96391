#include "output/status_line.hpp"

#include <algorithm>
#include <utility>

#include "base/io_error.hpp"
#include "text/utf8.hpp"

namespace testrun {

namespace {

// Back to the line's start, and the line erased from there.
constexpr std::string_view ERASE_LINE = "\r\x1b[K";

// C0 and C1 controls and DEL: a terminal may take any of them for the start of a command.
bool is_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

// A case's name as the line shows it: controls as "?", invalid UTF-8 as U+FFFD, so that the
// name can neither move the cursor nor leave the terminal in the middle of a character.
void append_shown_name(std::string& text, std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const Utf8Character character = decode_utf8_at(name, i);
    if (!character.valid) {
      text += "\xEF\xBF\xBD";
    } else if (is_control(character.code_point)) {
      text += '?';
    } else {
      text.append(name.substr(i, character.length));
    }
    i += character.length;
  }
}

// A byte that begins a character (not a UTF-8 continuation byte): one column each.
bool begins_character(unsigned char byte) {
  return (byte & 0xC0) != 0x80;
}

std::string seconds_text(std::chrono::nanoseconds duration) {
  const long long tenths = std::max<long long>(duration.count(), 0) / 100'000'000;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "s";
}

// The text cut to fit: at most columns - 1 characters, the last a "~" when cut.
std::string fitted(std::string text, std::size_t columns) {
  const std::size_t room = columns > 1 ? columns - 1 : 1;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!begins_character(static_cast<unsigned char>(text[i]))) {
      continue;
    }
    if (++characters == room) {
      // The character at i is the last that fits; it is the cut mark when more follows.
      std::size_t next = i + 1;
      while (next < text.size() && !begins_character(static_cast<unsigned char>(text[next]))) {
        ++next;
      }
      if (next < text.size()) {
        text.resize(i);
        text += '~';
      }
      return text;
    }
  }
  return text;
}

}  // namespace

std::string status_text(const RunProgress& progress, std::size_t columns) {
  std::string text = std::to_string(progress.done) + "/" + std::to_string(progress.total) +
                     " done, " + std::to_string(progress.failed) + " failed";
  std::vector<RunningCaseStatus> running = progress.running;
  std::stable_sort(running.begin(), running.end(),
                   [](const auto& a, const auto& b) { return a.running_for > b.running_for; });
  const char* separator = ", running: ";
  for (const RunningCaseStatus& entry : running) {
    text += separator;
    separator = ", ";
    append_shown_name(text, entry.name);
    text += ' ';
    text += seconds_text(entry.running_for);
    if (text.size() > 4 * columns) {
      break;  // cut below anyway; a run of many cases builds no more than fits
    }
  }
  return fitted(std::move(text), columns);
}

StatusLine::StatusLine(OutputStream& terminal, std::function<std::optional<std::size_t>()> columns,
                       Clock::time_point run_start)
    : terminal_(terminal), columns_(std::move(columns)), show_from_(run_start + SHOW_AFTER) {}

std::optional<StatusLine::Clock::time_point> StatusLine::next_draw() const {
  if (ended_ || held_back_) {
    return std::nullopt;
  }
  if (!drawn_at_.has_value()) {
    return show_from_;
  }
  return *drawn_at_ + REDRAW_EVERY;
}

void StatusLine::draw_if_due(Clock::time_point now, const std::function<RunProgress()>& progress) {
  const std::optional<Clock::time_point> due = next_draw();
  if (!due.has_value() || now < *due) {
    return;
  }
  text_ = status_text(progress(), columns_().value_or(DEFAULT_COLUMNS));
  drawn_at_ = now;
  write(std::string(ERASE_LINE) + text_);
  on_screen_ = !ended_;
}

void StatusLine::erase() {
  if (on_screen_) {
    on_screen_ = false;
    write(ERASE_LINE);
  }
}

void StatusLine::restore() {
  if (ended_ || held_back_ || on_screen_ || !drawn_at_.has_value()) {
    return;
  }
  const auto now = Clock::now();
  if (now < *drawn_at_ + REDRAW_EVERY) {
    return;  // drawn anew at next_draw()
  }
  drawn_at_ = now;
  write(text_);
  on_screen_ = !ended_;
}

void StatusLine::end() {
  erase();
  ended_ = true;
}

void StatusLine::write(std::string_view bytes) {
  try {
    terminal_.write(bytes);
  } catch (const IoError&) {
    // The line is a courtesy: a terminal that cannot take it loses it, the run goes on.
    on_screen_ = false;
    ended_ = true;
  }
}

void StatusGatedOutput::write(std::string_view bytes) {
  line_.erase();
  target_.write(bytes);
  if (same_terminal_ && !bytes.empty()) {
    line_.hold_back(bytes.back() != '\n');
  }
  line_.restore();
}

}  // namespace testrun
