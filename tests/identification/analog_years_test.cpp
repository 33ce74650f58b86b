// The analog-years filter: parsing of the list, the forward-only search and
// the replacement of the values outside the analog windows.
#include "identification/analog_years.h"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "model/series_file.h"
#include "testutil.h"
#include "series_builder.h"
#include "text/tokens.h"

namespace tamboril {
namespace {

// Point k of series i (both from 1) holds 100 * i + k, so a value that moved to a neighbouring
// point or series shows up, and no value can be mistaken for the negative fill values used below.
TSeriesDeDatos WeeklySeries(int32_t startYear, int32_t n, int32_t ns) {
  // Only the start's year counts.
  return testdata::BuildSeries(testdata::NumberedNames("S", ns), n, 52, 168, {startYear, 7, 15, 0, 0, 0},
                               [](int32_t i, int32_t k) { return 100 * i + k; });
}

TEST(AnalogYears, ReadsListsWithEverySeparator) {
  struct Case {
    const char* list;
    std::vector<int32_t> years;
  };
  const Case cases[] = {
      {"1911,1912;1913 1914\t1915\n1916\r\n1917", {1911, 1912, 1913, 1914, 1915, 1916, 1917}},
      {"  \t\r\n 1950 \t\n", {1950}},
      {"2000;;1990", {2000, 1990}},  // empty tokens between separators are skipped; order kept
      {"-5 0 7", {-5, 0, 7}},
  };
  for (const Case& c : cases) {
    TAnalogYearsFilter f;
    // A cursor that is not 0 beforehand shows that reading a list with years in it resets it.
    f.AnalogCursor = 3;
    f.ReadAnalogYears(c.list, " 12 ");
    EXPECT_EQ(f.AnalogYears, c.years) << c.list;
    EXPECT_EQ(f.AnalogStartWeek, 12);
    EXPECT_EQ(f.AnalogCursor, 0);
  }
  TAnalogYearsFilter f;
  f.ReadAnalogYears(kDefaultAnalogYears, "27");
  ASSERT_EQ(f.AnalogYears.size(), 30u);
  EXPECT_EQ(f.AnalogYears.front(), 1911);
  EXPECT_EQ(f.AnalogYears.back(), 2006);
}

// The week text here would raise a conversion error if it were read, so the call returning at all
// shows that a blank list ends the reading early, after the years are cleared.
TEST(AnalogYears, EmptyListKeepsWeekAndCursorAndReadsNoWeek) {
  TAnalogYearsFilter f;
  f.ReadAnalogYears("1990 1991", "30");
  f.AnalogCursor = 1;
  f.ReadAnalogYears(" \t\r\n ", "not a number");
  EXPECT_TRUE(f.AnalogYears.empty());
  EXPECT_EQ(f.AnalogStartWeek, 30);
  EXPECT_EQ(f.AnalogCursor, 1);
}

TEST(AnalogYears, BadTextsFail) {
  struct Case {
    std::string list, week, message;
  };
  // The message quotes only the offending token. Blanks inside the week fail, as in "2 7", while
  // the blanks around " 12 " are accepted above.
  const Case cases[] = {
      {"1911 19x2", "27", InvalidIntegerMessage("19x2")},
      {"1911,,", "27", InvalidIntegerMessage("")},  // two commas at the end leave an empty token
      {"1911 1912.5", "27", InvalidIntegerMessage("1912.5")},
      {"1911", "2 7", InvalidIntegerMessage("2 7")},
      {"1911", "", InvalidIntegerMessage("")},
  };
  for (const Case& c : cases) {
    TAnalogYearsFilter f;
    EXPECT_THROW_MSG(f.ReadAnalogYears(c.list, c.week), EConvertError, c.message);
  }
}

TEST(AnalogYears, AtMostTenThousandYears) {
  std::string list;
  // Each year is followed by a blank, so the "99999" added later is a token of its own, the
  // 10001st, and is refused for the count and not for its value.
  for (int i = 0; i < TAnalogYearsFilter::kMaxAnalogYears; ++i) list += std::to_string(1000 + i) + " ";
  TAnalogYearsFilter f;
  f.ReadAnalogYears(list, "1");
  EXPECT_EQ(f.AnalogYears.size(), 10000u);
  list += "99999";
  EXPECT_THROW_MSG(f.ReadAnalogYears(list, "1"), ERangeError, "Range check error");
}

TEST(AnalogYears, FindYearNeverMovesBack) {
  TAnalogYearsFilter f;
  f.ReadAnalogYears("1950 1955 1960", "1");
  struct Step {
    int32_t year, index, cursor;
  };
  // The cursor passes the entries below the year asked for and stays on a match, so 1955 is found
  // twice. Asking for 1958 passes 1955 and stops at 1960; 1970 runs off the end at 3, after which
  // even 1960 is not found.
  const Step steps[] = {{1940, -1, 0}, {1955, 1, 1}, {1955, 1, 1}, {1950, -1, 1},
                        {1958, -1, 2}, {1960, 2, 2}, {1970, -1, 3}, {1960, -1, 3}};
  for (const Step& s : steps) {
    EXPECT_EQ(f.FindYear(s.year), s.index) << s.year;
    EXPECT_EQ(f.AnalogCursor, s.cursor) << s.year;
  }
}

// The window year of (year, week) must be listed: an independent form of
// the rule for ascending lists.
bool Outside(const std::vector<int32_t>& years, int32_t startWeek, int32_t year, int32_t week) {
  // With start week 27, week 26 of 1912 belongs to the window of 1911 and week 27 to that of 1912.
  const int32_t wy = week >= startWeek ? year : year - 1;
  return std::find(years.begin(), years.end(), wy) == years.end();
}

TEST(AnalogYears, FilterReplacesValuesOutsideTheWindows) {
  struct Case {
    const char* list;
    const char* week;
    int32_t startYear, n;
  };
  // The cases cover a last year cut short (52 * 5 + 7 points end at week 7 of 1995) and a window
  // almost wholly in the following year: with week 52, listing 1990 keeps week 52 of 1990 to week
  // 51 of 1991.
  const Case cases[] = {
      {kDefaultAnalogYears, "27", 1911, 52 * 12},
      {"1990 1992 1993", "1", 1990, 52 * 5 + 7},
      {"1990 1992 1993", "52", 1989, 52 * 6},
      {"2001", "53", 2000, 52 * 3},  // a week past 52: only the year before counts
  };
  for (const Case& c : cases) {
    TSeriesDeDatos s = WeeklySeries(c.startYear, c.n, 2);
    TAnalogYearsFilter f;
    f.ReadAnalogYears(c.list, c.week);
    // Years and start week are copied before the filter runs, so the expected values don't depend
    // on what it does to its own state.
    const std::vector<int32_t> years = f.AnalogYears;
    const int32_t startWeek = f.AnalogStartWeek;
    f.FilterAnalogYears(s, -1111);
    for (int32_t i = 1; i <= 2; ++i)
      for (int32_t k = 1; k <= c.n; ++k) {
        // Every year has 52 points: k = 52 is week 52 of the start year, k = 53 is week 1 of the
        // next.
        const int32_t year = c.startYear + (k - 1) / 52, week = (k - 1) % 52 + 1;
        const double expected = Outside(years, startWeek, year, week) ? -1111.0 : 100.0 * i + k;
        ASSERT_EQ(s.Series[static_cast<size_t>(i - 1)].Get(k), expected) << c.list << " k=" << k;
      }
  }
}

TEST(AnalogYears, DefaultListFrom1911) {
  TSeriesDeDatos s = WeeklySeries(1911, 52 * 8, 1);
  TAnalogYearsFilter f;
  f.ReadAnalogYears(kDefaultAnalogYears, "27");
  f.FilterAnalogYears(s, -1111);
  const TVectR& x = s.Series[0];
  auto at = [&](int32_t year, int32_t week) { return x.Get((year - 1911) * 52 + week); };
  // These weeks belong to the window of 1910, which comes before the first listed year.
  for (int32_t w = 1; w <= 26; ++w) EXPECT_EQ(at(1911, w), -1111) << w;
  for (int32_t w = 27; w <= 52; ++w) EXPECT_NE(at(1911, w), -1111) << w;
  for (int32_t w = 1; w <= 26; ++w) EXPECT_NE(at(1912, w), -1111) << w;
  for (int32_t w = 1; w <= 26; ++w) EXPECT_NE(at(1916, w), -1111) << w;  // window of 1915
  for (int32_t w = 27; w <= 52; ++w) EXPECT_EQ(at(1916, w), -1111) << w;
}

TEST(AnalogYears, EmptyOrDescendingLists) {
  {
    TSeriesDeDatos s = WeeklySeries(1990, 52 * 3, 2);
    TAnalogYearsFilter f;
    f.ReadAnalogYears("", "27");
    // With no years listed every point is replaced, and by the value passed in, here -7.5 and not
    // the usual -1111.
    f.FilterAnalogYears(s, -7.5);
    for (const TVectR& x : s.Series)
      for (int32_t k = 1; k <= x.Count(); ++k) ASSERT_EQ(x.Get(k), -7.5);
  }
  {
    // Descending: only the first year (1991) is ever found.
    TSeriesDeDatos s = WeeklySeries(1990, 52 * 4, 1);
    TAnalogYearsFilter f;
    // Start week 1 makes windows and calendar years the same. The search for 1990 stops at 1991
    // without a match, 1991 matches, and 1992 passes all three entries, so nothing is found from
    // then on.
    f.ReadAnalogYears("1991 1990 1989", "1");
    f.FilterAnalogYears(s, -1111);
    for (int32_t k = 1; k <= s.NPoints; ++k) {
      // Points 53 to 104 are the 52 weeks of 1991, the second year of the series.
      const bool in1991 = k > 52 && k <= 104;
      ASSERT_EQ(s.Series[0].Get(k) == -1111, !in1991) << k;
    }
  }
}

}  // namespace
}  // namespace tamboril
