/*
 * Writes durations and instants as debug text with each field named, and returns the same stream
 * so that output can be chained.
 */
#include "dashboard/types.hpp"

#include <ostream>

namespace dashboard {

std::ostream& operator<<(std::ostream& out, const Duration& duration) {
  return out << "Duration { seconds: " << duration.seconds
             << ", nanoseconds: " << duration.nanoseconds << " }";
}

std::ostream& operator<<(std::ostream& out, const Instant& instant) {
  return out << "Instant { ticks: " << instant.ticks << " }";
}

}  // namespace dashboard
