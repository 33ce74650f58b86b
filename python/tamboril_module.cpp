// _tamboril: the compiled part of the Python package tamboril.
//
// Every function runs one command function of commands/ on a context of its
// own (threads from its argument, outputs into the directory it is given),
// with the interpreter's lock released while the command computes. The
// warnings of the command become Python warnings once it has finished; its
// errors become OSError (a file that cannot be read or written) or
// ValueError, carrying the program's message in UTF-8. The package's
// Python part (tamboril/__init__.py) turns what these return into NumPy,
// pandas and xarray objects.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "commands/csv_files.h"
#include "commands/forecast.h"
#include "commands/model_summary.h"
#include "commands/netcdf_files.h"
#include "commands/option_table.h"
#include "core/errors.h"
#include "core/gap_threshold.h"
#include "model/cegh_model.h"
#include "model/series_file.h"
#include "stats/calendar.h"
#include "text/encoding.h"

namespace py = pybind11;
using namespace tamboril;

namespace {

// A context for one call: outputs into `dir`, `threads` threads, warnings
// and report lines kept for the caller.
struct TCall {
  TCommandContext ctx;
  std::vector<std::string> reports;
  // The report callback captures this, so a TCall must stay where it was built; a copy would still
  // add its lines to the first object. The warning callback does nothing because it may run while
  // the interpreter's lock is released; GiveWarnings reads the collected warnings later.
  TCall(const std::string& dir, int32_t threads) : ctx(dir) {
    ctx.Threads = threads;
    ctx.OnWarning = [](std::string_view) {};
    ctx.OnReport = [this](std::string_view line) { reports.emplace_back(line); };
  }
  // Hands the warnings to Python's warnings module (the lock held).
  void GiveWarnings() const {
    // Needs the interpreter's lock. Where Python's filters turn a warning into an error, the call
    // throws, and the remaining warnings and the command's result are dropped.
    const py::object warn = py::module_::import("warnings").attr("warn");
    for (const std::string& w : ctx.Warnings()) warn(ToDisplayText(w), py::module_::import("builtins").attr("UserWarning"), 2);
  }
  // Runs command() with the interpreter's lock released (the core computes
  // meanwhile on its own threads), then gives the warnings.
  template <class F>
  auto Run(F&& command) {
    // The result is declared outside the block so that it outlives the released lock. Its type
    // must be default-constructible and must not be a Python object, since it is assigned without
    // the lock. When command() throws, unwinding takes the lock back before the error reaches
    // pybind11, and GiveWarnings is not called.
    decltype(command()) out;
    {
      py::gil_scoped_release free;
      out = command();
    }
    GiveWarnings();
    return out;
  }
  std::vector<std::string> Reports() const {
    std::vector<std::string> out;
    for (const std::string& r : reports) out.push_back(ToDisplayText(r));
    return out;
  }
};

// Seconds since 1970-01-01 of a civil date and time (proleptic Gregorian).
int64_t EpochSeconds(const TFechaSerie& d) {
  // Counts days in 400-year eras of 146097 days, with years that begin in March so that the leap
  // day falls at the end. For 1970-01-01 the year becomes 1969, era 4, yoe 369, doy 306 and doe
  // 135080; 4 * 146097 + 135080 - 719468 = 0.
  int64_t y = d[0];
  const int64_t m = d[1];
  y -= m <= 2;
  // Integer division truncates towards zero, so negative years are shifted first to round down: y
  // = -1 gives era -1 and yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Months count from March = 0, and (153 m + 2) / 5 is the number of days before month m: April
  // gives 155 / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d[2] - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + int64_t(d[3]) * 3600 + int64_t(d[4]) * 60 + d[5];
}

// A matrix as a rows x columns array.
py::array_t<double> MatrixArray(const TMatR& m) {
  // The array is a fresh copy with its own memory, so changes made in Python do not reach the
  // matrix. It creates a Python object and therefore needs the interpreter's lock.
  py::array_t<double> a({m.RowCount(), m.ColCount()});
  auto v = a.mutable_unchecked<2>();
  for (int32_t i = 1; i <= m.RowCount(); ++i)
    for (int32_t j = 1; j <= m.ColCount(); ++j) v(i - 1, j - 1) = m.At(i, j);
  return a;
}

// A series object held for Python.
struct TPySeries {
  TSeriesDeDatos s;

