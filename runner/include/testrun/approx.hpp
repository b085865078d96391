// An approximate number for any comparison: testrun::approx(value) equals a number x when
//
//   |x - value| <= margin   or   |x - value| <= epsilon * (scale + |value|)
//
// that is, within an absolute margin (0 unless set) or within a share of value's size (epsilon,
// 100 float epsilons, about 1.2e-5, unless set; scale adds to the size, for values near 0):
//
//   TESTRUN_EXPECT(ratio == testrun::approx(0.25));                      // relative, 1.2e-5
//   TESTRUN_EXPECT(testrun::approx(0.0).margin(1e-9) == drift);          // either side
//   TESTRUN_EXPECT_EQ(total, testrun::approx(39.97).epsilon(0.01));      // within 1%
//   TESTRUN_EXPECT(level <= testrun::approx(1.0));                       // below, or about equal
//   TESTRUN_EXPECT_NE(price, testrun::approx(0.0).scale(1.0));
//
// It stands on either side of ==, !=, <= and >= in every check (TESTRUN_EXPECT(a == b) and the
// _EQ, _NE, _LE and _GE forms); a <= b holds when a < b or a equals b approximately. NaN equals
// nothing; an infinity equals only the same infinity. Its debug form, in a failure message,
// names it as written: approx(0.25), then each setting given, epsilon, margin, scale in that
// order: approx(0).margin(1e-09).
// epsilon, margin and scale refuse a negative value or NaN (and epsilon one above 1) by
// throwing std::domain_error, which fails the case with that message.
#pragma once

#include "testrun/debug_form.hpp"

namespace testrun {

class Approx;

namespace detail {

// Throws std::domain_error naming the setting and the value it refuses; in the library, so
// that this header needs no exception header.
[[noreturn]] void refuse_approx_setting(const char* setting, double value);

constexpr double absolute(double value) noexcept {
  return value < 0 ? -value : value;
}

}  // namespace detail

class Approx {
 public:
  // 100 times the float epsilon: a few float roundings, or a double computed the long way.
  static constexpr double default_epsilon = 100 * 1.1920928955078125e-07;

  constexpr explicit Approx(double value) noexcept : value_(value) {}

  constexpr Approx epsilon(double share) const {
    if (!(share >= 0 && share <= 1)) {
      detail::refuse_approx_setting("epsilon", share);
    }
    Approx changed = *this;
    changed.epsilon_ = share;
    changed.epsilon_set_ = true;
    return changed;
  }
  constexpr Approx margin(double distance) const {
    if (!(distance >= 0)) {
      detail::refuse_approx_setting("margin", distance);
    }
    Approx changed = *this;
    changed.margin_ = distance;
    changed.margin_set_ = true;
    return changed;
  }
  constexpr Approx scale(double size) const {
    if (!(size >= 0)) {
      detail::refuse_approx_setting("scale", size);
    }
    Approx changed = *this;
    changed.scale_ = size;
    changed.scale_set_ = true;
    return changed;
  }

  // Whether number lies within the margin or the share of the value's size.
  constexpr bool matches(double number) const noexcept {
    if (number == value_) {
      return true;  // equal infinities too, whose distance is NaN
    }
    // An infinity's share of its own size is infinite: it would take every other number in.
    if (number - number != 0 || value_ - value_ != 0) {
      return false;  // NaN or an infinity on either side
    }
    const double distance = detail::absolute(number - value_);
    return distance <= margin_ || distance <= epsilon_ * (scale_ + detail::absolute(value_));
  }

  template <typename Number>
  requires std::is_arithmetic_v<Number>
  friend constexpr bool operator==(const Number& number, const Approx& approx) noexcept {
    return approx.matches(static_cast<double>(number));
  }
  template <typename Number>
  requires std::is_arithmetic_v<Number>
  friend constexpr bool operator<=(const Number& number, const Approx& approx) noexcept {
    return static_cast<double>(number) < approx.value_ ||
           approx.matches(static_cast<double>(number));
  }
  template <typename Number>
  requires std::is_arithmetic_v<Number>
  friend constexpr bool operator>=(const Number& number, const Approx& approx) noexcept {
    return static_cast<double>(number) > approx.value_ ||
           approx.matches(static_cast<double>(number));
  }
  template <typename Number>
  requires std::is_arithmetic_v<Number>
  friend constexpr bool operator<=(const Approx& approx, const Number& number) noexcept {
    return number >= approx;
  }
  template <typename Number>
  requires std::is_arithmetic_v<Number>
  friend constexpr bool operator>=(const Approx& approx, const Number& number) noexcept {
    return number <= approx;
  }

  // The debug form's own step for a type, found by argument-dependent lookup ahead of the
  // generic one: approx(0.25).margin(0.01), the settings given in a fixed order.
  friend void write_debug(detail::DebugOut& out, const Approx& approx) {
    detail::write_literal(out, "approx(");
    detail::write_floating(out, approx.value_);
    detail::write_literal(out, ")");
    if (approx.epsilon_set_) {
      detail::write_literal(out, ".epsilon(");
      detail::write_floating(out, approx.epsilon_);
      detail::write_literal(out, ")");
    }
    if (approx.margin_set_) {
      detail::write_literal(out, ".margin(");
      detail::write_floating(out, approx.margin_);
      detail::write_literal(out, ")");
    }
    if (approx.scale_set_) {
      detail::write_literal(out, ".scale(");
      detail::write_floating(out, approx.scale_);
      detail::write_literal(out, ")");
    }
  }

 private:
  double value_;
  double epsilon_ = default_epsilon;
  double margin_ = 0;
  double scale_ = 0;
  bool epsilon_set_ = false;
  bool margin_set_ = false;
  bool scale_set_ = false;
};

// An approximate number; see above.
template <typename Number>
requires std::is_arithmetic_v<Number>
constexpr Approx approx(Number value) noexcept {
  return Approx(static_cast<double>(value));
}

}  // namespace testrun
