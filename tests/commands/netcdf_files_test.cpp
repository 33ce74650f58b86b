// CF netCDF files into series files, and scenario sets into one netCDF-4
// file, against values worked out by hand and the scenario series files.
#include <netcdf.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/netcdf_files.h"
#include "model/series_file.h"
#include "testutil.h"

using namespace tamboril;

namespace {

void Ok(int status) { ASSERT_EQ(status, NC_NOERR) << nc_strerror(status); }

// A CF file of `nt` times (`units`, `calendar`) x 2 latitudes x 3
// longitudes of the variable "v" = 100 t + 10 lat index + lon index, with
// _FillValue -99 at the points listed in `missing` (time, lat, lon).
void WriteCf(const std::string& file, const std::vector<double>& times, const char* units, const char* calendar,
             const std::vector<std::array<size_t, 3>>& missing = {}) {
  int nc, dt, dy, dx, vt, vy, vx, v;
  Ok(nc_create(file.c_str(), NC_NETCDF4 | NC_CLOBBER, &nc));
  Ok(nc_def_dim(nc, "time", times.size(), &dt));
  Ok(nc_def_dim(nc, "lat", 2, &dy));
  Ok(nc_def_dim(nc, "lon", 3, &dx));
  Ok(nc_def_var(nc, "time", NC_DOUBLE, 1, &dt, &vt));
  Ok(nc_def_var(nc, "lat", NC_DOUBLE, 1, &dy, &vy));
  Ok(nc_def_var(nc, "lon", NC_DOUBLE, 1, &dx, &vx));
  const int dims[3] = {dt, dy, dx};
  Ok(nc_def_var(nc, "v", NC_FLOAT, 3, dims, &v));
  const float fill = -99;
  Ok(nc_def_var_fill(nc, v, 0, &fill));
  Ok(nc_put_att_text(nc, vt, "units", std::string(units).size(), units));
  Ok(nc_put_att_text(nc, vt, "calendar", std::string(calendar).size(), calendar));
  Ok(nc_put_att_text(nc, vy, "units", 13, "degrees_north"));
  Ok(nc_put_att_text(nc, vx, "units", 12, "degrees_east"));
  Ok(nc_enddef(nc));
  Ok(nc_put_var_double(nc, vt, times.data()));
  const double lat[2] = {0, 60}, lon[3] = {0, 10, 350};
  Ok(nc_put_var_double(nc, vy, lat));
  Ok(nc_put_var_double(nc, vx, lon));
  std::vector<float> x(times.size() * 6);
  for (size_t t = 0; t < times.size(); ++t)
    for (size_t a = 0; a < 2; ++a)
      for (size_t b = 0; b < 3; ++b) x[(t * 2 + a) * 3 + b] = static_cast<float>(100 * t + 10 * a + b);
  for (const auto& m : missing) x[(m[0] * 2 + m[1]) * 3 + m[2]] = fill;
  Ok(nc_put_var_float(nc, v, x.data()));
  Ok(nc_close(nc));
}

}  // namespace

// The step, the points per cycle and the start date of each calendar's
// time axis; the nearest point (longitude 351 is nearest 350, across 0).
TEST(ImportNetcdf, CalendarsAndSteps) {
  testutil::TempDir dir;
  const struct {
    std::vector<double> times;
    const char* units;
    const char* calendar;
    double hours;
    int32_t perCycle;
    std::array<int32_t, 6> start;
  } cases[] = {
      {{0, 1, 2, 3}, "days since 1999-12-31", "standard", 24, 365, {1999, 12, 31, 0, 0, 0}},
      {{0, 6, 12, 18}, "hours since 2001-02-28 18:00:00", "noleap", 6, 1460, {2001, 2, 28, 18, 0, 0}},
      {{14.5, 44.5, 74.5, 104.5}, "days since 2000-01-01", "360_day", 730, 12, {2000, 1, 1, 0, 0, 0}},
      {{15, 46, 74, 105}, "days since 2000-01-01 00:00", "gregorian", 730, 12, {2000, 1, 1, 0, 0, 0}},
      {{0, 7, 14, 21}, "days since 1990-06-04", "proleptic_gregorian", 168, 52, {1990, 6, 4, 0, 0, 0}},
      {{0, 90, 181, 273}, "days since 2000-01-01", "365_day", 2190, 4, {2000, 1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.units) + " " + c.calendar);
    WriteCf(dir.file("f.nc"), c.times, c.units, c.calendar);
    TNetcdfImportParams p;
    p.NetcdfFile = dir.file("f.nc");
    p.Variables = "v";
    p.Points = "55,351";
    const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(ImportarNetcdf(p, testutil::InDir(dir.path())));
    EXPECT_EQ(s.HoursBetweenSamples, c.hours);
    EXPECT_EQ(s.PointsPerCycle, c.perCycle);
    EXPECT_EQ(s.StartDate, c.start);
    ASSERT_EQ(s.NPoints, 4);
    ASSERT_EQ(s.Names, std::vector<std::string>{"v"});
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(s.Series[0][k], 100 * (k - 1) + 12);
  }
}

