/*
 * Builds the text of failure reports from state of two kinds: process-wide atomics for the
 * one-time hint and the next thread number, and a number and label held per thread.
 * report_failure_here joins them, formatting the calling thread's identity and then adding the
 * hint if no earlier call took it. claim_main_thread should run before the main thread's number is
 * first read, or that thread would report under two numbers.
 */
#include "reports/failure_report.hpp"

#include <atomic>

namespace testrun {

namespace {

std::atomic<bool> hint_given{false};
// Starts at 2 because claim_main_thread hands out 1 without touching this counter.
std::atomic<std::uint64_t> next_thread_number{2};

// 0 means that no number has been given yet.
thread_local std::uint64_t thread_number = 0;
thread_local std::string thread_label;

}  // namespace

std::string failure_report(std::string_view thread_name, std::uint64_t thread_number,
                           const ReportPosition& position, std::string_view message) {
  std::string report = "\nthread '";
  report += thread_name;
  report += "' (";
  report += std::to_string(thread_number);
  report += ") panicked at ";
  report += position.file;
  report += ':';
  report += std::to_string(position.line);
  report += ':';
  report += std::to_string(position.column);
  report += ":\n";
  report += message;
  report += '\n';
  return report;
}

std::string failed_checks_text(const std::vector<FailedCheck>& checks) {
  std::string text;
  for (const FailedCheck& check : checks) {
    // Empty only before the first check, since every entry adds at least its colons.
    if (!text.empty()) {
      text += '\n';
    }
    text += check.position.file;
    text += ':';
    text += std::to_string(check.position.line);
    text += ':';
    text += std::to_string(check.position.column);
    text += ": ";
    text += check.message;
  }
  return text;
}

std::string_view take_failure_hint() {
  // The exchange sets the flag and reads its old value in one step, so of several threads failing
  // together just one sees false.
  return hint_given.exchange(true) ? std::string_view{} : FAILURE_HINT;
}

void claim_main_thread() {
  thread_number = 1;
  thread_label = "main";
}

void set_current_thread_label(std::string_view name) {
  thread_label = name;
}

const std::string& current_thread_label() {
  return thread_label;
}

std::uint64_t current_thread_number() {
  if (thread_number == 0) {
    thread_number = next_thread_number.fetch_add(1);
  }
  return thread_number;
}

std::string report_failure_here(const ReportPosition& position, std::string_view message) {
  std::string report =
      failure_report(current_thread_label(), current_thread_number(), position, message);
  // Room first: a hint taken is never given again, so it must not be lost to a failed append.
  report.reserve(report.size() + FAILURE_HINT.size());
  report += take_failure_hint();
  return report;
}

}  // namespace testrun
