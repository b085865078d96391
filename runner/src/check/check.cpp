#include "testrun/check.hpp"

#include <exception>
#include <string>
#include <typeinfo>
#include <utility>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

#include "check/type_name.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/debug_repr.hpp"

namespace testrun {

namespace {

// The value being handled, as "`type`", followed by " with what() \"text\"" for a
// std::exception. Rethrows a failed check unchanged.
std::string describe_current_exception() {
  const std::type_info* type = nullptr;
#if defined(__GNUC__) || defined(__clang__)
  type = abi::__cxa_current_exception_type();
#endif
  std::string what;
  try {
    throw;
  } catch (const CheckFailure&) {
    throw;
  } catch (const std::exception& error) {
    what = " with what() " + quoted(error.what());
    if (type == nullptr) {
      type = &typeid(error);
    }
  } catch (...) {
  }
  return "`" + (type != nullptr ? type_name(*type) : std::string("unknown")) + "`" + what;
}

}  // namespace

void fail_check(std::string message, const SourcePosition& position) {
  throw CheckFailure{std::move(message), position};
}

void fail_check(const char* message, const SourcePosition& position) {
  fail_check(std::string(message), position);
}

namespace detail {

void fail_relation(const char* relation, DebugValue left, DebugValue right,
                   const SourcePosition& position) {
  fail_check("assertion `left " + std::string(relation) + " right` failed\n  left: " +
                 render_debug(left) + "\n right: " + render_debug(right),
             position);
}

void fail_near(DebugValue left, DebugValue right, DebugValue tolerance,
               const SourcePosition& position) {
  fail_check("assertion `|left - right| <= tolerance` failed\n      left: " + render_debug(left) +
                 "\n     right: " + render_debug(right) +
                 "\n tolerance: " + render_debug(tolerance),
             position);
}

void fail_index(std::size_t length, std::size_t index, const SourcePosition& position) {
  fail_check("index out of bounds: the len is " + std::to_string(length) + " but the index is " +
                 std::to_string(index),
             position);
}

void fail_unexpected_throw(const char* expression, const char* expected_type,
                           const SourcePosition& position) {
  const std::string thrown = describe_current_exception();
  fail_check("assertion failed: `" + std::string(expression) + "` should throw `" +
                 std::string(expected_type) + "`, but it threw " + thrown,
             position);
}

void fail_nothing_thrown(const char* expression, const char* expected_type,
                         const SourcePosition& position) {
  fail_check("assertion failed: `" + std::string(expression) + "` should throw `" +
                 std::string(expected_type) + "`, but nothing was thrown",
             position);
}

void fail_thrown(const char* expression, const SourcePosition& position) {
  const std::string thrown = describe_current_exception();
  fail_check("assertion failed: `" + std::string(expression) + "` should not throw, but it threw " +
                 thrown,
             position);
}

}  // namespace detail

}  // namespace testrun
