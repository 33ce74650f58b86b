// netcdf_files: CF netCDF variables into series files; scenario sets into
// one netCDF-4 file (Unidata's C library).
#include "commands/netcdf_files.h"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <vector>

#include "commands/command_support.h"
#include "model/series_file.h"
#include "stats/calendar.h"
#include "text/expression.h"
#include "text/number_format.h"
#include "text/output_place.h"
#include "text/tokens.h"

namespace tamboril {

namespace {

// Turns gridded netCDF variables into one text series file, and writes drawn scenarios into a
// single netCDF-4 file. The import finds the time, latitude and longitude dimensions, converts
// times to whole seconds in the file's own calendar, reads one column per point or box, and lays
// the columns on a regular step with gaps where values are absent. The export draws one scenario
// to learn the shape, defines the file from it, then draws and writes the scenarios in batches.
// Both raise library failures through Check, which names the file and gives the library's reason.
constexpr const char* kWhat = "import-netcdf: ";

// Fails with the library's reason for a failed call on `file`.
void Check(int status, const std::string& file) {
  if (status != NC_NOERR) throw EInOutError(std::string(kWhat) + file + ": " + nc_strerror(status));
}

// The netCDF file, closed when it goes.
struct TNcFile {
  // Stays -1 until nc_open succeeds. When the open fails, Check throws from the constructor, so
  // the destructor does not run and there is nothing to close.
  int id = -1;
  std::string name;
  TNcFile(const std::string& file, int mode) : name(file) { Check(nc_open(file.c_str(), mode, &id), file); }
  ~TNcFile() {
    if (id >= 0) nc_close(id);
  }
  // The object owns the id; a copy would close the same id twice.
  TNcFile(const TNcFile&) = delete;
  TNcFile& operator=(const TNcFile&) = delete;
};

// A text attribute of a variable, "" when absent.
std::string TextAttribute(int nc, int var, const char* name) {
  size_t len = 0;
  nc_type type = 0;
  // Only NC_CHAR attributes count: one stored as NC_STRING or as a number gives "", the same as an
  // absent one.
  if (nc_inq_att(nc, var, name, &type, &len) != NC_NOERR || type != NC_CHAR) return "";
  std::string s(len, '\0');
  if (nc_get_att_text(nc, var, name, s.data()) != NC_NOERR) return "";
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

// When the attribute is absent or empty the result is false and value keeps what the caller put
// there, so callers set their default first.
bool RealAttribute(int nc, int var, const char* name, double& value) {
  size_t len = 0;
  return nc_inq_attlen(nc, var, name, &len) == NC_NOERR && len >= 1 &&
         nc_get_att_double(nc, var, name, &value) == NC_NOERR;
}

// Standard applies the Gregorian leap rule to dates of any age, NoLeap has 365 days in each year,
// and Days360 has twelve months of 30 days. DaysOf and DateOfDays must stay inverses of each other
// in all three.
enum class TCalendar { Standard, NoLeap, Days360 };

// Days since 1970-01-01 of a date of the calendar.
int64_t DaysOf(TCalendar c, int64_t y, int64_t m, int64_t d) {
  if (c == TCalendar::Days360) return (y - 1970) * 360 + (m - 1) * 30 + (d - 1);
  if (c == TCalendar::NoLeap) {
    static constexpr int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return (y - 1970) * 365 + before[m - 1] + (d - 1);
  }
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the end. 2000-03-01 gives era 5, yoe 0 and doy 0, hence 5 * 146097 - 719468 =
  // 11017 days.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. Subtracting 399 first makes the truncating division round
  // down for negative years, which keeps yoe within 0 .. 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400, yoe = y - era * 400;
  // The day within the March-based year: March becomes month 0 and February month 11. For 1
  // February, (153 * 11 + 2) / 5 = 337, the days from March to the end of January.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// Returns year, month and day, with month and day counted from 1; day numbers before 1970 are
// negative and valid.
std::array<int64_t, 3> DateOfDays(TCalendar c, int64_t z) {
  if (c == TCalendar::Days360) {
    // Division rounded down, so r stays within 0 .. 359. Day -1 gives y = 1969 and r = 359, which
    // is 30 December.
    const int64_t y = 1970 + (z >= 0 ? z / 360 : (z - 359) / 360), r = z - (y - 1970) * 360;
    return {y, r / 30 + 1, r % 30 + 1};
  }
  if (c == TCalendar::NoLeap) {
    static constexpr int before[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    const int64_t y = 1970 + (z >= 0 ? z / 365 : (z - 364) / 365);
    const int64_t r = z - (y - 1970) * 365;
    // before[m] is the first day of the following month, counted from 0. r = 59 passes 31 and 59
    // and stops at 90, giving m = 3 and day 1. The thirteenth entry, 365, ends the search at
    // December.
    int64_t m = 1;
    while (r >= before[m]) ++m;
    return {y, m, r - before[m - 1] + 1};
  }
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097, doe = z - era * 146097;
  // Removes the leap days already passed before dividing by 365. The last term matters only on the
  // final day of the era, where it keeps yoe at 399 instead of 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  // mp counts months from March = 0, so 10 and 11 are January and February, which the return line
  // moves into the next calendar year. Day 11017 gives doe 0, mp 0, and so 2000-03-01.
  const int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp + (mp < 10 ? 3 : -9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

// A missing calendar attribute means the standard one, as CF has it. Case is ignored, and a name
// not listed here is refused, since its dates would otherwise be computed wrongly.
TCalendar CalendarOf(const std::string& text, const std::string& file) {
  std::string c;
  for (char ch : text) c += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (c.empty() || c == "standard" || c == "gregorian" || c == "proleptic_gregorian") return TCalendar::Standard;
  if (c == "noleap" || c == "365_day") return TCalendar::NoLeap;
  if (c == "360_day") return TCalendar::Days360;
  throw Exception(std::string(kWhat) + file + ": calendario no admitido: " + text);
}

// The time axis: each value's instant in seconds since 1970 of the calendar.
std::vector<int64_t> TimeSeconds(int nc, int var, size_t n, TCalendar cal, const std::string& file) {
  const std::string units = TextAttribute(nc, var, "units");
  const size_t since = units.find(" since ");
  if (since == std::string::npos) throw Exception(std::string(kWhat) + file + ": unidades de tiempo no CF: " + units);
  const std::string unit = units.substr(0, since);
  double scale = 0;
  // Unit names match exactly, case included. A unit outside the table, such as months, leaves
  // scale at 0 and is refused below.
  for (const auto& [names, seconds] : std::vector<std::pair<std::vector<std::string>, double>>{
           {{"seconds", "second", "secs", "sec", "s"}, 1},
           {{"minutes", "minute", "mins", "min"}, 60},
           {{"hours", "hour", "hrs", "hr", "h"}, 3600},
           {{"days", "day", "d"}, 86400}})
    if (std::find(names.begin(), names.end(), unit) != names.end()) scale = seconds;
  int y = 0, mo = 1, d = 1, h = 0, mi = 0;
  double s = 0;
  std::string ref = units.substr(since + 7);
  // Lets "2000-01-01T06:00:00" be parsed by the same pattern as the form with a space.
  std::replace(ref.begin(), ref.end(), 'T', ' ');
  // The date's three fields are required; a time of day left out, wholly or in part, keeps its
  // zeros.
  if (scale == 0 || std::sscanf(ref.c_str(), "%d-%d-%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &s) < 3 || mo < 1 ||
      mo > 12 || d < 1 || d > 31)
    throw Exception(std::string(kWhat) + file + ": unidades de tiempo no CF: " + units);
  const double origin = static_cast<double>(DaysOf(cal, y, mo, d)) * 86400 + h * 3600 + mi * 60 + s;
  std::vector<double> t(n);
  Check(nc_get_var_double(nc, var, t.data()), file);
  std::vector<int64_t> out(n);
  // Rounding to the second absorbs inexact fractions: 0.333333 days is 28799.97 s and becomes
  // 28800. The gcd of the steps in ImportarNetcdf relies on this, because one second of noise
  // would destroy the common step.
  for (size_t k = 0; k < n; ++k) out[k] = std::llround(origin + t[k] * scale);
  return out;
}

TFechaSerie DateOfSeconds(TCalendar cal, int64_t t) {
  // The day is rounded down so that rest stays within 0 .. 86399. t = -1 gives day -1 and rest
  // 86399, that is 1969-12-31 23:59:59.
  const int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400, rest = t - days * 86400;
  const std::array<int64_t, 3> ymd = DateOfDays(cal, days);
  return {static_cast<int32_t>(ymd[0]), static_cast<int32_t>(ymd[1]), static_cast<int32_t>(ymd[2]),
          static_cast<int32_t>(rest / 3600), static_cast<int32_t>(rest / 60 % 60), static_cast<int32_t>(rest % 60)};
}

// The numbers of a list "a,b;c,d" split at ';' (the points) and ',' (within one).
std::vector<std::vector<double>> NumberGroups(const std::string& text, size_t each, const char* option) {
  std::vector<std::vector<double>> out;
  size_t start = 0;
  // The bound includes text.size(), so text ending in a separator yields a last empty item, which
  // is still handed to EvalToReal, and empty text yields one group. The inner loop works the same
  // way. "1,2;3,4" with each = 2 gives {1,2} and {3,4}.
  while (start <= text.size()) {
    const size_t end = std::min(text.find(';', start), text.size());
    std::vector<double> g;
    std::string part = text.substr(start, end - start);
    size_t a = 0;
    while (a <= part.size()) {
      const size_t b = std::min(part.find(',', a), part.size());
      g.push_back(EvalToReal(part.substr(a, b - a)));
      a = b + 1;
    }
    if (g.size() != each)
      throw Exception(std::string(kWhat) + option + " necesita " + std::to_string(each) + " n\xFAmeros: " + part);
    out.push_back(g);
    start = end + 1;
  }
  return out;
}

// The axis of a dimension: its coordinate variable's values (or 0 .. n-1).
std::vector<double> Axis(int nc, const char* dim, size_t n, int* var = nullptr) {
  // *var receives the coordinate variable's id, or -1 when the index values 0 .. n-1 were used
  // instead. ImportarNetcdf uses that -1 to refuse a time dimension without real times.
  std::vector<double> v(n);
  int id = -1;
  if (nc_inq_varid(nc, dim, &id) == NC_NOERR && nc_get_var_double(nc, id, v.data()) == NC_NOERR) {
    if (var) *var = id;
    return v;
  }
  std::iota(v.begin(), v.end(), 0.0);
  if (var) *var = -1;
  return v;
}

// Longitude difference folded into [-180, 180).
double LonDiff(double a, double b) { return std::remainder(a - b, 360.0); }

struct TDims {
  // -1 means not found yet. These index len and names here, and the start and count arrays in
  // ReadSeries.
  int time = -1, lat = -1, lon = -1;  // positions among the variable's dimensions
  std::vector<size_t> len;
  std::vector<std::string> names;
};

// Classifies each dimension by its coordinate variable's units and axis attributes and by its own
// name. On return time, lat and lon are all set, and any other dimension has length 1.
TDims DimsOf(int nc, int var, const std::string& name, const std::string& file) {
  int nd = 0;
  Check(nc_inq_varndims(nc, var, &nd), file);
  std::vector<int> ids(static_cast<size_t>(nd));
  Check(nc_inq_vardimid(nc, var, ids.data()), file);
  TDims d;
  for (int k = 0; k < nd; ++k) {
    char dn[NC_MAX_NAME + 1];
    size_t len = 0;
    Check(nc_inq_dim(nc, ids[static_cast<size_t>(k)], dn, &len), file);
    d.names.emplace_back(dn);
    d.len.push_back(len);
    int cv = -1;
    // Without a coordinate variable cv stays -1 and both texts are empty, so the dimension's name
    // alone decides.
    const std::string units = nc_inq_varid(nc, dn, &cv) == NC_NOERR ? TextAttribute(nc, cv, "units") : "";
    const std::string axis = cv >= 0 ? TextAttribute(nc, cv, "axis") : "";
    const std::string lower = [&] {
      std::string s(dn);
      for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return s;
    }();
    // The order matters: time is tested first, then the degree units, and the axis letter or name
    // only when those units do not settle it. An unrecognised dimension of length 1, such as a
    // single height, passes and is read at index 0.
    if (units.find(" since ") != std::string::npos || axis == "T" || lower == "time")
      d.time = k;
    else if (units.rfind("degree", 0) == 0 && units.find("north") != std::string::npos) d.lat = k;
    else if (units.rfind("degree", 0) == 0 && units.find("east") != std::string::npos) d.lon = k;
    else if (axis == "Y" || lower == "lat" || lower == "latitude") d.lat = k;
    else if (axis == "X" || lower == "lon" || lower == "longitude") d.lon = k;
    else if (len != 1)
      throw Exception(std::string(kWhat) + name + ": la dimensi\xF3n " + dn + " tiene " + std::to_string(len) +
                      " valores (s\xF3lo tiempo, latitud y longitud pueden tener m\xE1s de uno)");
  }
  if (d.time < 0 || d.lat < 0 || d.lon < 0)
    throw Exception(std::string(kWhat) + name + ": la variable necesita dimensiones de tiempo, latitud y longitud");
  return d;
}

// One series: the variable's values at a grid point or its box mean, per
// time value; NaN for a missing value.
std::vector<double> ReadSeries(int nc, int var, const TDims& d, const std::vector<size_t>& lats,
                               const std::vector<size_t>& lons, const std::vector<double>& weights,
                               const std::string& file) {
  // The defaults stand when the attributes are absent: NaN switches off the comparison with fill,
  // and scale 1 with offset 0 leaves the values as stored.
  double fill = NAN, missing = NAN, scale = 1, offset = 0;
  const bool hasFill = RealAttribute(nc, var, "_FillValue", fill);
  const bool hasMissing = RealAttribute(nc, var, "missing_value", missing);
  RealAttribute(nc, var, "scale_factor", scale);
  RealAttribute(nc, var, "add_offset", offset);
  nc_type type = 0;
  Check(nc_inq_vartype(nc, var, &type), file);
  // Without a _FillValue, float and double variables are compared with the library's default fill;
  // for other types no default is assumed.
  if (!hasFill) fill = type == NC_FLOAT ? NC_FILL_FLOAT : type == NC_DOUBLE ? NC_FILL_DOUBLE : NAN;
  const size_t nt = d.len[static_cast<size_t>(d.time)];
  std::vector<double> sum(nt, 0.0), wsum(nt, 0.0);
  // A count of 1 in every dimension except time makes each call read the whole time column of one
  // grid cell, whatever the order of the dimensions.
  std::vector<size_t> start(d.len.size(), 0), count(d.len.size(), 1);
  count[static_cast<size_t>(d.time)] = nt;
  std::vector<double> buf(nt);
  for (size_t a = 0; a < lats.size(); ++a)
    for (size_t b = 0; b < lons.size(); ++b) {
      start[static_cast<size_t>(d.lat)] = lats[a];
      start[static_cast<size_t>(d.lon)] = lons[b];
      Check(nc_get_vara_double(nc, var, start.data(), count.data(), buf.data()), file);
      for (size_t t = 0; t < nt; ++t) {
        const double raw = buf[t];
        // The comparison is made on the stored number, before scale and offset, because the
        // missing markers are in packed units.
        if (std::isnan(raw) || (!std::isnan(fill) && raw == fill) || (hasMissing && raw == missing))
          continue;
        // Weights depend on latitude only and are summed over the values present, so a missing
        // cell drops out of the mean. Cells 10 and 20 with weights 0.8 and 0.6 give 20 / 1.4 =
        // 14.29; with the second missing, 8 / 0.8 = 10.
        sum[t] += weights[a] * (raw * scale + offset);
        wsum[t] += weights[a];
      }
    }
  for (size_t t = 0; t < nt; ++t) sum[t] = wsum[t] > 0 ? sum[t] / wsum[t] : NAN;
  return sum;
}

std::string PointName(double v) {
  TStandardFormatsScope standard;
  return FormatGeneral(v, 6);
}

}  // namespace

std::string ImportarNetcdf(const TNetcdfImportParams& p, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  const std::string file = p.NetcdfFile;
  // Equal emptiness means that both options or neither were given; exactly one is required.
  if (p.Points.empty() == p.Box.empty()) throw Exception(std::string(kWhat) + "d\xE9 --point o --box (uno de los dos)");
  TNcFile nc(AbsolutePath(file), NC_NOWRITE);
  ctx.Files().RegisterInput(AbsolutePath(file));

  std::vector<std::string> vars;
  // Empty items between commas are skipped. Names are not trimmed, so a space after a comma
  // becomes part of the name looked up.
  for (size_t a = 0; a <= p.Variables.size();) {
    const size_t b = std::min(p.Variables.find(',', a), p.Variables.size());
    if (b > a) vars.push_back(p.Variables.substr(a, b - a));
    a = b + 1;
  }
  if (vars.empty()) throw Exception(std::string(kWhat) + "--var necesita el nombre de una variable");

  TSeriesDeDatos s;
  std::vector<int64_t> times;
  TCalendar cal = TCalendar::Standard;
  std::vector<std::vector<double>> columns;
  for (const std::string& name : vars) {
    int var = -1;
    if (nc_inq_varid(nc.id, name.c_str(), &var) != NC_NOERR)
      throw Exception(std::string(kWhat) + file + ": no hay variable " + name);
    const TDims d = DimsOf(nc.id, var, name, file);
    int timeVar = -1;
    Axis(nc.id, d.names[static_cast<size_t>(d.time)].c_str(), d.len[static_cast<size_t>(d.time)], &timeVar);
    if (timeVar < 0) throw Exception(std::string(kWhat) + file + ": el tiempo no tiene variable de coordenadas");
    cal = CalendarOf(TextAttribute(nc.id, timeVar, "calendar"), file);
    const std::vector<int64_t> t = TimeSeconds(nc.id, timeVar, d.len[static_cast<size_t>(d.time)], cal, file);
    // All columns share one row index built from times, so every variable must have exactly the
    // same instants as the first.
    if (!times.empty() && t != times)
      throw Exception(std::string(kWhat) + file + ": las variables tienen tiempos distintos");
    times = t;
    const std::vector<double> lat = Axis(nc.id, d.names[static_cast<size_t>(d.lat)].c_str(), d.len[static_cast<size_t>(d.lat)]);
    const std::vector<double> lon = Axis(nc.id, d.names[static_cast<size_t>(d.lon)].c_str(), d.len[static_cast<size_t>(d.lon)]);
    if (!p.Points.empty()) {
      const auto points = NumberGroups(p.Points, 2, "--point");
      for (const auto& pt : points) {
        // The nearest latitude and longitude are sought separately; on a tie the lower index wins.
        // LonDiff makes a request for -56 match a grid longitude of 304.
        size_t ia = 0, ib = 0;
        for (size_t k = 1; k < lat.size(); ++k)
          if (std::fabs(lat[k] - pt[0]) < std::fabs(lat[ia] - pt[0])) ia = k;
        for (size_t k = 1; k < lon.size(); ++k)
          if (std::fabs(LonDiff(lon[k], pt[1])) < std::fabs(LonDiff(lon[ib], pt[1]))) ib = k;
        columns.push_back(ReadSeries(nc.id, var, d, {ia}, {ib}, {1.0}, file));
        // With several points the name carries the coordinates of the grid point actually read,
        // not those requested.
        s.Names.push_back(points.size() == 1 ? name : name + "_" + PointName(lat[ia]) + "_" + PointName(lon[ib]));
      }
    } else {
      // The order is lowest latitude, highest latitude, west longitude, east longitude.
      const auto box = NumberGroups(p.Box, 4, "--box")[0];
      std::vector<size_t> ia, ib;
      std::vector<double> w;
      for (size_t k = 0; k < lat.size(); ++k)
        if (lat[k] >= box[0] && lat[k] <= box[1]) {
          ia.push_back(k);
          // The cosine of the latitude makes up for cells of a regular grid narrowing towards the
          // poles.
          w.push_back(std::cos(lat[k] * M_PI / 180));
        }
      // Longitudes are measured eastward from the west edge, so a box may cross the meridian where
      // the grid wraps. From 350 to 10 the width is 20: longitude 5 lies at 15 and is in, 20 lies
      // at 30 and is out.
      const double width = std::fmod(box[3] - box[2] + 720.0, 360.0);
      for (size_t k = 0; k < lon.size(); ++k)
        if (std::fmod(lon[k] - box[2] + 720.0, 360.0) <= width) ib.push_back(k);
      if (ia.empty() || ib.empty()) throw Exception(std::string(kWhat) + file + ": la caja no contiene puntos de la grilla");
      columns.push_back(ReadSeries(nc.id, var, d, ia, ib, w, file));
      s.Names.push_back(name);
    }
  }
  if (times.size() < 2) throw Exception(std::string(kWhat) + file + ": se necesitan al menos dos tiempos");

  // The step: whole months (with every value in a month of its own) or a
  // fixed number of seconds; a missing step is a gap.
  std::vector<int64_t> months(times.size());
  for (size_t k = 0; k < times.size(); ++k) {
    const TFechaSerie dt = DateOfSeconds(cal, times[k]);
    // A running month number, so differences hold across year ends.
    months[k] = int64_t(dt[0]) * 12 + dt[1] - 1;
  }
  int64_t stepMonths = 0, stepSeconds = 0;
  bool monthly = true;
  for (size_t k = 1; k < times.size(); ++k) {
    const int64_t dm = months[k] - months[k - 1], ds = times[k] - times[k - 1];
    if (ds <= 0) throw Exception(std::string(kWhat) + file + ": los tiempos no crecen");
    // A step of dm months must last between 27 and 32 days per month. Two values in one month (dm
    // = 0), as in daily data, rule the monthly reading out.
    if (dm < 1 || ds < dm * 27 * 86400 || ds > dm * 32 * 86400) monthly = false;
    // The gcd finds the base step in spite of gaps. Values on 15 January, 15 February and 15 April
    // have steps of 1 and 2 months, so the step is 1 and the rows are 0, 1 and 3; row 2 stays a
    // gap.
    stepMonths = stepMonths == 0 ? dm : std::gcd(stepMonths, dm);
    stepSeconds = stepSeconds == 0 ? ds : std::gcd(stepSeconds, ds);
  }
  // Only monthly, quarterly and yearly steps are kept as calendar steps; others, such as two
  // months, must pass as a fixed number of hours below.
  monthly = monthly && (stepMonths == 1 || stepMonths == 3 || stepMonths == 12);
  std::vector<int64_t> row(times.size());
  int64_t nPoints = 0;
  if (monthly) {
    for (size_t k = 0; k < times.size(); ++k) row[k] = (months[k] - months[0]) / stepMonths;
    const TFechaSerie first = DateOfSeconds(cal, times[0]);
    // The series starts on the first of the month, even when the file stamps its values in
    // mid-month.
    s.StartDate = {first[0], first[1], 1, 0, 0, 0};
    // Nominal lengths, 8760 hours divided by 12, 4 or 1.
    s.HoursBetweenSamples = stepMonths == 1 ? 730 : stepMonths == 3 ? 2190 : 8760;
    s.PointsPerCycle = static_cast<int32_t>(12 / stepMonths);
  } else {
    if (stepSeconds % 3600 != 0)
      throw Exception(std::string(kWhat) + file + ": el paso no es un n\xFAmero entero de horas");
    for (size_t k = 0; k < times.size(); ++k) row[k] = (times[k] - times[0]) / stepSeconds;
    s.StartDate = DateOfSeconds(cal, times[0]);
    const int64_t hours = stepSeconds / 3600, year = cal == TCalendar::Days360 ? 8640 : 8760;
    s.HoursBetweenSamples = static_cast<double>(hours);
    // Weeks are set to 52 because 168 does not divide the year. Daily data gives 8760 / 24 = 365,
    // or 360 in the 360-day calendar; a step that does not divide the year gives 0 and needs the
    // option.
    s.PointsPerCycle = hours == 168 ? 52 : year % hours == 0 ? static_cast<int32_t>(year / hours) : 0;
  }
  // A value given by the user replaces the inferred one, for monthly steps too.
  if (p.PointsPerCycle > 0) s.PointsPerCycle = p.PointsPerCycle;
  if (s.PointsPerCycle < 1)
    throw Exception(std::string(kWhat) + file + ": no puedo inferir los puntos por ciclo; d\xE9 --points-per-cycle");
  // Times were checked to increase, so the last row is the largest. The range is tested before the
  // count is narrowed to 32 bits.
  nPoints = row.back() + 1;
  if (nPoints > INT32_MAX) throw EIntOverflow();

  s.FormatVersion = 2;
  s.NSeries = static_cast<int32_t>(columns.size());
  s.NPoints = static_cast<int32_t>(nPoints);
  s.SeriesTypes.assign(columns.size(), TIPO_SERIE::SALIDA);
  for (const auto& c : columns) {
    TVectR x(s.NPoints);
    // Every point starts as a gap; rows without a time in the file and NaN values then simply keep
    // that mark.
    for (int32_t k = 1; k <= s.NPoints; ++k) x[k] = kDefaultGapThreshold;
    // row counts from 0 and TVectR from 1, hence the + 1.
    for (size_t k = 0; k < c.size(); ++k)
      if (!std::isnan(c[k])) x[static_cast<int32_t>(row[k]) + 1] = c[k];
    s.Series.push_back(std::move(x));
  }
  std::string out = p.Output;
  if (out.empty()) {
    out = std::filesystem::path(file).filename().string();
    const size_t dot = out.rfind('.');
    // Only the last extension goes, so "pr.2020.nc" becomes "pr.2020.txt"; a name whose only dot
    // comes first is kept whole.
    if (dot != std::string::npos && dot > 0) out.erase(dot);
    out += ".txt";
  }
  const TOutputPlace place = ctx.Output();
  s.WriteToFile(place, out, ctx.Pool());
  return AbsolutePath(place.PathOf(out));
}

std::string SintetizarNetcdf(const TSynthesizeParams& p, const std::string& file, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  if (p.Scenarios < 1) throw Exception("Sintetizar: --netcdf necesita --scenarios");
  const TOutputPlace place = ctx.Output();
  const std::string path = AbsolutePath(place.PathOf(file));
  // Everything is written under this name and renamed at the end, so an unfinished file does not
  // appear under the final one.
  const std::string temporary = path + ".part";
  // The first scenario gives the shape, the names and the dates.
  TSynthesizeParams one = p;
  one.Scenarios = 1;
  const TDrawnSeries probe = SintetizarEnMemoria(one, ctx);
  const size_t ns = probe.Names.size(), nt = static_cast<size_t>(probe.NPoints);

  int nc = -1;
  Check(nc_create(temporary.c_str(), NC_NETCDF4 | NC_CLOBBER, &nc), file);
  try {
    int dScen, dTime, dSeries, vScen, vTime, vSeries, vSet;
    Check(nc_def_dim(nc, "scenario", static_cast<size_t>(p.Scenarios), &dScen), file);
    Check(nc_def_dim(nc, "time", nt, &dTime), file);
    Check(nc_def_dim(nc, "series", ns, &dSeries), file);
    Check(nc_def_var(nc, "scenario", NC_INT64, 1, &dScen, &vScen), file);
    Check(nc_def_var(nc, "time", NC_DOUBLE, 1, &dTime, &vTime), file);
    Check(nc_def_var(nc, "series", NC_STRING, 1, &dSeries, &vSeries), file);
    const int dims[3] = {dScen, dTime, dSeries};
    Check(nc_def_var(nc, "escenarios", NC_DOUBLE, 3, dims, &vSet), file);
    // One chunk holds one whole scenario, so reading a scenario unpacks only its own chunk, and
    // the batches below write complete chunks.
    const size_t chunk[3] = {1, nt, ns};
    Check(nc_def_var_chunking(nc, vSet, NC_CHUNKED, chunk), file);
    // Byte shuffle on, deflate on, level 4.
    Check(nc_def_var_deflate(nc, vSet, 1, 1, 4), file);
    const TFechaSerie& t0 = probe.StartDate;
    char units[96];
    std::snprintf(units, sizeof units, "hours since %04d-%02d-%02d %02d:%02d:%02d", t0[0], t0[1], t0[2], t0[3], t0[4],
                  t0[5]);
    auto text = [&](int var, const char* name, const std::string& value) {
      Check(nc_put_att_text(nc, var, name, value.size(), value.c_str()), file);
    };
    text(vTime, "units", units);
    text(vTime, "calendar", "standard");
    text(vTime, "standard_name", "time");
    text(vScen, "long_name", "scenario number");
    text(vSet, "long_name", "synthetic series of the scenarios");
    const double hours = probe.HoursBetweenSamples;
    const int32_t ppc = probe.PointsPerCycle;
    Check(nc_put_att_double(nc, NC_GLOBAL, "hours_between_samples", NC_DOUBLE, 1, &hours), file);
    Check(nc_put_att_int(nc, NC_GLOBAL, "points_per_cycle", NC_INT, 1, &ppc), file);
    Check(nc_enddef(nc), file);

    std::vector<long long> numbers(static_cast<size_t>(p.Scenarios));
    // Labels run from FirstScenario: a first of 5 with three scenarios gives 5, 6, 7.
    std::iota(numbers.begin(), numbers.end(), static_cast<long long>(p.FirstScenario));
    Check(nc_put_var_longlong(nc, vScen, numbers.data()), file);
    std::vector<double> t(nt);
    const double origin = DateTimeOfStep(t0, ppc, hours, 0);
    for (size_t k = 0; k < nt; ++k)
      t[k] = std::round((DateTimeOfStep(t0, ppc, hours, static_cast<int64_t>(k)) - origin) * 24 * 3600) / 3600;
    Check(nc_put_var_double(nc, vTime, t.data()), file);
    std::vector<std::string> names = probe.Names;
    std::vector<const char*> ptrs;
    // The pointers borrow from names, which must stay alive and unchanged until nc_put_var_string
    // returns.
    for (const std::string& n : names) ptrs.push_back(n.c_str());
    Check(nc_put_var_string(nc, vSeries, ptrs.data()), file);

    // Scenarios drawn a batch at a time, each batch on every thread.
    const int64_t batch = std::max<int64_t>(1, int64_t(4) * ctx.Pool().Threads());
    for (int64_t b = 0; b < p.Scenarios; b += batch) {
      TSynthesizeParams part = p;
      part.FirstScenario = p.FirstScenario + b;
      part.Scenarios = std::min(batch, p.Scenarios - b);
      const TDrawnSeries d = SintetizarEnMemoria(part, ctx);
      // The position in the file counts from 0 even when the scenario numbers do not. d.Values
      // must be ordered by scenario, then time, then series, to match the dimensions.
      const size_t start[3] = {static_cast<size_t>(b), 0, 0};
      const size_t count[3] = {static_cast<size_t>(part.Scenarios), nt, ns};
      Check(nc_put_vara_double(nc, vSet, start, count, d.Values.data()), file);
      ctx.ReportProgress(static_cast<double>(b + part.Scenarios) / static_cast<double>(p.Scenarios));
    }
    Check(nc_close(nc), file);
    nc = -1;
  } catch (...) {
    // The file is closed before it is removed, and the remove that takes an error code does not
    // throw, so the caller gets the original failure.
    if (nc >= 0) nc_close(nc);
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    throw;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) throw EInOutError("No puedo escribir el archivo: " + file);
  // Recorded only after the rename, so a failed run does not list the file as written.
  ctx.Files().RecordWritten(path);
  return path;
}

}  // namespace tamboril
