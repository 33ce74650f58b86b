// The gap threshold every command and box starts with. Data have no
// missing-value syntax: a value at or below the threshold is a gap. The
// threshold is held once, as the text the boxes and the parameters start
// with, and as the number that text reads as.
#pragma once

namespace tamboril {

namespace gap_threshold_detail {
// The value of an optionally signed decimal integer text.
constexpr double IntegerTextValue(const char* s) {
  const bool negative = *s == '-';
  if (negative) ++s;
  double v = 0;
  for (; *s != '\0'; ++s) v = v * 10 + (*s - '0');
  return negative ? -v : v;
}
}  // namespace gap_threshold_detail

/// The default gap threshold as text ("-1111").
inline constexpr const char kDefaultGapThresholdText[] = "-1111";
/// The default gap threshold as a number.
inline constexpr double kDefaultGapThreshold = gap_threshold_detail::IntegerTextValue(kDefaultGapThresholdText);

}  // namespace tamboril