  py::array_t<double> Values() const {
    py::array_t<double> a({static_cast<py::ssize_t>(s.NPoints), static_cast<py::ssize_t>(s.NSeries)});
    auto v = a.mutable_unchecked<2>();
    for (int32_t i = 0; i < s.NSeries; ++i) {
      const TVectR& x = s.Series[static_cast<size_t>(i)];
      // The comparison includes the threshold itself, because SeriesFromArrays stores a gap as
      // exactly that value; with a strict test a gap would come back as a number instead of NaN.
      for (int32_t k = 1; k <= s.NPoints; ++k) v(k - 1, i) = x[k] <= kDefaultGapThreshold ? NAN : x[k];
    }
    return a;
  }
  // The dates of the points as export-csv dates them, in seconds since 1970.
  py::array_t<int64_t> Seconds() const {
    py::array_t<int64_t> a(s.NPoints);
    auto v = a.mutable_unchecked<1>();
    for (int32_t k = 1; k <= s.NPoints; ++k)
      v(k - 1) = EpochSeconds(PointDate(s.StartDate, s.PointsPerCycle, s.HoursBetweenSamples, k));
    return a;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const std::string& n : s.Names) out.push_back(ToDisplayText(n));
    return out;
  }
};

// The file is read with the lock released, and the block ends before GiveWarnings because that
// calls Python. The result is a plain C++ object, so it can be filled without the lock.
TPySeries ReadSeries(const std::string& path, int32_t threads) {
  TCall call("", threads);
  TPySeries r;
  {
    py::gil_scoped_release free;
    r.s = TSeriesDeDatos::LoadFromFile(path, call.ctx);
  }
  call.GiveWarnings();
  return r;
}

// A series object from values (points x series, NaN for a gap).
TPySeries SeriesFromArrays(py::array_t<double, py::array::c_style | py::array::forcecast> values,
                           const std::vector<std::string>& names, const std::array<int32_t, 6>& start,
                           double hours, int32_t pointsPerCycle) {
  // The shape is checked before anything is copied. Testing ndim first gives the caller this
  // message instead of the one unchecked<2>() would raise for another number of dimensions.
  if (values.ndim() != 2) throw py::value_error("values: an array of points x series is needed");
  const auto v = values.unchecked<2>();
  if (static_cast<size_t>(v.shape(1)) != names.size())
    throw py::value_error("names: one name per column of values is needed");
  // NPoints is an int32_t, so a larger row count would be cut by the cast below.
  if (v.shape(0) > INT32_MAX) throw py::value_error("values: too many points");
  TPySeries r;
  TSeriesDeDatos& s = r.s;
  s.FormatVersion = 2;
  s.NSeries = static_cast<int32_t>(v.shape(1));
  s.NPoints = static_cast<int32_t>(v.shape(0));
  s.StartDate = start;
  s.HoursBetweenSamples = hours;
  s.PointsPerCycle = pointsPerCycle;
  // Names are held in code page 1252 inside the core; Names() turns them back into UTF-8 for
  // Python.
  for (const std::string& n : names) s.Names.push_back(Utf8ToCp1252(n));
  s.SeriesTypes.assign(static_cast<size_t>(s.NSeries), TIPO_SERIE::SALIDA);
  for (int32_t i = 0; i < s.NSeries; ++i) {
    TVectR x(s.NPoints);
    for (int32_t k = 1; k <= s.NPoints; ++k) {
      const double y = v(k - 1, i);
      // NaN is replaced by the gap threshold, which Values() maps back to NaN.
      x[k] = std::isnan(y) ? kDefaultGapThreshold : y;
    }
    s.Series.push_back(std::move(x));
  }
  return r;
}

