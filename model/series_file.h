// TSeriesDeDatos: a set of equally long, equally spaced named series read
// from and written to the series data file.
//
// File layout (text, CR LF written, CR LF / LF / CR read):
//   VERSION_FORMATO_SERIES:<TAB>2        (absent in version 0)
//   NSeries
//   year month day hour minute second    (StartDate)
//   HoursBetweenSamples                  (a real, through the evaluator)
//   NPoints
//   PointsPerCycle
//   xyx...                               (one kind letter per series; not in version 0)
//   name1<TAB>name2 ...
//   j<TAB>v1<TAB>v2 ...                  (NPoints rows; whitespace-separated numbers)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "numeric/real_matrix.h"
#include "text/output_place.h"

namespace tamboril {

enum class TIPO_SERIE : int32_t { SALIDA = 0, ENTRADA = 1 };

class TSeriesDeDatos {
 public:
  TSeriesDeDatos() = default;
  /// Reads a series data file; "No puedo abrir el archivo: " + name or
  /// "Error leyendo línea: " + line number on failure.
  static TSeriesDeDatos LoadFromFile(const std::string& fileName);
  /// Reads the header only (lines up to the names; no series values).
  static TSeriesDeDatos LoadHeaderFromFile(const std::string& fileName);
  /// Reads from a text in memory (FileName becomes `fileName`).
  static TSeriesDeDatos LoadFromText(std::string text, const std::string& fileName);
  /// Writes the object in format version 2 (CR LF), replacing the file only
  /// when complete; "No puedo abrir el archivo: " + name when it cannot be
  /// created, "Range check error" when the lists do not back NSeries and
  /// NPoints. FileName becomes `fileName` on success; FormatVersion stays.
  void WriteToFile(const std::string& fileName);
  /// The same for the file `fileName` of `place` (messages name it as given).
  void WriteToFile(const TOutputPlace& place, const std::string& fileName);

  int32_t FormatVersion = 0;
  std::string FileName;
  int32_t NSeries = 0;
  std::array<int32_t, 6> StartDate{};  // year, month, day, hour, minute, second
  double HoursBetweenSamples = 0;
  int32_t NPoints = 0;
  int32_t PointsPerCycle = 0;
  std::vector<std::string> Names;          // entry 0 is series 1
  std::vector<TVectR> Series;              // entry 0 is series 1, elements 1..NPoints
  std::vector<TIPO_SERIE> SeriesTypes;
};

}  // namespace tamboril
