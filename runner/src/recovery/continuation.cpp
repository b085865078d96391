#include "recovery/continuation.hpp"

#include <charconv>
#include <utility>

#include "base/io_error.hpp"
#include "platform/native_output.hpp"

namespace testrun {

namespace {

constexpr unsigned LOOK_FOR_INTERRUPTS_EVERY_MS = 5;
constexpr std::size_t READ_SIZE = 64 * 1024;

std::optional<std::size_t> leading_number(std::string_view& text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end == text.data()) {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

bool take_char(std::string_view& text, char expected) {
  if (text.empty() || text.front() != expected) {
    return false;
  }
  text.remove_prefix(1);
  return true;
}

// Tells how the child's events went, besides passing them on.
class WatchedEvents final : public WireEvents {
 public:
  WatchedEvents(WireEvents& inner, ChildOutcome& outcome) : inner_(inner), outcome_(outcome) {}
  void started(std::size_t index) override { inner_.started(index); }
  void warned(std::size_t index) override { inner_.warned(index); }
  void finished(std::size_t index, WireResult result) override {
    inner_.finished(index, std::move(result));
  }
  void stray(std::vector<std::size_t> running, ChunkedBytes bytes) override {
    inner_.stray(std::move(running), std::move(bytes));
  }
  void run_finished() override {
    outcome_.run_finished = true;
    inner_.run_finished();
  }
  void handed_back(bool culprit_reported) override {
    outcome_.handed_back = true;
    outcome_.culprit_reported = culprit_reported;
    inner_.handed_back(culprit_reported);
  }

 private:
  WireEvents& inner_;
  ChildOutcome& outcome_;
};

}  // namespace

std::string encode_order(std::size_t workers, const std::vector<std::string_view>& names) {
  std::string text = std::to_string(workers) + " " + std::to_string(names.size()) + "\n";
  for (std::string_view name : names) {
    text += std::to_string(name.size());
    text += ':';
    text += name;
  }
  return text;
}

std::optional<ContinuationOrder> decode_order(std::string_view text) {
  ContinuationOrder order;
  const auto workers = leading_number(text);
  if (!workers.has_value() || *workers == 0 || !take_char(text, ' ')) {
    return std::nullopt;
  }
  const auto count = leading_number(text);
  // Each name takes at least two bytes ("0:").
  if (!count.has_value() || !take_char(text, '\n') || *count > text.size() / 2) {
    return std::nullopt;
  }
  order.workers = *workers;
  order.names.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    const auto length = leading_number(text);
    if (!length.has_value() || !take_char(text, ':') || *length > text.size()) {
      return std::nullopt;
    }
    order.names.emplace_back(text.substr(0, *length));
    text.remove_prefix(*length);
  }
  if (!text.empty()) {
    return std::nullopt;
  }
  return order;
}

ChildOutcome run_in_child(const std::string& order, std::size_t cases, WireEvents& events,
                          platform::NativeFile output, platform::NativeFile error,
                          const ChildWatch& watch) {
  std::optional<platform::PipeEnds> error_pipe;
  if (watch.relayed_error != nullptr) {
    error_pipe = platform::open_pipe();
    error = error_pipe->write_end;
  }
  platform::ChildProcess child;
  try {
    child = platform::start_program_again(CONTINUED_RUN_SETTING, {}, output, error);
  } catch (...) {
    if (error_pipe.has_value()) {
      platform::close_file(error_pipe->read_end);
      platform::close_file(error_pipe->write_end);
    }
    throw;
  }
  std::string relayed(READ_SIZE, '\0');
  // What the child has written to its standard error so far, passed on.
  const auto relay_error = [&] {
    while (error_pipe.has_value()) {
      const std::ptrdiff_t count =
          platform::read_within(error_pipe->read_end, relayed.data(), relayed.size(), 0);
      if (count <= 0) {
        return;
      }
      watch.relayed_error->write(std::string_view(relayed.data(), static_cast<std::size_t>(count)));
    }
  };
  if (error_pipe.has_value()) {
    platform::close_file(error_pipe->write_end);  // the child has its own
  }
  ChildOutcome outcome;
  // The whole order, then the end of it, so that the child reads it to the end.
  try {
    platform::write_all(child.to_child, order);
  } catch (const IoError&) {
    // The child ended before it read its order: how it ended tells the rest.
  }
  platform::close_file(child.to_child);
  child.to_child = -1;
  WatchedEvents watched(events, outcome);
  WireReader reader(watched, cases);
  std::string buffer(READ_SIZE, '\0');
  while (true) {
    if (watch.interrupted()) {
      outcome.interrupted = true;
      platform::stop_child(child);
      break;
    }
    watch.between_reads();
    const std::ptrdiff_t count = platform::read_within(child.from_child, buffer.data(),
                                                       buffer.size(), LOOK_FOR_INTERRUPTS_EVERY_MS);
    // Before the records read: the child writes a line to its standard error before what it
    // sends after it, so the line is in the pipe by now.
    relay_error();
    if (count == 0) {
      break;
    }
    if (count > 0 &&
        !reader.take(std::string_view(buffer.data(), static_cast<std::size_t>(count)))) {
      // Not a record the runner wrote: the child is stopped and judged as one that died.
      platform::stop_child(child);
      break;
    }
  }
  outcome.end = platform::wait_for_child(child);
  relay_error();
  if (error_pipe.has_value()) {
    // A process the child left behind that writes later finds the pipe closed.
    platform::close_file(error_pipe->read_end);
  }
  return outcome;
}

}  // namespace testrun
