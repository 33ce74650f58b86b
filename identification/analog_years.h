// analog_years: the analog-years filter. Before an identification the
// values lying outside the windows of a list of analog years are replaced by
// the gap threshold. The window and the command line share this class: the
// list text and the start week are parameters, not controls.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/errors.h"

namespace tamboril {

class TSeriesDeDatos;

class TAnalogYearsFilter {
 public:
  /// Most analog years a list may hold; one more is a range error.
  static constexpr int32_t kMaxAnalogYears = 10000;

  /// Parses the list (years separated by TAB, LF, CR, blank, comma or
  /// semicolon, kept in text order) and the start week. An empty list
  /// (after trimming codes 0..32) empties AnalogYears and leaves the start
  /// week and the cursor as they were.
  void ReadAnalogYears(std::string_view listText, std::string_view startWeekText);
  /// Replaces every value outside the analog-year windows by `threshold`
  /// (points taken as weekly, 52 per year, from the start date's year).
  void FilterAnalogYears(TSeriesDeDatos& series, double threshold);
  /// Forward-only search from AnalogCursor: the index of `year`, or -1.
  int32_t FindYear(int32_t year);
  /// True when (year, week) lies outside every analog year's window.
  bool IsOutsideAnalogWindow(int32_t year, int32_t week);

  TDAofNInt AnalogYears;
  int32_t AnalogStartWeek = 0;
  int32_t AnalogCursor = 0;
};

}  // namespace tamboril
