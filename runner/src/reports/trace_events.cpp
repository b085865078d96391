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
  // Written from the right into the first 24 bytes, and copied out 24 bytes at once (a
  // fixed-size copy costs less than one of the number's length).
  char digits[48];
  char* first = digits + 24;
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
  const auto length = static_cast<std::size_t>(digits + 24 - first);
  std::memcpy(out, first, 24);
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

// Whether any byte of word is one ESCAPED_IN_JSON marks: below a space, at or above 0x7F, a
// quotation mark or a backslash. (x - ONES * n) & ~x has a byte's high bit set for a byte below n
// (n <= 0x80), and for no byte when none is; a byte equal to c is a zero byte of x ^ (ONES * c).
constexpr bool holds_escaped_byte(std::uint64_t word) {
  constexpr std::uint64_t ONES = 0x0101010101010101U;
  constexpr std::uint64_t HIGH_BITS = ONES * 0x80U;
  const auto holds_zero = [](std::uint64_t x) { return (x - ONES) & ~x; };
  return ((((word - ONES * 0x20U) & ~word) | word | holds_zero(word ^ (ONES * 0x7FU)) |
           holds_zero(word ^ (ONES * '"')) | holds_zero(word ^ (ONES * '\\'))) &
          HIGH_BITS) != 0;
}

// Room past PIECE_SIZE for an event's fixed parts (keys, numbers, short texts); a longer text
// goes out on its own.
constexpr std::size_t MARGIN = 1024;

}  // namespace

// The document is formatted into a buffer in place and written out a piece at a time: it holds
// a slice per case, and appending each part to a string cost a case more than running it did.
class TraceDocument::Writer {
 public:
  Writer(std::chrono::steady_clock::time_point origin, std::uint64_t process_id, OutputStream& out)
      : origin_(origin),
        process_member_("\",\"pid\":" + std::to_string(process_id) + ",\"tid\":"),
        out_(out),
        buffer_(std::make_unique<char[]>(PIECE_SIZE + MARGIN)),
        end_(buffer_.get()) {
    bytes("{\"traceEvents\":[");
  }

