/*
 * Turns a run's events into byte records and back. WireReporter writes each event to its stream,
 * naming tests by their index in the list it was given; WireReader gathers incoming bytes, cuts
 * them into whole records and passes what they hold to events_. A record is a tag byte, a
 * four-byte payload length and the payload, with numbers stored lowest byte first. Fields carry no
 * names or types, so the code that writes a record and its branch in read_record must change
 * together. Both sides must also number the tests alike.
 */
#include "recovery/wire_reporter.hpp"

#include <cstring>
#include <unordered_map>
#include <utility>

#include "base/internal_failure.hpp"

namespace testrun {

namespace {

constexpr char STARTED = 'S';
constexpr char WARNED = 'W';
constexpr char FINISHED = 'R';
constexpr char STRAY = 'O';
constexpr char RUN_FINISHED = 'E';
constexpr char HANDED_BACK = 'X';
// The tag and four length bytes; the length does not count the header. A STARTED record holds one
// 8-byte number, so its length is 8 and it takes 13 bytes in all.
constexpr std::size_t HEADER_SIZE = 5;

// Fields of one record, appended in order.
class RecordWriter {
 public:
  // Filling the header with the tag reserves its five bytes; finished() overwrites the last four
  // with the length.
  explicit RecordWriter(char tag) { bytes_.assign(HEADER_SIZE, tag); }

  // The byte order does not depend on the machine: 258 is written as 2, 1 and six zeros.
  void number(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
  }
  void text(std::string_view value) {
    number(value.size());
    bytes_.append(value);
  }
  void chunks(const ChunkedBytes& value) {
    number(value.size());
    value.for_each_chunk([&](std::string_view chunk) { bytes_.append(chunk); });
  }
  void check(const FailedCheck& value) {
    text(value.position.file);
    number(value.position.line);
    number(value.position.column);
    text(value.message);
  }
  void checks(const std::vector<FailedCheck>& values) {
    number(values.size());
    for (const FailedCheck& value : values) {
      check(value);
    }
  }

  // The record with its length filled in.
  std::string_view finished() {
    const auto length = static_cast<std::uint32_t>(bytes_.size() - HEADER_SIZE);
    for (int i = 0; i < 4; ++i) {
      bytes_[1 + static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
    // A view into this writer's own bytes: use it before the writer is destroyed or given more
    // fields.
    return bytes_;
  }

 private:
  std::string bytes_;
};

// Fields of one record, read in order; every read after the first that runs short fails.
class RecordReader {
 public:
  explicit RecordReader(std::string_view payload) : rest_(payload) {}

  bool ok() const { return ok_; }
  bool at_end() const { return rest_.empty(); }

  std::uint64_t number() {
    // A failed read gives 0 and leaves ok_ false for good, so a caller may read on and check ok()
    // once at the end.
    if (!ok_ || rest_.size() < 8) {
      ok_ = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
      value = (value << 8) | static_cast<unsigned char>(rest_[static_cast<std::size_t>(i)]);
    }
    rest_.remove_prefix(8);
    return value;
  }
  // The result views the payload, so a caller that keeps the bytes must copy them, as text() does.
  std::string_view bytes() {
    const std::uint64_t length = number();
    if (!ok_ || length > rest_.size()) {
      ok_ = false;
      return {};
    }
    const std::string_view value = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return value;
  }
  std::string text() { return std::string(bytes()); }
  // A count of entries that each take at least `least` bytes, checked against what is left.
  std::size_t count(std::size_t least) {
    const std::uint64_t value = number();
    // Dividing what is left avoids an overflow in value * least. With 100 bytes left and a least
    // of 32, a count above 3 fails, so a corrupt count cannot make the caller allocate far more
    // than the payload warrants.
    if (!ok_ || value > rest_.size() / least) {
      ok_ = false;
      return 0;
    }
    return static_cast<std::size_t>(value);
  }
  WireCheck check() {
    WireCheck value;
    value.file = text();
    value.line = static_cast<std::uint32_t>(number());
    value.column = static_cast<std::uint32_t>(number());
    value.message = text();
    return value;
  }
  std::vector<WireCheck> checks() {
    // A check takes at least 32 bytes: two text lengths and two numbers of 8 bytes each.
    std::vector<WireCheck> values(count(32));
    for (WireCheck& value : values) {
      value = check();
    }
    return values;
  }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

using Clock = std::chrono::steady_clock;

std::uint64_t clock_count(Clock::time_point at) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
}

Clock::time_point clock_at(std::uint64_t count) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(static_cast<std::int64_t>(count))));
}

class WireReporter final : public Reporter {
 public:
  WireReporter(OutputStream& out, const std::vector<std::string_view>& names) : out_(out) {
    for (std::size_t index = 0; index < names.size(); ++index) {
      // The keys view the names' own storage, which must outlive this reporter. A name given twice
      // keeps its first index.
      indexes_.emplace(names[index], index);
    }
  }

