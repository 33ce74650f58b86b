// "Elegir orden": the filter order chosen by information criteria.
//
// The series are gaussianised once (the deforming functions do not depend
// on the order); then for p = 1 .. MaxOrder the fixed filter is estimated
// and, with n the valid samples of that order, C its residual correlation
// and k = ns^2 p its coefficients:
//   AIC = n ln det C + 2 k,   BIC = n ln det C + k ln n.
//
// "seleccion_orden.xlt" (TAB-separated, CR LF): a header line
//   orden  n  varianza_no_explicada  ln_det_C  AIC  BIC  minimo
// then one line per order; an order whose system is singular (or whose C is
// not positive definite) holds its number and "SINGULAR"; the column
// "minimo" names the criteria that the order minimises.
#include <cmath>
#include <cstdio>

#include "commands/commands.h"
#include "commands/command_support.h"
#include "commands/identify_common.h"
#include "identification/diagnostics.h"
#include "identification/gaussianisation.h"
#include "identification/output_names.h"
#include "model/cegh_model.h"
#include "model/series_file.h"
#include "numeric/least_squares.h"
#include "core/thread_pool.h"
#include "text/tokens.h"
#include "text/number_format.h"
#include "text/report.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

// ln det of a symmetric matrix through the elimination's mantissa and
// exponent; false when the determinant is not positive.
bool LogDet(const TMatR& C, double& logDet) {
  TMatR a = C;
  TMatR b(C.RowCount(), 1);
  const TGaussJordan solved(a, b);
  if (!solved.Invertible() || !(solved.Mantissa() > 0)) return false;
  logDet = std::log(solved.Mantissa()) + solved.Exponent() * std::log(10.0);
  return true;
}

std::string Mark(const TSelectOrderResult& r, int32_t order) {
  std::string m;
  if (r.BestAIC == order) m += "AIC";
  if (r.BestBIC == order) m += m.empty() ? "BIC" : " BIC";
  return m;
}

}  // namespace

