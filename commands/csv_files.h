// csv_files: series data files from and to CSV tables.
//
// The CSV has a header row, a first column of dates (ISO 8601: YYYY,
// YYYY-MM, YYYY-MM-DD, or a date with a time "YYYY-MM-DD HH:MM[:SS]" or
// "...THH:MM[:SS]", optionally with "Z" or an offset such as +01:00) and one
// column per series. Fields follow RFC 4180 (quotes, doubled quotes,
// delimiters and line ends inside quotes).
#pragma once

#include <cstdint>
#include <string>

#include "text/command_context.h"

#include "core/gap_threshold.h"
namespace tamboril {

struct TCsvImportParams {
  std::string CsvFile;
  std::string Output;            // "" = the CSV's name with the extension .txt
  int32_t PointsPerCycle = 0;    // 0 = inferred from the step
  char Delimiter = ',';
  char Decimal = '.';
  int64_t MaxGapRatio = 100;     // missing rows allowed per row present
};

/// Reads the CSV, checks that its dates are regularly spaced (a missing
/// row, an empty or NA cell become the gap value -1111; more missing rows
/// than MaxGapRatio times the rows present are refused), and writes a
/// version-2 series data file. Returns its full path. A bad CSV fails
/// with "Error en el CSV <file>, línea L, columna C: <reason>".
std::string ImportarCsv(const TCsvImportParams& p, TCommandContext& ctx);

struct TCsvExportParams {
  std::string SeriesFile;
  std::string Output;            // "" = the series file's name with the extension .csv
  char Delimiter = ',';
  char Decimal = '.';
  std::string Threshold = kDefaultGapThresholdText;  // values at or below are written as empty cells
};

/// Writes the series as CSV: a header "fecha" and the names, one row per
/// point with its ISO date, the shortest text that reads back as each
/// value, gaps as empty cells; CR LF line ends. Returns its full path.
std::string ExportarCsv(const TCsvExportParams& p, TCommandContext& ctx);

}  // namespace tamboril