// Box means weighted by cos(latitude), missing values left out of them, a
// step without values and an absent step as gaps; several points are
// several series named by their grid point.
TEST(ImportNetcdf, BoxMeansPointsAndGaps) {
  testutil::TempDir dir;
  WriteCf(dir.file("f.nc"), {0, 1, 2, 4}, "days since 2000-01-01", "standard",
          {{1, 1, 0}, {2, 0, 0}, {2, 0, 2}, {2, 1, 0}, {2, 1, 2}});
  TNetcdfImportParams p;
  p.NetcdfFile = dir.file("f.nc");
  p.Variables = "v";
  p.Box = "-5,65,340,5";  // longitudes 350 and 0, both latitudes
  p.Output = "box.txt";
  const TSeriesDeDatos box = TSeriesDeDatos::LoadFromFile(ImportarNetcdf(p, testutil::InDir(dir.path())));
  ASSERT_EQ(box.NPoints, 5);
  const double w0 = 1, w1 = std::cos(60 * M_PI / 180);
  // Time t: lat 0 -> 100 t + {0, 2}, lat 60 -> 100 t + {10, 12}.
  auto mean = [&](double t) { return (w0 * (2 * 100 * t + 2) + w1 * (2 * 100 * t + 22)) / (2 * w0 + 2 * w1); };
  EXPECT_NEAR(box.Series[0][1], mean(0), 1e-12);
  EXPECT_NEAR(box.Series[0][2], (w0 * (200 + 2) + w1 * 112) / (2 * w0 + w1), 1e-12);
  EXPECT_EQ(box.Series[0][3], -1111);  // every value of the box missing
  EXPECT_EQ(box.Series[0][4], -1111);  // day 3 absent
  EXPECT_NEAR(box.Series[0][5], mean(3), 1e-12);

  p.Box.clear();
  p.Points = "1,9;59,-1";
  p.Output = "points.txt";
  const TSeriesDeDatos pts = TSeriesDeDatos::LoadFromFile(ImportarNetcdf(p, testutil::InDir(dir.path())));
  ASSERT_EQ(pts.Names, (std::vector<std::string>{"v_0_10", "v_60_0"}));
  EXPECT_EQ(pts.Series[0][1], 1);
  EXPECT_EQ(pts.Series[1][2], -1111);  // missing at (1, 60, 0)
  EXPECT_EQ(pts.Series[1][5], 310);
}

TEST(ImportNetcdf, RefusesWhatItCannotRead) {
  testutil::TempDir dir;
  WriteCf(dir.file("julian.nc"), {0, 1}, "days since 2000-01-01", "julian");
  WriteCf(dir.file("irregular.nc"), {0, 0.7}, "days since 2000-01-01", "standard");
  WriteCf(dir.file("36h.nc"), {0, 1.5}, "days since 2000-01-01", "standard");
  const struct {
    const char* file;
    const char* var;
    const char* point;
    const char* message;
  } cases[] = {
      {"julian.nc", "v", "0,0", "calendario no admitido: julian"},
      {"irregular.nc", "v", "0,0", "no es un n\xFAmero entero de horas"},
      {"julian.nc", "w", "0,0", "no hay variable w"},
      {"irregular.nc", "v", "0", "--point necesita 2 n\xFAmeros"},
      {"36h.nc", "v", "0,0", "d\xE9 --points-per-cycle"},
  };
  for (const auto& c : cases) {
    TNetcdfImportParams p;
    p.NetcdfFile = dir.file(c.file);
    p.Variables = c.var;
    p.Points = c.point;
    try {
      ImportarNetcdf(p, testutil::InDir(dir.path()));
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// The netCDF file of a scenario set holds the values of the scenarios'
// series files, their numbers and the hours of their dates.
TEST(SynthesizeNetcdf, HoldsTheScenarioFiles) {
  testutil::TempDir dir;
  std::filesystem::copy_file(std::string(TAMBORIL_SOURCE_DIR) + "/examples/nino34/SintCEGH-mensual-nino34-fo1.txt",
                             dir.file("model.txt"));
  TSynthesizeParams p;
  p.ModelFile = dir.file("model.txt");
  p.Cycles = 2;
  p.Seed = 3;
  p.Scenarios = 3;
  p.FirstScenario = 5;
  p.ScenarioDir = "set";
  Sintetizar(p, testutil::InDir(dir.path()));
  const std::string nc = SintetizarNetcdf(p, "set.nc", testutil::InDir(dir.path()));
  int id, v, vs, vt;
  Ok(nc_open(nc.c_str(), NC_NOWRITE, &id));
  Ok(nc_inq_varid(id, "escenarios", &v));
  Ok(nc_inq_varid(id, "scenario", &vs));
  Ok(nc_inq_varid(id, "time", &vt));
  std::vector<double> x(3 * 24), t(24);
  long long numbers[3];
  Ok(nc_get_var_double(id, v, x.data()));
  Ok(nc_get_var_longlong(id, vs, numbers));
  Ok(nc_get_var_double(id, vt, t.data()));
  int shuffle = 0, deflate = 0, level = 0;
  Ok(nc_inq_var_deflate(id, v, &shuffle, &deflate, &level));
  EXPECT_TRUE(deflate);
  nc_close(id);
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(numbers[s], 5 + s);
    char name[64];
    std::snprintf(name, sizeof name, "set/escenario_%04d.txt", 5 + s);
    const TSeriesDeDatos one = TSeriesDeDatos::LoadFromFile(dir.file(name));
    ASSERT_EQ(one.NPoints, 24);
    for (int k = 1; k <= 24; ++k) ASSERT_EQ(x[static_cast<size_t>(s * 24 + k - 1)], one.Series[0][k]) << name << " " << k;
  }
  // Monthly points: the hours of calendar months from the first.
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 31 * 24);
  EXPECT_EQ(t[12], 366 * 24);
}