void WriteSeries(TPySeries& self, const std::string& path, int32_t threads) {
  TCall call("", threads);
  // The lock stays released to the end of the function. Since run is declared after free, it is
  // destroyed first, still without the lock, so nothing from here on may touch a Python object.
  py::gil_scoped_release free;
  TCommandRun run(call.ctx);
  self.s.WriteToFile(call.ctx.OutputAsGiven(), path, call.ctx.Pool());
}

std::string ImportCsv(const std::string& csv, const std::string& output, int32_t pointsPerCycle) {
  TCall call("", 0);
  TCsvImportParams p;
  p.CsvFile = csv;
  p.Output = output;
  p.PointsPerCycle = pointsPerCycle;
  return call.Run([&] { return ImportarCsv(p, call.ctx); });
}

// The identification texts from Python's keyword values (texts already
// checked by the Python side against the option table).
TIdentifyTexts IdentifyTexts(const std::string& seriesFile, const py::dict& kw) {
  // An option missing from kw leaves the field at the default of TIdentifyTexts. The dictionary is
  // a Python object, so callers run this before they release the lock.
  TIdentifyTexts p;
  p.SeriesFile = seriesFile;
  auto text = [&](const char* key, std::string& field) {
    if (kw.contains(key)) field = py::cast<std::string>(kw[key]);
  };
  auto flag = [&](const char* key, bool& field) {
    if (kw.contains(key)) field = py::cast<bool>(kw[key]);
  };
  text("order", p.Order);
  text("overlapping", p.Overlapping);
  text("traslapping", p.Traslapping);
  text("minicycle_points", p.PointsPerMiniCycle);
  text("deformer_points", p.DeformerPoints);
  text("hours", p.HoursBetweenSamples);
  flag("filter_below", p.FilterBelow);
  text("threshold", p.Threshold);
  flag("filter_at_gauss", p.FilterAtGauss);
  text("gauss_threshold", p.GaussThreshold);
  flag("variable", p.VariableFilter);
  text("width", p.Width);
  text("decimals", p.Decimals);
  if (kw.contains("b_method")) p.BMethod = py::cast<int32_t>(kw["b_method"]);
  flag("repair_covariance", p.RepairCovariance);
  // The series file is consulted only when the caller gives no hours, so a given text wins. The
  // note belongs to this lookup alone and is not passed on.
  if (!kw.contains("hours")) {
    TNote note;
    p.HoursBetweenSamples = HoursOfSeriesFile(seriesFile, note);
  }
  // Without overlapping the half-width follows the cycle, as on the
  // command line.
  if (!kw.contains("overlapping") || kw["overlapping"].is_none()) {
    TNote note;
    p.Overlapping = OverlappingOfSeriesFile(seriesFile, note);
  }
  return p;
}

py::dict Identify(const std::string& seriesFile, const py::dict& kw, int32_t threads, const std::string& dir) {
  TCall call(dir, threads);
  // Read out of kw here, because the command below runs without the lock and may use only C++
  // values.
  const TIdentifyTexts p = IdentifyTexts(seriesFile, kw);
  TIdentifyResult r = call.Run([&] { return CrearModeloCEGH(p, call.ctx); });
  py::dict out;
  out["unexplained"] = r.Unexplained;
  out["model_file"] = r.ModelFile;
  out["written"] = r.Written;
  out["report"] = call.Reports();
  return out;
}

py::dict SelectOrder(const std::string& seriesFile, const py::dict& kw, const std::string& maxOrder, int32_t threads,
                     const std::string& dir) {
  TCall call(dir, threads);
  TSelectOrderParams p;
  p.Identify = IdentifyTexts(seriesFile, kw);
  p.MaxOrder = maxOrder;
  TSelectOrderResult r = call.Run([&] { return ElegirOrden(p, call.ctx); });
  py::list rows;
  // Each row goes out as a plain tuple, so its reader depends on the position of the fields:
  // order, singular, N, unexplained, log det C, AIC, BIC.
  for (const TOrderRow& row : r.Rows)
    rows.append(py::make_tuple(row.Order, row.Singular, row.N, row.Unexplained, row.LogDetC, row.AIC, row.BIC));
  py::dict out;
  out["rows"] = rows;
  out["best_aic"] = r.BestAIC;
  out["best_bic"] = r.BestBIC;
  out["table"] = ToDisplayText(r.Table);
  out["written"] = r.Written;
  return out;
}