  void test_start(const TestDescriptor& test) override { send_index(STARTED, test.name); }
  void test_timeout(const TestDescriptor& test) override { send_index(WARNED, test.name); }

  void test_result(const CaseResult& result, const RunTally& /*tally*/) override {
    RecordWriter record(FINISHED);
    record.number(index_of(result.descriptor.name));
    record.number(static_cast<std::uint64_t>(result.outcome));
    record.text(result.message);
    // The time as measured, and whether the console shows it.
    record.number(result.exec_time.has_value() ? 1 : 0);
    record.number(static_cast<std::uint64_t>(result.measured_time.count()));
    record.chunks(result.captured_output.bytes());
    record.checks(result.failed_checks);
    record.number(result.failed_tries.size());
    for (const FailedTry& attempt : result.failed_tries) {
      record.checks(attempt.failures);
    }
    record.number(result.timed_out ? 1 : 0);
    // This flag and the span's tell the reader whether their fields follow; after a 0 nothing is
    // written for them.
    record.number(result.failure.has_value() ? 1 : 0);
    if (result.failure.has_value()) {
      record.check(*result.failure);
    }
    record.number(result.span != nullptr ? 1 : 0);
    if (result.span != nullptr) {
      record.number(result.span->worker);
      record.number(clock_count(result.span->started));
      record.number(clock_count(result.span->ended));
    }
    send(record);
  }

  void run_finish(const RunTally& tally) override {
    // Stray output goes out before the closing record; the tally's other figures are not sent.
    for (const StrayOutput& stray : tally.stray_output) {
      RecordWriter record(STRAY);
      record.number(stray.running.size());
      for (std::string_view name : stray.running) {
        record.number(index_of(name));
      }
      record.chunks(stray.bytes);
      send(record);
    }
    RecordWriter end(RUN_FINISHED);
    send(end);
  }

 private:
  std::size_t index_of(std::string_view name) const {
    const auto found = indexes_.find(name);
    if (found == indexes_.end()) {
      // Thrown while the record is still being built, so no part of it reaches the stream.
      throw InternalFailure{"test `" + std::string(name) + "` is not one the run was given"};
    }
    return found->second;
  }
  void send_index(char tag, std::string_view name) {
    RecordWriter record(tag);
    record.number(index_of(name));
    send(record);
  }
  void send(RecordWriter& record) {
    out_.write(record.finished());
    // Flushed for each record, so that none waits in the stream for a later one.
    out_.flush();
  }

  OutputStream& out_;
  std::unordered_map<std::string_view, std::size_t> indexes_;
};

}  // namespace

std::unique_ptr<Reporter> make_wire_reporter(OutputStream& out,
                                             const std::vector<std::string_view>& names) {
  return std::make_unique<WireReporter>(out, names);
}

std::string handed_back_record(bool culprit_reported) {
  RecordWriter record(HANDED_BACK);
  record.number(culprit_reported ? 1 : 0);
  // Copied, because finished() views the local record, which is destroyed on return.
  return std::string(record.finished());
}