  // A case's slice whole, its track's part of the event made once for the track: the document
  // holds one per case.
  // The process's name comes first, so a case's slice always follows another event.
  void case_slice(const TimelineSlice& slice) {
    TrackPart& track_part = case_track_part(slice.track);
    const auto [begin, end] = place(track_part, slice);
    make_room();
    bytes(",\n{\"name\":\"");
    text(slice.name);
    // All of the part's room at once: a copy of a fixed size costs less than one of its length.
    std::memcpy(end_, track_part.bytes.data(), track_part.bytes.size());
    end_ += track_part.size;
    microseconds(begin - origin_);
    bytes(",\"dur\":");
    microseconds(end - begin);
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

  // A step of the runner: a slice without a case's outcome. Defined apart, so that a case's
  // slice does not pay for the registers it takes.
  void step_slice(const TimelineSlice& slice);

  // Starts an event with its name, phase, process and track.
  void open_event(std::string_view name, char phase, std::size_t track) {
    make_room();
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
    const char* const in = value.data();
    const std::size_t size = value.size();
    if (size < 8) {
      for (std::size_t at = 0; at < size; ++at) {
        if (ESCAPED_IN_JSON[static_cast<unsigned char>(in[at])]) {
          return false;
        }
        end_[at] = in[at];
      }
      end_ += size;
      return true;
    }
    // Eight bytes a look, as most names are longer than that; the last look ends at the last
    // byte, over bytes already looked at when the size is not a multiple of eight.
    const auto copy_word = [&](std::size_t at) {
      std::uint64_t word = 0;
      std::memcpy(&word, in + at, 8);
      std::memcpy(end_ + at, &word, 8);
      return !holds_escaped_byte(word);
    };
    std::size_t at = 0;
    for (; at + 8 < size; at += 8) {
      if (!copy_word(at)) {
        return false;
      }
    }
    if (!copy_word(size - 8)) {
      return false;
    }
    end_ += size;
    return true;
  }
  void write_out() {
    out_.write(std::string_view(buffer_.get(), static_cast<std::size_t>(end_ - buffer_.get())));
    end_ = buffer_.get();
  }

  void make_room() {
    if (static_cast<std::size_t>(end_ - buffer_.get()) >= PIECE_SIZE) {
      write_out();
    }
  }
  // What follows a case's name in the slices of its track: the phase, process and track, and
  // the key of the start. Made when the track is first used. With it, where the track's next
  // slice may begin.
  struct TrackPart {
    // At most 70 bytes: the fixed text, and 20 digits each for the process and the track.
    std::array<char, 80> bytes{};
    std::size_t size = 0;
    // DOCUMENT_UNIT past the end of the track's last slice.
    std::chrono::steady_clock::time_point free_from = std::chrono::steady_clock::time_point::min();
  };
  struct Placed {
    std::chrono::steady_clock::time_point begin;
    std::chrono::steady_clock::time_point end;
  };
  // The times a slice is written with: as given, but beginning no earlier than its track is free.
  static Placed place(TrackPart& track_part, const TimelineSlice& slice) {
    const std::chrono::steady_clock::time_point begin = std::max(slice.begin, track_part.free_from);
    const std::chrono::steady_clock::time_point end = std::max(slice.end, begin);
    track_part.free_from = end + DOCUMENT_UNIT;
    return {begin, end};
  }
  TrackPart& case_track_part(std::size_t track) {
    if (track >= case_track_parts_.size()) {
      case_track_parts_.resize(track + 1);
    }
    TrackPart& part = case_track_parts_[track];
    if (part.size == 0) {
      const std::string text =
          "\",\"ph\":\"X" + process_member_ + std::to_string(track) + ",\"ts\":";
      part.size = text.size();
      std::memcpy(part.bytes.data(), text.data(), part.size);
    }
    return part;
  }

  std::chrono::steady_clock::time_point origin_;
  // What follows the phase of every event: the process, and the key of its track.
  const std::string process_member_;
  OutputStream& out_;
  std::unique_ptr<char[]> buffer_;
  char* end_;  // where the next byte goes
  bool first_ = true;
  bool first_arg_ = true;
  std::vector<TrackPart> case_track_parts_;
};

void TraceDocument::Writer::step_slice(const TimelineSlice& slice) {
  const auto [begin, end] = place(case_track_part(slice.track), slice);
  open_event(slice.name, 'X', slice.track);
  time_member("ts", begin);
  duration_member(end - begin);
  close_event();
}

namespace {

std::string track_name(std::size_t track) {
  return track == RUNNER_TRACK ? "runner" : "worker " + std::to_string(track);
}

}  // namespace

std::string trace_microseconds(std::chrono::nanoseconds since_origin) {
  char text[24];
  return std::string(text, put_microseconds(text, since_origin));
}

TraceDocument::TraceDocument(std::chrono::steady_clock::time_point origin, std::uint64_t process_id,
                             OutputStream& out)
    : writer_(std::make_unique<Writer>(origin, process_id, out)) {
  writer_->open_event("process_name", 'M', RUNNER_TRACK);
  writer_->open_args();
  writer_->arg("name", PROCESS_NAME);
  writer_->close_args();
  writer_->close_event();
}

TraceDocument::~TraceDocument() = default;

void TraceDocument::slice(const TimelineSlice& slice) {
  if (slice.track >= named_tracks_.size() || named_tracks_[slice.track] == 0) {
    name_track(slice.track);
  }
  if (slice.outcome.empty()) {
    writer_->step_slice(slice);
  } else {
    writer_->case_slice(slice);
  }
}

void TraceDocument::marker(const TimelineMarker& marker) {
  name_track(marker.track);
  writer_->open_event(marker.name, 'i', marker.track);
  writer_->time_member("ts", marker.at);
  writer_->string_member("s", marker.global ? "g" : "t");
  if (!marker.case_name.empty()) {
    writer_->open_args();
    writer_->arg("case", marker.case_name);
    writer_->close_args();
  }
  writer_->close_event();
}

void TraceDocument::finish() {
  writer_->finish();
}

// Names a track, and gives its place (the runner's first, then the workers in their order),
// before its first event.
void TraceDocument::name_track(std::size_t track) {
  if (track < named_tracks_.size() && named_tracks_[track] != 0) {
    return;
  }
  if (track >= named_tracks_.size()) {
    named_tracks_.resize(track + 1);
  }
  named_tracks_[track] = 1;
  writer_->open_event("thread_name", 'M', track);
  writer_->open_args();
  writer_->arg("name", track_name(track));
  writer_->close_args();
  writer_->close_event();
  writer_->open_event("thread_sort_index", 'M', track);
  writer_->open_args();
  writer_->number_arg("sort_index", track);
  writer_->close_args();
  writer_->close_event();
}

}  // namespace testrun
