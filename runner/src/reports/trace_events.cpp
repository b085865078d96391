#include "reports/trace_events.hpp"

#include <algorithm>
#include <array>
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
// The digits of the nanoseconds are written from the right, two at a time, with the point
// before the last three.
char* put_microseconds(char* out, std::chrono::nanoseconds since_origin) {
  static constexpr char PAIRS[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::uint64_t value = static_cast<std::uint64_t>(std::max<std::int64_t>(since_origin.count(), 0));
  char digits[24];
  char* first = digits + sizeof digits;
  const auto fraction = static_cast<unsigned>(value % 1000);
  value /= 1000;
  first -= 4;
  first[0] = '.';
  first[1] = static_cast<char>('0' + fraction / 100);
  std::memcpy(first + 2, PAIRS + 2 * (fraction % 100), 2);
  while (value >= 100) {
    first -= 2;
    std::memcpy(first, PAIRS + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    first -= 2;
    std::memcpy(first, PAIRS + 2 * value, 2);
  } else {
    *--first = static_cast<char>('0' + value);
  }
  const auto length = static_cast<std::size_t>(digits + sizeof digits - first);
  std::memcpy(out, first, length);
  return out + length;
}

// The bytes a JSON string does not hold as they are (and bytes beyond ASCII, which may need
// decoding first): one look each.
constexpr std::array<bool, 256> ESCAPED_IN_JSON = [] {
  std::array<bool, 256> escaped{};
  for (std::size_t byte = 0; byte < escaped.size(); ++byte) {
    escaped[byte] = byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\';
  }
  return escaped;
}();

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

  // A case's slice whole, its track's part of the event made once for the track (track_part):
  // the document holds one per case.
  void case_slice(const TimelineSlice& slice, std::string_view track_part) {
    if (static_cast<std::size_t>(end_ - buffer_.get()) >= PIECE_SIZE) {
      write_out();
    }
    bytes(first_ ? "\n{\"name\":\"" : ",\n{\"name\":\"");
    first_ = false;
    text(slice.name);
    bytes(track_part);
    microseconds(slice.begin - origin_);
    bytes(",\"dur\":");
    microseconds(slice.end - slice.begin);
    bytes(",\"args\":{\"outcome\":\"");
    bytes(slice.outcome);
    *end_++ = '"';
    if (!slice.ran) {
      bytes(",\"ran\":false");
    }
    if (slice.tries > 1) {
      bytes(",\"tries\":");
      number(slice.tries);
    }
    bytes("}}");
  }
  // What follows a case's name in the slices of the track: the phase, process and track, and
  // the key of the start.
  std::string track_part(std::size_t track) const {
    return "\",\"ph\":\"X" + process_member_ + std::to_string(track) + ",\"ts\":";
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
    if (value.size() <= MARGIN / 4 && copy_plain(value)) {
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
  // Copies a text that needs no escapes (printable ASCII without a quotation mark or a
  // backslash, as names almost always are) as it goes; false, keeping nothing, when it needs some.
  bool copy_plain(std::string_view value) {
    char* out = end_;
    for (const char character : value) {
      const auto byte = static_cast<unsigned char>(character);
      if (ESCAPED_IN_JSON[byte]) {
        return false;
      }
      *out++ = character;
    }
    end_ = out;
    return true;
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

// A step of the runner: a slice without a case's outcome.
void write_step(DocumentWriter& writer, const TimelineSlice& slice) {
  writer.open_event(slice.name, 'X', slice.track);
  writer.time_member("ts", slice.begin);
  writer.duration_member(slice.end - slice.begin);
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
  for (std::size_t number = 0; number < by_track.size(); ++number) {
    std::vector<const TimelineSlice*>& track = by_track[number];
    const std::string track_part = writer.track_part(number);
    if (!std::is_sorted(track.begin(), track.end(), began_earlier)) {
      std::stable_sort(track.begin(), track.end(), began_earlier);
    }
    for (const TimelineSlice* slice : track) {
      if (slice->outcome.empty()) {
        write_step(writer, *slice);
      } else {
        writer.case_slice(*slice, track_part);
      }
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