// A model held for Python, read from its file.
struct TPyModel {
  // Shared, so copies of a TPyModel refer to the same loaded model.
  std::shared_ptr<TModeloSintetizadorCEGH> m;
  std::string file;

  py::object A() const { return m->A ? py::object(MatrixArray(*m->A)) : py::none(); }
  py::object B() const { return m->B ? py::object(MatrixArray(*m->B)) : py::none(); }
  // The list index is the season, so a season without a filter keeps its place as None; leaving it
  // out would shift the seasons after it.
  py::list Filters(bool b) const {
    py::list out;
    for (const auto& x : b ? m->Bs : m->As) {
      if (x)
        out.append(MatrixArray(*x));
      else
        out.append(py::none());
    }
    return out;
  }
  // The deforming functions' samples: series x season x points.
  py::array_t<double> Deformers() const {
    // The shape is taken from the first series and its first function, and an empty level gives 0
    // for the sizes below it. Two series with 52 seasons of 100 points give an array of 2 x 52 x
    // 100.
    const size_t ns = m->Deformers.size(), P = ns ? m->Deformers[0].size() : 0;
    const int32_t n = P ? m->Deformers[0][0].Samples().Count() : 0;
    py::array_t<double> a({ns, P, static_cast<size_t>(n)});
    auto v = a.mutable_unchecked<3>();
    for (size_t i = 0; i < ns; ++i)
      for (size_t j = 0; j < P; ++j) {
        const TVectR& x = m->Deformers[i][j].Samples();
        // An array needs one length for its last axis; with a shorter function the loop below
        // would read past its samples.
        if (x.Count() != n) throw py::value_error("deformers: the functions hold different numbers of points");
        for (int32_t k = 1; k <= n; ++k) v(i, j, k - 1) = x[k];
      }
    return a;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const std::string& n : m->SeriesNames) out.push_back(ToDisplayText(n));
    // Brings the list to exactly NSS names: surplus names are cut, and missing ones become empty
    // strings.
    out.resize(static_cast<size_t>(m->NSS));
    return out;
  }
  py::tuple Summary() const {
    const TModelSummary s = ResumenModelo(*m, file);
    return py::make_tuple(ToDisplayText(s.Text), s.Radii, s.CycleRadius, ToDisplayText(s.Warning));
  }
};

TPyModel LoadModel(const std::string& path) {
  TCall call("", 1);
  TPyModel r;
  r.file = path;
  {
    py::gil_scoped_release free;
    // Lives only inside the block, so the run has ended and the lock is held again when the
    // warnings are given.
    TCommandRun run(call.ctx);
    r.m = std::make_shared<TModeloSintetizadorCEGH>(TModeloSintetizadorCEGH::LoadFromFile(path, call.ctx));
  }
  call.GiveWarnings();
  return r;
}

// Turns keyword values into synthesis parameters for the functions that draw or write syntheses.
// Only "model" is required, and its absence raises KeyError; the other fields keep the defaults of
// TSynthesizeParams. It reads a Python dictionary, so it has to run with the lock held.
TSynthesizeParams SynthParams(const py::dict& kw) {
  TSynthesizeParams p;
  p.ModelFile = py::cast<std::string>(kw["model"]);
  if (kw.contains("cycles")) p.Cycles = py::cast<int32_t>(kw["cycles"]);
  if (kw.contains("start_season")) p.StartSeason = py::cast<int32_t>(kw["start_season"]);
  if (kw.contains("warmup")) p.Warmup = py::cast<int32_t>(kw["warmup"]);
  if (kw.contains("seed")) p.Seed = py::cast<int64_t>(kw["seed"]);
  if (kw.contains("history")) p.FromSeries = py::cast<std::string>(kw["history"]);
  if (kw.contains("scenarios")) p.Scenarios = py::cast<int64_t>(kw["scenarios"]);
  if (kw.contains("first")) p.FirstScenario = py::cast<int64_t>(kw["first"]);
  if (kw.contains("single_file")) p.SingleFile = py::cast<bool>(kw["single_file"]);
  if (kw.contains("directory")) p.ScenarioDir = py::cast<std::string>(kw["directory"]);
  if (kw.contains("output")) p.Output = py::cast<std::string>(kw["output"]);
  return p;
}

