// Values shared by the dashboard's records and rules: wall-clock instants, durations, optional
// texts and the readiness of a card.
#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace dashboard {

// Either absent or a text; a present empty text is a different value from an absent one.
using OptionalText = std::optional<std::string>;

// A span of time: whole seconds plus nanoseconds (0 to 999,999,999), ordered by seconds, then
// nanoseconds.
struct Duration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  static constexpr Duration from_seconds(std::uint64_t whole_seconds) { return {whole_seconds, 0}; }

  friend constexpr auto operator<=>(const Duration&, const Duration&) = default;
};

// A wall-clock time as a signed count of 100-nanosecond ticks since 1601-01-01 00:00 UTC.
struct Instant {
  std::int64_t ticks = 0;

  friend constexpr auto operator<=>(const Instant&, const Instant&) = default;
};

inline constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;
inline constexpr std::uint32_t NANOSECONDS_PER_TICK = 100;
inline constexpr Instant UNIX_EPOCH{116'444'736'000'000'000};

// Returns the instant that lies the given duration after start. The result must be
// representable; the sub-tick part of the duration is dropped.
constexpr Instant operator+(Instant start, Duration offset) {
  return {start.ticks + static_cast<std::int64_t>(offset.seconds) * TICKS_PER_SECOND +
          static_cast<std::int64_t>(offset.nanoseconds / NANOSECONDS_PER_TICK)};
}

// Returns "Unix epoch + seconds": the instant that many whole seconds after the Unix epoch.
constexpr Instant unix_epoch_plus_seconds(std::uint64_t seconds) {
  return UNIX_EPOCH + Duration::from_seconds(seconds);
}

// Returns later minus earlier, or nothing when later lies before earlier. Exact for any two
// instants.
constexpr std::optional<Duration> duration_between(Instant earlier, Instant later) {
  if (later < earlier) {
    return std::nullopt;
  }
  // The unsigned difference cannot overflow: it is at most 2^64 - 1 ticks.
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(later.ticks) - static_cast<std::uint64_t>(earlier.ticks);
  return Duration{ticks / TICKS_PER_SECOND,
                  static_cast<std::uint32_t>(ticks % TICKS_PER_SECOND) * NANOSECONDS_PER_TICK};
}

// The readiness of a card, in declaration order.
enum class CardState : std::uint8_t { Ready, MissingImage, MissingNote, MissingPartialData };

// Returns the name of the state exactly as declared, used wherever a state is shown.
constexpr std::string_view debug_name(CardState state) {
  switch (state) {
    case CardState::Ready:
      return "Ready";
    case CardState::MissingImage:
      return "MissingImage";
    case CardState::MissingNote:
      return "MissingNote";
    case CardState::MissingPartialData:
      return "MissingPartialData";
  }
  return "CardState(?)";
}

// Debug forms: "Duration { seconds: 60, nanoseconds: 0 }" and "Instant { ticks: 10 }".
std::ostream& operator<<(std::ostream& out, const Duration& duration);
std::ostream& operator<<(std::ostream& out, const Instant& instant);

}  // namespace dashboard
