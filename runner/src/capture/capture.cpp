/*
 * Routes stream output by a thread-local pointer, looked up again on each call that reaches the
 * buffer, so switching a thread's target needs no lock and no change to the streams. CaptureScope
 * sets the pointer and puts the old one back. StreamCapture must have installed the buffers first;
 * until then the pointer has no effect on what the streams do.
 */
#include "capture/capture.hpp"

#include <cstdio>
#include <exception>
#include <iostream>
#include <streambuf>

namespace testrun {

namespace {

thread_local ChunkedBytes* capture_target = nullptr;

}  // namespace

// An eof argument carries no character, so nothing is stored, and not_eof turns it into a value
// that doesn't read as failure.
DispatchingBuffer::int_type DispatchingBuffer::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) {
    return traits_type::not_eof(ch);
  }
  if (ChunkedBytes* target = capture_target) {
    target->push_back(traits_type::to_char_type(ch));
    return ch;
  }
  return previous_->sputc(traits_type::to_char_type(ch));
}

std::streamsize DispatchingBuffer::xsputn(const char_type* text, std::streamsize count) {
  if (ChunkedBytes* target = capture_target) {
    target->append(std::string_view(text, static_cast<std::size_t>(count)));
    return count;
  }
  return previous_->sputn(text, count);
}

int DispatchingBuffer::sync() {
  return capture_target != nullptr ? 0 : previous_->pubsync();
}

namespace {

struct Dispatchers {
  DispatchingBuffer out;
  DispatchingBuffer err;
  DispatchingBuffer log;
  std::streambuf* previous_out = nullptr;
  std::streambuf* previous_err = nullptr;
  std::streambuf* previous_log = nullptr;
};

// Never destroyed: a case abandoned under --fail-fast may still be writing through them while
// the process ends.
Dispatchers& dispatchers() {
  static auto* instance = new Dispatchers;
  return *instance;
}

}  // namespace

StreamCapture::StreamCapture() {
  Dispatchers& d = dispatchers();
  // std::cout alone is tested, since the three buffers are installed together.
  if (std::cout.rdbuf() == &d.out) {
    // Already installed by an enclosing run (a run inside a test): that one restores.
    restore_ = false;
    return;
  }
  std::cout.flush();
  std::clog.flush();
  // Each buffer learns its destination before a stream points at it; otherwise an uncaptured write
  // would go through a null previous_.
  d.out.pass_through_to(std::cout.rdbuf());
  d.err.pass_through_to(std::cerr.rdbuf());
  d.log.pass_through_to(std::clog.rdbuf());
  d.previous_out = std::cout.rdbuf(&d.out);
  d.previous_err = std::cerr.rdbuf(&d.err);
  d.previous_log = std::clog.rdbuf(&d.log);
}

StreamCapture::~StreamCapture() {
  if (!restore_ || std::uncaught_exceptions() > 0) {
    return;
  }
  Dispatchers& d = dispatchers();
  std::cout.rdbuf(d.previous_out);
  std::cerr.rdbuf(d.previous_err);
  std::clog.rdbuf(d.previous_log);
}

// Saving the old target lets scopes nest: an inner scope's end resumes the outer capture, or
// pass-through if there was none.
CaptureScope::CaptureScope(ChunkedBytes& target) : previous_(capture_target) {
  capture_target = &target;
}

CaptureScope::~CaptureScope() {
  capture_target = previous_;
}

ChunkedBytes* current_capture_target() {
  return capture_target;
}

void flush_standard_streams() {
  std::cout.flush();
  std::clog.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace testrun
