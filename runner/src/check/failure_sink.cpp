/*
 * Keeps one sink pointer per thread; each scope saves the pointer before it, so nested scopes must
 * end innermost first.
 */
#include "check/failure_sink.hpp"

namespace testrun {

namespace {

thread_local FailureSink* thread_sink = nullptr;

}  // namespace

FailureSink* current_failure_sink() noexcept {
  return thread_sink;
}

FailureSinkScope::FailureSinkScope(FailureSink& sink) noexcept : previous_(thread_sink) {
  thread_sink = &sink;
}

FailureSinkScope::~FailureSinkScope() {
  thread_sink = previous_;
}

}  // namespace testrun
