#include "reports/trace_events.hpp"

#include <algorithm>
#include <set>

#include "reports/report_encoding.hpp"

namespace testrun {

namespace {

// Written out whenever the document under way holds this much.
constexpr std::size_t PIECE_SIZE = 64 * 1024;
constexpr std::string_view PROCESS_NAME = "test run";

class DocumentWriter {
 public:
  DocumentWriter(const Timeline& timeline, OutputStream& out)
      : origin_(timeline.origin), process_id_(std::to_string(timeline.process_id)), out_(out) {
    text_ = "{\"traceEvents\":[";
  }

  // Starts an event with its name, phase, process and track.
  void open_event(std::string_view name, char phase, std::size_t track) {
    text_ += first_ ? "\n" : ",\n";
    first_ = false;
    text_ += "{\"name\":\"";
    append_json_string_body(text_, name);
    text_ += "\",\"ph\":\"";
    text_ += phase;
    text_ += "\",\"pid\":";
    text_ += process_id_;
    text_ += ",\"tid\":";
    text_ += std::to_string(track);
  }
  void time_member(std::string_view key, std::chrono::steady_clock::time_point at) {
    raw_member(key, trace_microseconds(at - origin_));
  }
  void duration_member(std::chrono::steady_clock::duration duration) {
    raw_member("dur", trace_microseconds(std::max(duration, decltype(duration)::zero())));
  }
  void raw_member(std::string_view key, std::string_view json_value) {
    text_ += ",\"";
    text_ += key;
    text_ += "\":";
    text_ += json_value;
  }
  void string_member(std::string_view key, std::string_view value) {
    text_ += ",\"";
    text_ += key;
    text_ += "\":\"";
    append_json_string_body(text_, value);
    text_ += '"';
  }
  // "args": an object of the members written until close_args.
  void open_args() {
    text_ += ",\"args\":{";
    first_arg_ = true;
  }
  void arg(std::string_view key, std::string_view value) {
    text_ += first_arg_ ? "\"" : ",\"";
    first_arg_ = false;
    text_ += key;
    text_ += "\":\"";
    append_json_string_body(text_, value);
    text_ += '"';
  }
  void raw_arg(std::string_view key, std::string_view json_value) {
    text_ += first_arg_ ? "\"" : ",\"";
    first_arg_ = false;
    text_ += key;
    text_ += "\":";
    text_ += json_value;
  }
  void close_args() { text_ += '}'; }
  void close_event() {
    text_ += '}';
    if (text_.size() >= PIECE_SIZE) {
      out_.write(text_);
      text_.clear();
    }
  }
  void finish() {
    text_ += "\n],\"displayTimeUnit\":\"ms\"}\n";
    out_.write(text_);
    out_.flush();
  }

 private:
  std::chrono::steady_clock::time_point origin_;
  std::string process_id_;
  OutputStream& out_;
  std::string text_;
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
  std::set<std::size_t> tracks{RUNNER_TRACK};
  for (const TimelineSlice& slice : timeline.slices) {
    tracks.insert(slice.track);
  }
  for (const TimelineMarker& marker : timeline.markers) {
    tracks.insert(marker.track);
  }
  for (const std::size_t track : tracks) {
    writer.open_event("thread_name", 'M', track);
    writer.open_args();
    writer.arg("name", track_name(track));
    writer.close_args();
    writer.close_event();
    // The runner's track first, then the workers in their order.
    writer.open_event("thread_sort_index", 'M', track);
    writer.open_args();
    writer.raw_arg("sort_index", std::to_string(track));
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
    writer.arg("outcome", slice.outcome);
    if (!slice.ran) {
      writer.raw_arg("ran", "false");
    }
    if (slice.tries > 1) {
      writer.raw_arg("tries", std::to_string(slice.tries));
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
  const std::int64_t nanoseconds = std::max<std::int64_t>(since_origin.count(), 0);
  std::string fraction = std::to_string(nanoseconds % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(nanoseconds / 1000) + "." + fraction;
}

void write_trace_document(const Timeline& timeline, OutputStream& out) {
  DocumentWriter writer(timeline, out);
  write_names(writer, timeline);
  std::vector<const TimelineSlice*> slices;
  slices.reserve(timeline.slices.size());
  for (const TimelineSlice& slice : timeline.slices) {
    slices.push_back(&slice);
  }
  std::stable_sort(slices.begin(), slices.end(), [](const auto* a, const auto* b) {
    return a->track != b->track ? a->track < b->track : a->begin < b->begin;
  });
  for (const TimelineSlice* slice : slices) {
    write_slice(writer, *slice);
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
