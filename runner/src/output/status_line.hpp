// The status line of a long run on a terminal's last line, on standard error: cases done of
// the total, failures so far, and the cases running with how long each has run. It appears once
// the run has gone on for SHOW_AFTER, is redrawn at most every REDRAW_EVERY, and is erased
// before any other bytes reach the terminal (StatusGatedOutput), so that the reports read as
// they would without it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_stream.hpp"

namespace testrun {

struct RunningCaseStatus {
  std::string_view name;
  std::chrono::nanoseconds running_for{0};
};

struct RunProgress {
  std::size_t done = 0;
  std::size_t total = 0;
  std::size_t failed = 0;
  std::vector<RunningCaseStatus> running = {};
};

// The line's text: "{done}/{total} done, {failed} failed, running: {name} {s}s, ..." with the
// longest-running case first and times to a tenth of a second. Control characters of a name
// become "?" and invalid UTF-8 U+FFFD, so the text stays one line; a text wider than columns (one
// column a character) is cut to columns - 1 characters, the last of them "~", so the terminal never
// wraps it.
std::string status_text(const RunProgress& progress, std::size_t columns);

class StatusLine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds SHOW_AFTER{2};
  static constexpr std::chrono::milliseconds REDRAW_EVERY{100};
  // Assumed when the terminal does not tell its width.
  static constexpr std::size_t DEFAULT_COLUMNS = 80;

  // terminal: standard error, a terminal. columns: asks the terminal's width anew at every
  // drawing, so that a resized window is followed.
  StatusLine(OutputStream& terminal, std::function<std::optional<std::size_t>()> columns,
             Clock::time_point run_start);
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;
  // Erased, also when an error ends the run before its end.
  ~StatusLine() { end(); }

  // When the line is next to be drawn; none once ended, or while the output beside it has left
  // a line unfinished.
  std::optional<Clock::time_point> next_draw() const;
  // Draws the line when it is due.
  void draw_if_due(Clock::time_point now, const std::function<RunProgress()>& progress);

  // Before other bytes are written to the terminal (or to the output it shows beside them).
  void erase();
  // After they are written: the line comes back at once when a drawing is allowed, else at the
  // next drawing.
  void restore();
  // Whether other output on the same terminal has left a line unfinished: that keeps the line
  // off until a later write ends one, so that it never stands after that line's text.
  void hold_back(bool unfinished_line) { held_back_ = unfinished_line; }
  // Erased, and never drawn again: the run's end, or an ending that writes its own lines.
  void end();

 private:
  void write(std::string_view bytes);

  OutputStream& terminal_;
  std::function<std::optional<std::size_t>()> columns_;
  Clock::time_point show_from_;
  std::optional<Clock::time_point> drawn_at_;
  std::string text_;        // the last text drawn
  bool on_screen_ = false;  // text_ stands on the terminal now
  bool held_back_ = false;  // the other output is in the middle of a line
  bool ended_ = false;
};

// An output whose writes erase the status line first and restore it after. same_terminal: the
// output shows on the status line's terminal, where a line it leaves unfinished holds the
// status line back.
class StatusGatedOutput final : public OutputStream {
 public:
  StatusGatedOutput(OutputStream& target, StatusLine& line, bool same_terminal)
      : target_(target), line_(line), same_terminal_(same_terminal) {}
  void write(std::string_view bytes) override;
  void flush() override { target_.flush(); }

 private:
  OutputStream& target_;
  StatusLine& line_;
  const bool same_terminal_;
};

}  // namespace testrun