// One synthesis or a scenario set drawn into memory: (values scenario x
// time x series, names, start date, hours, points per cycle).
py::tuple Synthesize(const py::dict& kw, int32_t threads) {
  TCall call("", threads);
  const TSynthesizeParams p = SynthParams(kw);
  auto d = std::make_unique<TDrawnSeries>();
  {
    py::gil_scoped_release free;
    *d = SintetizarEnMemoria(p, call.ctx);
  }
  call.GiveWarnings();
  const std::array<py::ssize_t, 3> shape = {static_cast<py::ssize_t>(d->Scenarios), d->NPoints,
                                            static_cast<py::ssize_t>(d->Names.size())};
  // The values are moved to the heap and handed to a capsule that the array keeps as its base.
  // This avoids copying a large scenario set, and the vector is deleted once no array refers to
  // it. Without the base, pybind11 would copy the data and the vector would never be freed.
  std::vector<double>* values = new std::vector<double>(std::move(d->Values));
  py::capsule owner(values, [](void* v) { delete static_cast<std::vector<double>*>(v); });
  // The strides follow row-major order, so the series index runs fastest and the scenario slowest:
  // with shape (2, 3, 4), element (1, 2, 3) is at offset 1 * 12 + 2 * 4 + 3 = 23.
  py::array_t<double> a(shape, values->data(), owner);
  std::vector<std::string> names;
  for (const std::string& n : d->Names) names.push_back(ToDisplayText(n));
  TFechaSerie start = d->StartDate;
  // One date per time step, shared by all scenarios, since they start on the same date.
  py::array_t<int64_t> seconds(d->NPoints);
  auto s = seconds.mutable_unchecked<1>();
  for (int32_t k = 1; k <= d->NPoints; ++k)
    s(k - 1) = EpochSeconds(PointDate(start, d->PointsPerCycle, d->HoursBetweenSamples, k));
  return py::make_tuple(a, names, seconds, d->HoursBetweenSamples, d->PointsPerCycle);
}

// The synthesis files the command line writes, into `dir`.
py::tuple SynthesizeFiles(const py::dict& kw, int32_t threads, const std::string& dir) {
  TCall call(dir, threads);
  const TSynthesizeParams p = SynthParams(kw);
  std::string out = call.Run([&] { return Sintetizar(p, call.ctx); });
  // The list of written files is read after Run has returned, when the command has finished adding
  // to it.
  return py::make_tuple(out, call.ctx.Files().Written());
}

std::string ForecastFile(const std::string& model, const std::string& history, int32_t horizon, int32_t scenarios,
                     int64_t seed, int32_t threads, const std::string& dir) {
  TCall call(dir, threads);
  TForecastParams p;
  p.ModelFile = model;
  p.HistoryFile = history;
  p.Horizon = horizon;
  p.Scenarios = scenarios;
  p.Seed = seed;
  return call.Run([&] { return Pronosticar(p, call.ctx); });
}

py::tuple Validate(const py::dict& kw, const std::string& seriesFile, const std::string& threshold, int32_t threads,
                   const std::string& dir) {
  TCall call(dir, threads);
  TValidateParams p;
  p.Synthesis = SynthParams(kw);
  p.SeriesFile = seriesFile;
  p.Threshold = threshold;
  // The summary comes back in the program's own encoding and is converted below, once the lock is
  // held again.
  std::string summary = call.Run([&] { return SintetizarYValidar(p, call.ctx); });
  return py::make_tuple(ToDisplayText(summary), call.ctx.Files().Written());
}