bool WireReader::take(std::string_view bytes) {
  if (broken_) {
    return false;
  }
  pending_.append(bytes);
  std::size_t at = 0;
  while (pending_.size() - at >= HEADER_SIZE) {
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i) {
      length = (length << 8) |
               static_cast<unsigned char>(pending_[at + 1 + static_cast<std::size_t>(i)]);
    }
    // The record is not whole yet, so its bytes stay in pending_ for the next call. With 10 of a
    // STARTED record's 13 bytes, 10 - 0 - 5 leaves 5, less than the length of 8, and the loop
    // stops.
    if (pending_.size() - at - HEADER_SIZE < length) {
      break;
    }
    const char tag = pending_[at];
    const std::string_view payload(pending_.data() + at + HEADER_SIZE, length);
    // One bad record stops the reader for good: later calls return false at once. The records
    // before it, even from the same bytes, have already been passed on.
    if (!read_record(tag, payload)) {
      broken_ = true;
      pending_.clear();
      return false;
    }
    at += HEADER_SIZE + length;
  }
  // Erased only after the loop, since payload views pending_ while a record is being read.
  pending_.erase(0, at);
  return true;
}

bool WireReader::read_record(char tag, std::string_view payload) {
  RecordReader record(payload);
  const auto index = [&]() -> std::optional<std::size_t> {
    const std::uint64_t value = record.number();
    if (!record.ok() || value >= count_) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(value);
  };
  switch (tag) {
    case STARTED:
    case WARNED: {
      const auto at = index();
      if (!at.has_value() || !record.at_end()) {
        return false;
      }
      tag == STARTED ? events_.started(*at) : events_.warned(*at);
      return true;
    }
    case FINISHED: {
      const auto at = index();
      WireResult result;
      const std::uint64_t outcome = record.number();
      // Checked before the cast to the enum. A read that ran short gives 0, gets past this test
      // and is caught by the ok() check below.
      if (outcome > static_cast<std::uint64_t>(TestOutcome::Skipped)) {
        return false;
      }
      result.outcome = static_cast<TestOutcome>(outcome);
      result.message = record.text();
      const bool timed = record.number() != 0;
      result.measured_time = std::chrono::nanoseconds(static_cast<std::int64_t>(record.number()));
      if (timed) {
        result.exec_time = result.measured_time;
      }
      result.output.append(record.bytes());
      result.failed_checks = record.checks();
      // Each try takes at least the 8 bytes of its own count of checks.
      result.failed_tries.resize(record.count(8));
      for (std::vector<WireCheck>& attempt : result.failed_tries) {
        attempt = record.checks();
      }
      result.timed_out = record.number() != 0;
      if (record.number() != 0) {
        result.failure = record.check();
      }
      if (record.number() != 0) {
        CaseSpan span;
        span.worker = static_cast<std::size_t>(record.number());
        span.started = clock_at(record.number());
        span.ended = clock_at(record.number());
        result.span = span;
      }
      // Covers all the reads above, the index included: events_ gets the result only if every
      // field was there and no bytes are left over.
      if (!at.has_value() || !record.ok() || !record.at_end()) {
        return false;
      }
      events_.finished(*at, std::move(result));
      return true;
    }
    case STRAY: {
      std::vector<std::size_t> running(record.count(8));
      // Any index out of range refuses the whole record, before events_ hears of it.
      for (std::size_t& entry : running) {
        const auto at = index();
        if (!at.has_value()) {
          return false;
        }
        entry = *at;
      }
      ChunkedBytes bytes(record.bytes());
      if (!record.ok() || !record.at_end()) {
        return false;
      }
      events_.stray(std::move(running), std::move(bytes));
      return true;
    }
    case RUN_FINISHED:
      if (!record.at_end()) {
        return false;
      }
      events_.run_finished();
      return true;
    case HANDED_BACK: {
      const bool culprit_reported = record.number() != 0;
      if (!record.ok() || !record.at_end()) {
        return false;
      }
      events_.handed_back(culprit_reported);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace testrun
