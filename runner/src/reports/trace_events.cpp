#include "reports/trace_events.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "reports/report_encoding.hpp"

namespace testrun {

namespace {

// Written out whenever the document under way holds this much.
constexpr std::size_t PIECE_SIZE = 64 * 1024;
constexpr std::string_view PROCESS_NAME = "test run";

// Writes trace_microseconds(since_origin) at out, which has room for 24 bytes; returns the end.
char* put_microseconds(char* out, std::chrono::nanoseconds since_origin) {
  const auto nanoseconds =
      static_cast<std::uint64_t>(std::max<std::int64_t>(since_origin.count(), 0));
  out = std::to_chars(out, out + 20, nanoseconds / 1000).ptr;
  const auto fraction = static_cast<unsigned>(nanoseconds % 1000);
  out[0] = '.';
  out[1] = static_cast<char>('0' + fraction / 100);
  out[2] = static_cast<char>('0' + fraction / 10 % 10);
  out[3] = static_cast<char>('0' + fraction % 10);
  return out + 4;
}

// Room past PIECE_SIZE for an event's fixed parts (keys, numbers, short texts); a longer text
// goes out on its own.
constexpr std::size_t MARGIN = 1024;

// The document is formatted into a buffer in place: it holds a slice per case, and appending
// each part to a string cost a case more than running it did.
class DocumentWriter {
 public:
  DocumentWriter(const Timeline& timeline, OutputStream& out)
      : origin_(timeline.origin),
        process_member_("\",\"pid\":" + std::to_string(timeline.process_id) + ",\"tid\":"),
        out_(out),
        buffer_(std::make_unique<char[]>(PIECE_SIZE + MARGIN)),
        end_(buffer_.get()) {
    bytes("{\"traceEvents\":[");
  }

  // Starts an event with its name, phase, process and track.
  void open_event(std::string_view name, char phase, std::size_t track) {
    if (static_cast<std::size_t>(end_ - buffer_.get()) >= PIECE_SIZE) {
      write_out();
    }
    bytes(first_ ? "\n{\"name\":\"" : ",\n{\"name\":\"");
    first_ = false;
    text(name);
    bytes("\",\"ph\":\"");
    *end_++ = phase;
    bytes(process_member_);
    number(track);
  }
  void time_member(std::string_view key, std::chrono::steady_clock::time_point at) {
    open_member(key);
    microseconds(at - origin_);
  }
  void duration_member(std::chrono::steady_clock::duration duration) {
    open_member("dur");
    microseconds(duration);
  }
  void string_member(std::string_view key, std::string_view value) {
    open_member(key);
    *end_++ = '"';
    text(value);
    *end_++ = '"';
  }
  // "args": an object of the members written until close_args.
  void open_args() {
    bytes(",\"args\":{");
    first_arg_ = true;
  }
  void arg(std::string_view key, std::string_view value) {
    open_arg(key);
    *end_++ = '"';
    text(value);
    *end_++ = '"';
  }
  // A value from a fixed set of words, which need no escapes.
  void word_arg(std::string_view key, std::string_view word) {
    open_arg(key);
    *end_++ = '"';
    bytes(word);
    *end_++ = '"';
  }
  void number_arg(std::string_view key, std::uint64_t value) {
    open_arg(key);
    number(value);
  }
  void false_arg(std::string_view key) {
    open_arg(key);
    bytes("false");
  }
  void close_args() { *end_++ = '}'; }
  void close_event() { *end_++ = '}'; }
  void finish() {
    bytes("\n],\"displayTimeUnit\":\"ms\"}\n");
    write_out();
    out_.flush();
  }

 private:
  void bytes(std::string_view part) {
    std::memcpy(end_, part.data(), part.size());
    end_ += part.size();
  }
  void number(std::uint64_t value) { end_ = std::to_chars(end_, end_ + 20, value).ptr; }
  void microseconds(std::chrono::nanoseconds since_origin) {
    end_ = put_microseconds(end_, since_origin);
  }
  void open_member(std::string_view key) {
    bytes(",\"");
    bytes(key);
    bytes("\":");
  }
  void open_arg(std::string_view key) {
    bytes(first_arg_ ? "\"" : ",\"");
    first_arg_ = false;
    bytes(key);
    bytes("\":");
  }
  // A text inside a JSON string; a long one (or one with bytes to escape, which may grow)
  // escaped apart and, when it does not fit the margin, written out on its own.
  void text(std::string_view value) {
    const bool plain =
        value.size() <= MARGIN / 4 && std::none_of(value.begin(), value.end(), [](char character) {
          const auto byte = static_cast<unsigned char>(character);
          return byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\';
        });
    if (plain) {
      bytes(value);
      return;
    }
    const std::string escaped = json_string_body(value);
    if (escaped.size() <= MARGIN / 4) {
      bytes(escaped);
      return;
    }
    write_out();
    out_.write(escaped);
  }
  void write_out() {
    out_.write(std::string_view(buffer_.get(), static_cast<std::size_t>(end_ - buffer_.get())));
    end_ = buffer_.get();
  }

