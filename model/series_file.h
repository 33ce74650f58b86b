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
#include <memory>
#include <string>
#include <vector>

#include "numeric/real_matrix.h"
#include "text/command_context.h"
#include "text/output_place.h"

namespace tamboril {

class TTextWriter;

enum class TIPO_SERIE : int32_t { SALIDA = 0, ENTRADA = 1 };

class TSeriesDeDatos {
 public:
  TSeriesDeDatos() = default;
  /// Reads a series data file on the context's threads, recording it among
  /// the context's inputs and giving its warnings there; "No puedo abrir el
  /// archivo: " + name or "Error leyendo línea: " + line number on failure.
  static TSeriesDeDatos LoadFromFile(const std::string& fileName, TCommandContext& ctx);
  /// The same with a context of its own (every core, warnings on standard
  /// error, nothing recorded): for tests and tools outside a command.
  static TSeriesDeDatos LoadFromFile(const std::string& fileName);
  /// Reads the header only (lines up to the names; no series values).
  static TSeriesDeDatos LoadHeaderFromFile(const std::string& fileName, TCommandContext& ctx);
  static TSeriesDeDatos LoadHeaderFromFile(const std::string& fileName);
  /// Reads from a text in memory (FileName becomes `fileName`).
  static TSeriesDeDatos LoadFromText(std::string text, const std::string& fileName, TCommandContext& ctx);
  static TSeriesDeDatos LoadFromText(std::string text, const std::string& fileName);
  /// Writes the object in format version 2 (CR LF), replacing the file only
  /// when complete; "No puedo abrir el archivo: " + name when it cannot be
  /// created, "Range check error" when the lists do not back NSeries and
  /// NPoints. FileName becomes `fileName` on success; FormatVersion stays.
  /// The rows are formatted on the threads of `pool`.
  void WriteToFile(const TOutputPlace& place, const std::string& fileName, TThreadPool& pool);
  /// The same on a pool of its own (every core).
  void WriteToFile(const TOutputPlace& place, const std::string& fileName);
  void WriteToFile(const std::string& fileName);
  /// Creates the file `fileName` of `place` (under a temporary name, renamed
  /// over it when the writer closes) and writes the header lines of format
  /// version 2, from NSeries to Names; the caller writes the NPoints rows
  /// and closes the writer. "No puedo abrir el archivo: " + name when it
  /// cannot be created. Names and SeriesTypes must hold NSeries entries.
  std::unique_ptr<TTextWriter> CreateWriter(const TOutputPlace& place, const std::string& fileName) const;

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
