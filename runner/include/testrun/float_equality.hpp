// How the equality checks compare floating-point numbers: TESTRUN_ASSERT_EQ(a, b),
// TESTRUN_EXPECT(a == b) and their != forms take two numbers of which one is a float or a
// double (and neither a long double) as equal when they lie within 4 units in the last place
// of each other, in the type the language compares them in: 0.1 + 0.2 equals 0.3, 1.0f equals
// 1.0000002f. NaN equals nothing, itself included; +0 equals -0; an infinity equals only the
// same infinity, never the largest finite number beside it. An integer beside a double is
// compared as the language compares it, as a double, and so within 4 units too.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace testrun::detail {

// How far apart two floating-point numbers may lie, in units in the last place, and still
// be equal. A few units absorb the rounding of a short computation; more would hide a fault.
inline constexpr std::uint64_t equal_within_units = 4;

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "float and double of 32 and 64 bits");

template <typename Float>
using FloatBits = std::conditional_t<sizeof(Float) == 8, std::uint64_t, std::uint32_t>;

// The number's place on one line that orders every non-NaN value: the sign-and-magnitude
// bits made into an unsigned count, negative numbers below positive ones, -0 on +0.
template <typename Float>
constexpr FloatBits<Float> ordered_bits(Float value) noexcept {
  using Bits = FloatBits<Float>;
  constexpr Bits sign = Bits{1} << (sizeof(Bits) * 8 - 1);
  const Bits bits = std::bit_cast<Bits>(value);
  return (bits & sign) != 0 ? sign - (bits & ~sign) : sign + bits;
}

template <typename Float>
constexpr bool equal_within_four_units(Float left, Float right) noexcept {
  if (left == right) {
    return true;
  }
  // NaN equals nothing; an infinity only itself, which the test above took.
  if (left != left || right != right || left - left != 0 || right - right != 0) {
    return false;
  }
  const auto a = ordered_bits(left);
  const auto b = ordered_bits(right);
  return (a > b ? a - b : b - a) <= equal_within_units;
}

// Two arithmetic values the language compares as a float or a double.
template <typename L, typename R>
concept compared_as_float_or_double = std::is_arithmetic_v<L> && std::is_arithmetic_v<R> &&
    (std::is_floating_point_v<L> ||
     std::is_floating_point_v<R>)&&(std::is_same_v<std::common_type_t<L, R>, float> ||
                                    std::is_same_v<std::common_type_t<L, R>, double>);

template <typename L, typename R>
constexpr bool numbers_equal(const L& left, const R& right) noexcept {
  using Number = std::common_type_t<L, R>;
  return equal_within_four_units(static_cast<Number>(left), static_cast<Number>(right));
}

}  // namespace testrun::detail
