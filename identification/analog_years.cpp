/*
 * Overwrites with a threshold the weekly values that belong to no listed year. Reading fills the
 * list and the start week; the filter then walks each series in time order, and its lookups share
 * one forward cursor, so a list must ascend for all its years to be found.
 */
#include "identification/analog_years.h"

#include <string>

#include "model/series_file.h"
#include "text/tokens.h"

namespace tamboril {

void TAnalogYearsFilter::ReadAnalogYears(std::string_view listText, std::string_view startWeekText) {
  std::string text = TrimControl(listText);
  AnalogYears.clear();
  if (text.empty()) return;
  while (!text.empty()) {
    const int32_t year = NextInt(text);
    if (static_cast<int32_t>(AnalogYears.size()) >= kMaxAnalogYears) throw ERangeError();
    AnalogYears.push_back(year);
  }
  AnalogStartWeek = StrToInt(startWeekText);
  AnalogCursor = 0;
}

int32_t TAnalogYearsFilter::FindYear(int32_t year) {
  const int32_t n = static_cast<int32_t>(AnalogYears.size());
  while (AnalogCursor < n) {
    const int32_t y = AnalogYears[static_cast<size_t>(AnalogCursor)];
    if (y == year) return AnalogCursor;
    if (y > year) return -1;
    ++AnalogCursor;
  }
  return -1;
}

bool TAnalogYearsFilter::IsOutsideAnalogWindow(int32_t year, int32_t week) {
  // With start week 40, week 10 of 1998 belongs to the window opened in 1997, and week 40 of 1998
  // opens the next.
  const int32_t windowYear = week >= AnalogStartWeek ? year : year - 1;
  return FindYear(windowYear) == -1;
}

void TAnalogYearsFilter::FilterAnalogYears(TSeriesDeDatos& series, double threshold) {
  if (series.Series.empty()) return;
  const int32_t n = series.Series[0].Count();
  for (size_t s = 0; s < series.Series.size(); ++s) {
    TVectR& x = series.Series[s];
    if (x.Count() < n) throw ERangeError();
    // The previous series left the cursor further on, and the search never goes back.
    AnalogCursor = 0;
    int32_t year = series.StartDate[0];
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t week = (k - 1) % 52 + 1;
      if (IsOutsideAnalogWindow(year, week)) x[k] = threshold;
      if (week == 52) ++year;
    }
  }
}

}  // namespace tamboril