std::string ImportNetcdf(const std::string& file, const std::string& vars, const std::string& points,
                         const std::string& box, const std::string& output, int32_t pointsPerCycle) {
  TCall call("", 0);
  TNetcdfImportParams p;
  p.NetcdfFile = file;
  p.Variables = vars;
  p.Points = points;
  p.Box = box;
  p.Output = output;
  p.PointsPerCycle = pointsPerCycle;
  return call.Run([&] { return ImportarNetcdf(p, call.ctx); });
}

std::string SynthesizeNetcdf(const py::dict& kw, const std::string& file, int32_t threads) {
  TCall call("", threads);
  const TSynthesizeParams p = SynthParams(kw);
  return call.Run([&] { return SintetizarNetcdf(p, file, call.ctx); });
}

// The option's value checked as the command line checks it; the message
// names the option as the command line does.
std::string CheckOption(const std::string& command, const std::string& option, const std::string& text) {
  // Looks the option up by its exact name, first among the shown options and then among the
  // others. It returns the text of the checked value, which may be used in place of the one given;
  // an unknown name raises KeyError.
  const TOptionTable& t = OptionTableOf(command);
  for (const auto* list : {&t.Shown, &t.Other})
    for (const TOptionDeclaration* s : *list)
      if (option == s->Name) return CheckOptionValue(*s, text).Text;
  throw py::key_error(option);
}

// The default text of an option of a command's table.
std::string OptionDefault(const std::string& command, const std::string& option) {
  // Searches the same two lists in the same order as CheckOption, so both functions know the same
  // option names.
  const TOptionTable& t = OptionTableOf(command);
  for (const auto* list : {&t.Shown, &t.Other})
    for (const TOptionDeclaration* s : *list)
      if (option == s->Name) return s->Default.Text;
  throw py::key_error(option);
}

}  // namespace