  std::chrono::steady_clock::time_point origin_;
  // What follows the phase of every event: the process, and the key of its track.
  const std::string process_member_;
  OutputStream& out_;
  std::unique_ptr<char[]> buffer_;
  char* end_;  // where the next byte goes
  bool first_ = true;
  bool first_arg_ = true;
};

std::string track_name(std::size_t track) {
  return track == RUNNER_TRACK ? "runner" : "worker " + std::to_string(track);
}

void write_names(DocumentWriter& writer, const Timeline& timeline) {
  writer.open_event("process_name", 'M', RUNNER_TRACK);
  writer.open_args();
  writer.arg("name", PROCESS_NAME);
  writer.close_args();
  writer.close_event();
  // Worker numbers are few and dense: a flag per number.
  std::vector<bool> used{true};
  const auto use = [&](std::size_t track) {
    if (track >= used.size()) {
      used.resize(track + 1);
    }
    used[track] = true;
  };
  for (const TimelineSlice& slice : timeline.slices) {
    use(slice.track);
  }
  for (const TimelineMarker& marker : timeline.markers) {
    use(marker.track);
  }
  for (std::size_t track = 0; track < used.size(); ++track) {
    if (!used[track]) {
      continue;
    }
    writer.open_event("thread_name", 'M', track);
    writer.open_args();
    writer.arg("name", track_name(track));
    writer.close_args();
    writer.close_event();
    // The runner's track first, then the workers in their order.
    writer.open_event("thread_sort_index", 'M', track);
    writer.open_args();
    writer.number_arg("sort_index", track);
    writer.close_args();
    writer.close_event();
  }
}

void write_slice(DocumentWriter& writer, const TimelineSlice& slice) {
  writer.open_event(slice.name, 'X', slice.track);
  writer.time_member("ts", slice.begin);
  writer.duration_member(slice.end - slice.begin);
  if (!slice.outcome.empty()) {
    writer.open_args();
    writer.word_arg("outcome", slice.outcome);
    if (!slice.ran) {
      writer.false_arg("ran");
    }
    if (slice.tries > 1) {
      writer.number_arg("tries", slice.tries);
    }
    writer.close_args();
  }
  writer.close_event();
}

void write_marker(DocumentWriter& writer, const TimelineMarker& marker) {
  writer.open_event(marker.name, 'i', marker.track);
  writer.time_member("ts", marker.at);
  writer.string_member("s", marker.global ? "g" : "t");
  if (!marker.case_name.empty()) {
    writer.open_args();
    writer.arg("case", marker.case_name);
    writer.close_args();
  }
  writer.close_event();
}

}  // namespace

std::string trace_microseconds(std::chrono::nanoseconds since_origin) {
  char text[24];
  return std::string(text, put_microseconds(text, since_origin));
}

void write_trace_document(const Timeline& timeline, OutputStream& out) {
  DocumentWriter writer(timeline, out);
  write_names(writer, timeline);
  // Each track's slices in the order they began. Results come as cases end, and a worker ends
  // its cases in the order it began them, so a track's slices are mostly in order already:
  // grouped by track in that order, and sorted only where they are not.
  std::size_t tracks = 0;
  for (const TimelineSlice& slice : timeline.slices) {
    tracks = std::max(tracks, slice.track + 1);
  }
  std::vector<std::vector<const TimelineSlice*>> by_track(tracks);
  for (const TimelineSlice& slice : timeline.slices) {
    by_track[slice.track].push_back(&slice);
  }
  const auto began_earlier = [](const TimelineSlice* a, const TimelineSlice* b) {
    return a->begin < b->begin;
  };
  for (std::vector<const TimelineSlice*>& track : by_track) {
    if (!std::is_sorted(track.begin(), track.end(), began_earlier)) {
      std::stable_sort(track.begin(), track.end(), began_earlier);
    }
    for (const TimelineSlice* slice : track) {
      write_slice(writer, *slice);
    }
  }
  std::vector<const TimelineMarker*> markers;
  for (const TimelineMarker& marker : timeline.markers) {
    markers.push_back(&marker);
  }
  std::stable_sort(markers.begin(), markers.end(),
                   [](const auto* a, const auto* b) { return a->at < b->at; });
  for (const TimelineMarker* marker : markers) {
    write_marker(writer, *marker);
  }
  writer.finish();
}

}  // namespace testrun
