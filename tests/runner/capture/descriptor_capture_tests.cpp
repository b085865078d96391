// The capture at the standard descriptors: whose output a byte becomes, decided at the edges of
// the cases. Each row moves the descriptors onto a capture of its own (inside the capture of
// this program's own run), then begins and ends cases and writes between those steps.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "capture/descriptor_capture.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

// Step ids index this table, so a row can use ids 0 to 3 only.
constexpr std::string_view NAMES[] = {"case_0", "case_1", "case_2", "case_3"};

// One instruction of a row. The kind decides which other fields are read; the helpers below fill
// the fields by position, so changing the order here changes what they set.
struct Step {
  enum class Kind {
    begin,
    end,
    switch_cases,
    write_output,
    write_error,
    buffered_printf,
    close_descriptor,
    null_over_descriptor,
  };
  Kind kind;
  std::size_t id = 0;       // begin, end, switch_cases (the case that ends); the descriptor
  std::string text = {};    // the writes
  std::size_t next_id = 0;  // switch_cases: the case that begins
};

Step begin(std::size_t id) {
  return {Step::Kind::begin, id};
}
Step end(std::size_t id) {
  return {Step::Kind::end, id};
}
// One case ends and the next begins on the same thread, at one look at the pipe.
Step switch_cases(std::size_t ending, std::size_t beginning) {
  // The empty braces fill text, so that the last value lands in next_id.
  return {Step::Kind::switch_cases, ending, {}, beginning};
}
Step out(std::string text) {
  return {Step::Kind::write_output, 0, std::move(text)};
}
Step err(std::string text) {
  return {Step::Kind::write_error, 0, std::move(text)};
}
// Left in C's buffer: written to the descriptor only when someone flushes.
Step buffered(std::string text) {
  return {Step::Kind::buffered_printf, 0, std::move(text)};
}

// What a case may do to a standard descriptor of the run: close it, or put the null device
// over it.
Step close_descriptor(int descriptor) {
  return {Step::Kind::close_descriptor, static_cast<std::size_t>(descriptor)};
}
Step null_over(int descriptor) {
  return {Step::Kind::null_over_descriptor, static_cast<std::size_t>(descriptor)};
}

// Acts directly on the process's own descriptor, as the code of a case could. The capture is not
// told, and the rows expect it to have the descriptor back at the next edge of a case.
void take_descriptor(const Step& step) {
  const int descriptor = static_cast<int>(step.id);
#ifdef _WIN32
  if (step.kind == Step::Kind::close_descriptor) {
    TESTRUN_ASSERT_EQ(_close(descriptor), 0);
    return;
  }
  const int null_device = _open("NUL", _O_WRONLY);
  TESTRUN_ASSERT(null_device >= 0);
  // _dup2 reports success as 0, while dup2 below returns the new descriptor, hence the different
  // expected values.
  TESTRUN_ASSERT_EQ(_dup2(null_device, descriptor), 0);
  _close(null_device);
#else
  if (step.kind == Step::Kind::close_descriptor) {
    TESTRUN_ASSERT_EQ(::close(descriptor), 0);
    return;
  }
  // Needs the target to be open at this point: open() returns the lowest free number, so with the
  // target closed the null device could land on it, and the final close would take it away again.
  const int null_device = ::open("/dev/null", O_WRONLY);
  TESTRUN_ASSERT(null_device >= 0);
  TESTRUN_ASSERT_EQ(::dup2(null_device, descriptor), descriptor);
  ::close(null_device);
#endif
}

// Goes straight to the descriptor, past C's buffer, so the bytes have been handed over in step
// order when the next step runs.
void write_all(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
#ifdef _WIN32
    const int count =
        _write(descriptor, text.data() + done, static_cast<unsigned>(text.size() - done));
#else
    const auto count = ::write(descriptor, text.data() + done, text.size() - done);
#endif
    // A write may take only part of the text, so the loop goes on from done. A result of 0 could
    // repeat forever and -1 is an error; neither gets past this line.
    TESTRUN_ASSERT(count > 0);
    done += static_cast<std::size_t>(count);
  }
}

// "{id}:{bytes}" per ended case, in the order they ended.
std::string ended_text(const std::vector<std::pair<std::size_t, std::string>>& ended) {
  std::string text;
  for (const auto& [id, bytes] : ended) {
    // A case without output still leaves "1:|", so that a missing end shows up as a difference.
    text += std::to_string(id) + ":" + bytes + "|";
  }
  return text;
}

// "[names]bytes" per stretch of stray output.
std::string stray_text(const std::vector<testrun::StrayOutput>& stray) {
  std::string text;
  for (const testrun::StrayOutput& stretch : stray) {
    text += "[";
    for (std::string_view name : stretch.running) {
      // Each name is followed by a space, hence "[case_0 case_1 ]b|"; with no case running the
      // brackets are empty.
      text += std::string(name) + " ";
    }
    text += "]" + stretch.bytes.joined() + "|";
  }
  return text;
}

struct Row {
  std::string_view label;
  std::vector<Step> steps;
  std::string ended;
  std::string stray;
  // Without a reader thread only the edges of cases empty the pipe, which a single writer
  // cannot fill past its size without a reader.
  bool fits_in_the_pipe = true;
};

}  // namespace

