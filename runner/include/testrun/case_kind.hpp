// The kinds and attributes' values of a case that every test file may name; kept apart from the
// case descriptor, which needs the standard library's heavier headers, so that a file that only
// registers cases compiles fast.
#pragma once

#include <cstdint>

namespace testrun {

// Chooses which pair of time thresholds applies when execution times are reported or enforced.
enum class TestKind { unit, integration, doc, unknown };

enum class ShouldPanicMode { no, yes, yes_with_message };

class Bencher;

using BenchFunction = void (*)(Bencher&);
// The body of a macro-registered case: it passes when it returns.
using CaseBody = void (*)();

// A case's time limit when its attributes give none: the run's applies.
inline constexpr std::int64_t NO_TIME_LIMIT_GIVEN = -1;

}  // namespace testrun
