// netcdf_files: series data files from variables of CF netCDF files, and
// scenario sets written as one netCDF-4 file.
#pragma once

#include <cstdint>
#include <string>

#include "commands/commands.h"

namespace tamboril {

struct TNetcdfImportParams {
  std::string NetcdfFile;
  std::string Variables;       // "t2m" or "t2m,tp": one or more variables
  std::string Points;          // "LAT,LON" or "LAT,LON;LAT,LON": nearest grid points
  std::string Box;             // "S,N,W,E": the mean over the box, weighted by cos(latitude)
  std::string Output;          // "" = the file's name with the extension .txt
  int32_t PointsPerCycle = 0;  // 0 = inferred from the step
};

/// Reads the variables (dimensions: a CF time, latitude and longitude, any
/// other of length 1) at the points or over the box and writes a version-2
/// series file: one series per variable and point ("VAR", or "VAR_LAT_LON"
/// with several points), missing values (_FillValue, missing_value, NaN)
/// as gaps, packed values unpacked (scale_factor, add_offset). Time units
/// "UNIT since DATE" in seconds, minutes, hours or days; calendars
/// standard (gregorian, proleptic_gregorian), noleap (365_day) and 360_day.
/// The steps are regular in months (monthly, quarterly, yearly data: 730,
/// 2190 or 8760 hours between samples, 12, 4 or 1 points per cycle, dated
/// on the first of the month) or in hours (points per cycle: 52 for a
/// week, else the hours of the calendar's year divided by the step); a
/// missing time step is a gap row. Returns the full path written.
std::string ImportarNetcdf(const TNetcdfImportParams& p, TCommandContext& ctx);

/// Draws the scenario set of `p` (p.Scenarios > 0, from p.FirstScenario)
/// into one netCDF-4 file `file` of the output place: the variable
/// "escenarios" over (scenario, time, series), one chunk per scenario,
/// compressed; "scenario" holds the scenarios' numbers, "time" the points'
/// dates in hours since the first one (CF, standard calendar), "series"
/// the names. The values are those of the scenarios' series files.
/// Returns the full path written.
std::string SintetizarNetcdf(const TSynthesizeParams& p, const std::string& file, TCommandContext& ctx);

}  // namespace tamboril