TESTRUN_CASE(bytes_belong_to_the_case_running_alone_else_to_stray_output) {
  // 1,048,576 bytes, against the 64 KiB that a Linux pipe holds by default.
  const std::string mebibyte(1u << 20, 'm');
  // In the row for two running cases, "a" and "c" are written while only case 0 runs and come back
  // as its output. "b" falls between begin(1) and end(1), when two cases could have written it, so
  // it becomes stray output under both names. Case 1 ends first, with nothing, which gives
  // "1:|0:ac|".
  const std::vector<Row> rows{
      {"alone, both descriptors in the order written",
       {begin(0), out("a"), err("b"), out("c"), end(0)},
       "0:abc|",
       ""},
      {"next case gets nothing of the previous",
       {begin(0), out("a"), end(0), begin(1), out("b"), end(1)},
       "0:a|1:b|",
       ""},
      {"written while two run",
       {begin(0), out("a"), begin(1), out("b"), end(1), out("c"), end(0)},
       "1:|0:ac|",
       "[case_0 case_1 ]b|"},
      {"written while none runs",
       {out("before"), begin(0), out("a"), end(0), out("after")},
       "0:a|",
       "[]before|[]after|"},
      {"names in start order, whatever order the cases began in",
       {begin(2), begin(1), out("x"), end(1), end(2)},
       "1:|2:|",
       "[case_1 case_2 ]x|"},
      {"one stretch per set of running cases",
       {begin(0), begin(1), out("x"), begin(2), out("y"), end(2), out("z"), end(0), end(1)},
       "2:|0:|1:|",
       "[case_0 case_1 ]x|[case_0 case_1 case_2 ]y|[case_0 case_1 ]z|"},
      {"left in C's buffer by the case: flushed into its output when it ends",
       {begin(0), buffered("p"), end(0)},
       "0:p|",
       ""},
      {"left in C's buffer before the case began: not the case's",
       {buffered("q"), begin(0), out("a"), end(0)},
       "0:a|",
       "[]q|"},
      {"a switch: what came before belongs to the case that ends, the rest to the next",
       {begin(0), out("a"), buffered("b"), switch_cases(0, 1), out("c"), end(1)},
       "0:ab|1:c|",
       ""},
      {"a switch while another case runs",
       {begin(0), begin(1), out("x"), switch_cases(1, 2), out("y"), end(2), out("z"), end(0)},
       "1:|2:|0:z|",
       "[case_0 case_1 ]x|[case_0 case_2 ]y|"},
      {"a case closed descriptor 1: the pipe is back on it for the next case",
       {begin(0), close_descriptor(1), end(0), begin(1), out("b"), end(1)},
       "0:|1:b|",
       ""},
      {"a case put another file over descriptor 2: what went there is not captured",
       {begin(0), null_over(2), err("lost"), end(0), begin(1), err("b"), end(1)},
       "0:|1:b|",
       ""},
      {"taken back at a switch, before the next case begins",
       {begin(0), null_over(1), switch_cases(0, 1), out("b"), end(1)},
       "0:|1:b|",
       ""},
      {"taken back when a case begins",
       {close_descriptor(1), close_descriptor(2), begin(0), out("a"), err("b"), end(0)},
       "0:ab|",
       ""},
      {"taken back when any case ends, while another still runs",
       {begin(0), begin(1), close_descriptor(1), end(1), out("x"), end(0)},
       "1:|0:x|",
       ""},
      {"more than a pipe holds, in one write",
       {begin(0), out(mebibyte), end(0)},
       "0:" + mebibyte + "|",
       "",
       false},
  };
  using ReaderStart = testrun::DescriptorCapture::ReaderStart;
  // Each row that fits in the pipe runs twice, with a reader thread from the start and without
  // one, and has to give the same result either way.
  for (const auto& [reader_start, reader_label] :
       {std::pair{ReaderStart::with_capture, ""},
        std::pair{ReaderStart::on_demand, " (no reader)"}}) {
    for (const Row& row : rows) {
      // Without a reader this write would block on the full pipe, and the blocked thread is the
      // one that would have to reach the step that empties it.
      if (reader_start == ReaderStart::on_demand && !row.fits_in_the_pipe) {
        continue;
      }
      const std::string label = std::string(row.label) + reader_label;
      // Empties C's buffer before the descriptors move, so that text from earlier does not turn up
      // as stray output of this row.
      std::fflush(stdout);
      const std::shared_ptr<testrun::DescriptorCapture> capture =
          testrun::DescriptorCapture::start(reader_start);
      TESTRUN_ASSERT(capture != nullptr);
      TESTRUN_ASSERT_EQ(capture->reader_started(), reader_start == ReaderStart::with_capture);
      std::vector<std::pair<std::size_t, std::string>> ended;
      for (const Step& step : row.steps) {
        switch (step.kind) {
          case Step::Kind::begin:
            capture->case_begins(step.id, NAMES[step.id]);
            break;
          case Step::Kind::end:
            ended.emplace_back(step.id, capture->case_ends(step.id).joined());
            break;
          case Step::Kind::switch_cases:
            // One call ends a case and begins the next, so no moment without a running case lies
            // between them and no "[]" stretch is expected.
            ended.emplace_back(
                step.id,
                capture->case_switches(step.id, step.next_id, NAMES[step.next_id]).joined());
            break;
          case Step::Kind::write_output:
            write_all(1, step.text);
            break;
          case Step::Kind::write_error:
            write_all(2, step.text);
            break;
          case Step::Kind::buffered_printf:
            // fputs takes the text as it is, with no format characters and no added newline.
            std::fputs(step.text.c_str(), stdout);
            break;
          case Step::Kind::close_descriptor:
          case Step::Kind::null_over_descriptor:
            take_descriptor(step);
            break;
        }
      }
      // Taken after the last step, so that it covers the whole row. The capture is then stopped
      // before the comparisons, so a row that differs is reported with its own capture already
      // ended.
      const std::string stray = stray_text(capture->take_stray());
      capture->stop();
      check_row(label, ended_text(ended), row.ended);
      check_row(label, stray, row.stray);
    }
  }
}