PYBIND11_MODULE(_tamboril, m) {
  m.doc() = "The compiled core of tamboril; use the package tamboril.";
  // The first matching handler wins, so Exception stands last, and a new error type derived from
  // it needs its handler above. An error that matches none of them leaves this function, and
  // pybind11 passes it to its other translators.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const EInOutError& e) {
      PyErr_SetString(PyExc_OSError, ToDisplayText(e.what()).c_str());
    } catch (const ECancelled& e) {
      // KeyboardInterrupt is not a subclass of Python's Exception, so a general "except Exception"
      // in a script does not swallow a cancelled run.
      PyErr_SetString(PyExc_KeyboardInterrupt, e.what());
    } catch (const Exception& e) {
      PyErr_SetString(PyExc_ValueError, ToDisplayText(e.what()).c_str());
    }
  });

  // There is no constructor for Python; objects come from read_series and series_from_arrays. The
  // properties call their getter on each access, so values builds a new array every time: a script
  // should keep the array it reads, and changing it does not alter the series.
  py::class_<TPySeries>(m, "Series", "A series data file in memory.")
      .def_property_readonly("values", &TPySeries::Values, "Values, points x series, NaN for a gap.")
      .def_property_readonly("seconds", &TPySeries::Seconds, "Point dates in seconds since 1970.")
      .def_property_readonly("names", &TPySeries::Names, "Series names.")
      .def_property_readonly("points_per_cycle", [](const TPySeries& s) { return s.s.PointsPerCycle; }, "Seasons per cycle.")
      .def_property_readonly("hours", [](const TPySeries& s) { return s.s.HoursBetweenSamples; }, "Hours between samples.")
      .def_property_readonly("start_date", [](const TPySeries& s) { return s.s.StartDate; }, "Year, month, day, hour, minute, second.")
      .def_property_readonly("file_name", [](const TPySeries& s) { return s.s.FileName; }, "The file read, if any.")
      .def("write", &WriteSeries, py::arg("path"), py::arg("threads") = 0, "Writes the series data file.");
  // Defined after the class is registered, so that the signature in the help text shows the Python
  // name Series and not the C++ type.
  m.def("read_series", &ReadSeries, py::arg("path"), py::arg("threads") = 0, "Reads a series data file.");
  m.def("series_from_arrays", &SeriesFromArrays, py::arg("values"), py::arg("names"), py::arg("start"),
        py::arg("hours"), py::arg("points_per_cycle"), "A series object from values (points x series).");
  m.def("import_csv", &ImportCsv, py::arg("csv"), py::arg("output"), py::arg("points_per_cycle") = 0,
        "import-csv: writes a series data file from a CSV table; returns its path.");
  m.def("identify", &Identify, py::arg("series_file"), py::arg("options"), py::arg("threads"), py::arg("directory"),
        "identify: writes the model and its tables into directory.");
  m.def("select_order", &SelectOrder, py::arg("series_file"), py::arg("options"), py::arg("max_order"),
        py::arg("threads"), py::arg("directory"), "select-order: the table of orders.");

  // Like Series, it has no constructor and comes from load_model. The matrices and deformers are
  // copied again on each access, so changing them in Python leaves the loaded model as it was.
  py::class_<TPyModel>(m, "Model", "A CEGH model read from its file.")
      .def_property_readonly("A", &TPyModel::A, "The fixed filter's A, or None.")
      .def_property_readonly("B", &TPyModel::B, "The fixed filter's B, or None.")
      .def_property_readonly("As", [](const TPyModel& x) { return x.Filters(false); }, "A of each season's filter.")
      .def_property_readonly("Bs", [](const TPyModel& x) { return x.Filters(true); }, "B of each season's filter.")
      .def_property_readonly("deformers", &TPyModel::Deformers, "Deforming functions, series x season x points.")
      .def_property_readonly("names", &TPyModel::Names, "Series names.")
      .def_property_readonly("order", [](const TPyModel& x) { return x.m->Order; }, "Filter order.")
      .def_property_readonly("hours", [](const TPyModel& x) { return x.m->DurPasoSorteo; }, "Hours of a step.")
      .def_property_readonly("file", [](const TPyModel& x) { return x.file; }, "The model file.")
      .def("summary", &TPyModel::Summary, "(text of show, radii, cycle radius, warning).");
  m.def("load_model", &LoadModel, py::arg("path"), "Reads a model file.");
  m.def("synthesize", &Synthesize, py::arg("options"), py::arg("threads") = 0,
        "Draws a synthesis or a scenario set into memory.");
  m.def("synthesize_files", &SynthesizeFiles, py::arg("options"), py::arg("threads"), py::arg("directory"),
        "synthesize: writes the files of the command line.");
  m.def("forecast", &ForecastFile, py::arg("model"), py::arg("history"), py::arg("horizon"), py::arg("scenarios"),
        py::arg("seed"), py::arg("threads"), py::arg("directory"), "forecast: writes pronostico.xlt.");
  m.def("validate", &Validate, py::arg("options"), py::arg("series_file"), py::arg("threshold"), py::arg("threads"),
        py::arg("directory"), "validate: writes the validation tables; returns the summary.");
  m.def("import_netcdf", &ImportNetcdf, py::arg("file"), py::arg("variables"), py::arg("points"), py::arg("box"),
        py::arg("output"), py::arg("points_per_cycle"), "import-netcdf: writes a series file; returns its path.");
  m.def("synthesize_netcdf", &SynthesizeNetcdf, py::arg("options"), py::arg("file"), py::arg("threads"),
        "synthesize --scenarios --netcdf: writes the set into one netCDF-4 file.");
  m.def("check_option", &CheckOption, py::arg("command"), py::arg("option"), py::arg("text"),
        "Checks an option's value as the command line does.");
  m.def("option_default", &OptionDefault, py::arg("command"), py::arg("option"), "An option's default text.");
}