TSelectOrderResult ElegirOrden(const TSelectOrderParams& p, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  CheckSeriesFile(p.Identify.SeriesFile);
  std::unique_ptr<TSeriesDeDatos> holder;
  TSeriesDeDatos& series = LoadSeriesInto(ctx, AbsolutePath(p.Identify.SeriesFile), holder);
  ApplyAnalogYears(p.Identify, series);
  TIdentifyTexts id = p.Identify;
  id.Order = "1";  // the order is what is being chosen
  const TIdentificationValues q = ReadParams(id, true, true);
  const int32_t maxOrder = StrToInt(p.MaxOrder);
  if (maxOrder < 1) throw ERangeError();
  CheckAgainstData(ctx, series, q, maxOrder);
  const int32_t ns = series.NSeries;
  CheckMemoryEstimate("Orden m\xE1ximo", "--max-order", maxOrder, LaggedSumsBytes(ns, maxOrder, ctx.Pool().Threads()));

  TSelectOrderResult result;
  const TOutputPlace place = ctx.Output();
  // The tables are synced and renamed in the background while the orders
  // are estimated; nothing here reads them back.
  TDeferredCommits commits;
  {
    // Standard output carries the table only: the gaussianisation's report
    // lines go to standard error.
    struct TQuiet {
      TCommandContext& c;
      bool was;
      explicit TQuiet(TCommandContext& ctx) : c(ctx), was(ctx.ReportsToStderr) { c.ReportsToStderr = true; }
      ~TQuiet() { c.ReportsToStderr = was; }
    } quiet(ctx);
    TModeloSintetizadorCEGH model = TModeloSintetizadorCEGH::CreateEmpty(
        ns, series.Names, 1, series.PointsPerCycle, q.DeformerPoints, q.HoursBetweenSamples, ns);
    TGaussRule rule;
    rule.FilterLow = q.FilterLow;
    rule.Threshold = q.Threshold;
    rule.FilterAtGauss = q.FilterAtGauss;
    rule.GaussThreshold = q.GaussThreshold;
    GaussianiseForIdentification(ctx, place, series, model, q.Overlapping, q.Traslapping, q.PointsPerMiniCycle,
                                 q.DeformerPoints, rule);
  }

  // The lagged sums of every order come from one pass over the samples,
  // the highest order first.
  result.Rows.resize(static_cast<size_t>(maxOrder));
  bool wroteXX = false;
  auto estimate = [&](const TLaggedSums* sums, int32_t order) {
    TOrderRow& row = result.Rows[static_cast<size_t>(order - 1)];
    row.Order = order;
    try {
      if (!sums) throw Exception("");
      TMatR mxx, mxy, myy;
      row.N = MomentsOfOrder(*sums, order, true, mxx, mxy, myy);
      if (!wroteXX) {
        // The highest order's matrix, as its estimation writes it.
        WriteMatrixFile(place, kMatrizXXtFile, mxx);
        wroteXX = true;
      }
      TMatR C;
      SolveFilter(mxx, mxy, myy, C);
      row.Unexplained = C.Trace() / ns;
      CheckFloatingPoint();
      if (!LogDet(C, row.LogDetC)) {
        row.Singular = true;
      } else {
        const double k = static_cast<double>(ns) * ns * order;
        const double n = static_cast<double>(row.N);
        row.AIC = n * row.LogDetC + 2 * k;
        row.BIC = n * row.LogDetC + k * std::log(n);
        CheckFloatingPoint();
      }
    } catch (const EMathError&) {
      throw;
    } catch (const EInOutError&) {
      throw;  // Matriz_XXt.xlt could not be written: not a property of the order
    } catch (const Exception&) {
      // A singular system (or an order that leaves no valid sample).
      row.Singular = true;
    }
  };
  bool visited = false;
  try {
    AccumulateLaggedSums(ctx.Pool(), series.Series, maxOrder, q.FilterLow, q.Threshold, [&](const TLaggedSums& sums) {
      visited = true;
      estimate(&sums, sums.p);
    });
  } catch (const EMathError&) {
    throw;
  } catch (const Exception&) {
    if (visited) throw;
  }
  if (!visited)
    for (int32_t order = 1; order <= maxOrder; ++order) estimate(nullptr, order);
  double bestA = HUGE_VAL, bestB = HUGE_VAL;
  for (const TOrderRow& r : result.Rows) {
    if (r.Singular) continue;
    if (r.AIC < bestA) bestA = r.AIC, result.BestAIC = r.Order;
    if (r.BIC < bestB) bestB = r.BIC, result.BestBIC = r.Order;
  }

  TStandardFormatsScope formats;
  TTextWriter w(place, "seleccion_orden.xlt");
  w.Line("orden\tn\tvarianza_no_explicada\tln_det_C\tAIC\tBIC\tminimo");
  std::string& t = result.Table;
  t = "orden         n   var.no.expl.      ln det C           AIC           BIC  m\xEDnimo\n";
  for (const TOrderRow& r : result.Rows) {
    w.Int(r.Order);
    AppendInt(t, r.Order, 5);
    if (r.Singular) {
      w.Tab().Put("SINGULAR").EndLine();
      t += "   SINGULAR (se omite)\n";
      continue;
    }
    const std::string mark = Mark(result, r.Order);
    w.Tab().Int(r.N).Tab().Real(r.Unexplained).Tab().Real(r.LogDetC).Tab().Real(r.AIC).Tab().Real(r.BIC).Tab().Put(mark);
    w.EndLine();
    AppendInt(t, r.N, 10);
    AppendFixed(t, r.Unexplained, 15, 6);
    AppendFixed(t, r.LogDetC, 14, 4);
    AppendFixed(t, r.AIC, 14, 2);
    AppendFixed(t, r.BIC, 14, 2);
    t += "  " + mark + "\n";
  }
  w.Close();
  commits.Finish();
  result.Written = entry.Written();
  return result;
}

}  // namespace tamboril
