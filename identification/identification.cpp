#include "identification/identification.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "identification/b_methods.h"
#include "identification/diagnostics.h"
#include "identification/gaussianisation.h"
#include "identification/output_names.h"
#include "model/cegh_model.h"
#include "numeric/real_matrix.h"
#include "numeric/least_squares.h"
#include "numeric/covariance_repair.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

// Points of each deforming function: the chosen ones where the
// configuration lets them be chosen, else the fixed number.
int32_t DeformerPointsOf(const TIdentificationValues& q) {
  return kConfiguration.DeformerPointsBox ? q.DeformerPoints : kConfiguration.FixedDeformerPoints;
}

const std::string kMsgCholeskyFailed =
    std::string("La factorizaci\xF3n de Cholesky de la covarianza residual fall\xF3: la matriz no es definida "
                "positiva (ver ") + kDebugCholeskyFile + ")";

void CheckCommon(const TSeriesDeDatos& series, const TIdentificationValues& q) {
  if (q.Order < 1 || series.NSeries < 1 || static_cast<int32_t>(series.Series.size()) < series.NSeries ||
      static_cast<int32_t>(series.Names.size()) < series.NSeries)
    throw ERangeError();
}

TGaussRule RuleOf(const TIdentificationValues& q, bool withGaussThreshold) {
  TGaussRule r;
  r.FilterLow = q.FilterLow;
  r.Threshold = q.Threshold;
  r.FilterAtGauss = withGaussThreshold && q.FilterAtGauss;
  r.GaussThreshold = q.GaussThreshold;
  return r;
}

std::vector<std::string> SeriesNamesOf(const TSeriesDeDatos& series) {
  return std::vector<std::string>(series.Names.begin(), series.Names.begin() + series.NSeries);
}

// The lower Cholesky factor of the residual covariance C. With `repair`
// a matrix that is not positive definite first has its small eigenvalues
// raised (a warning on standard error says which); without it, or when
// even the repaired matrix has no factor, the identification ends here.
std::optional<TMatR> FactorCovariance(TCommandContext& ctx, const TOutputPlace& out, const TMatR& C, bool repair,
                                      const std::string& where) {
  std::optional<TMatR> L = CholeskyOrReport(C, out);
  if (L || !repair) return L;
  // Only a covariance that is not positive definite is repaired.
  TMatR R = C;
  std::string warning;
  if (RepairCovariance(R, where, warning)) ctx.Warn(warning);
  return CholeskyOrReport(R, out);
}

TMatR FactorCovarianceOrFail(TCommandContext& ctx, const TOutputPlace& out, const TMatR& C, bool repair) {
  std::optional<TMatR> L = FactorCovariance(ctx, out, C, repair, "");
  if (!L) throw Exception(kMsgCholeskyFailed);
  return std::move(*L);
}

// Residual series of every series under the filter A (rows of A).
std::vector<TVectR> ResidualsOf(const TMatR& A, const TSeriesDeDatos& series, bool filterLow, double threshold,
                                double* meanVariance) {
  std::vector<TVectR> resid;
  resid.reserve(static_cast<size_t>(series.NSeries));
  double sum = 0;
  for (int32_t i = 1; i <= series.NSeries; ++i) {
    int32_t valid = 0;
    double variance = 0;
    resid.push_back(ResidualSeries(A.Row(i), series.Series, i, filterLow, threshold, valid, variance));
    sum += variance / series.NSeries;
  }
  CheckFloatingPoint();
  if (meanVariance) *meanVariance = sum;
  return resid;
}

// B by the chosen method: 0 factorises C (after writing it to "btb.xlt"),
// 1 and 2 work on the residual series.
TMatR NoiseMatrix(TCommandContext& ctx, int32_t bMethod, const TMatR& C, std::vector<TVectR>* resid, const TMatR& A,
                  const TSeriesDeDatos& series, const TIdentificationValues& q) {
  std::vector<TVectR> own;
  auto residuals = [&]() -> std::vector<TVectR>& {
    if (!resid) {
      own = ResidualsOf(A, series, q.FilterLow, q.Threshold, nullptr);
      resid = &own;
    }
    return *resid;
  };
  switch (bMethod) {
    case 0:
      WriteMatrixFile(q.Output, kBtbFile, C);
      return FactorCovarianceOrFail(ctx, q.Output, C, q.RepairCovariance);
    case 1:
      return NoiseGramSchmidtB(ctx, q.Output, residuals(), q.FilterLow, q.Threshold);
    case 2: {
      std::optional<TMatR> B = NoiseCholeskyB(ctx, q.Output, residuals(), q.FilterLow, q.Threshold, q.RepairCovariance);
      if (!B) throw Exception(kMsgCholeskyFailed);
      return std::move(*B);
    }
    default:
      throw ERangeError();
  }
}

// Names, identity reducer and the discretisation 5 x 0.2 of the ns * p
// reduced variables, lag by lag: variable (k - 1) ns + i is series i at
// lag k, named after it (with "_" k when p > 1). The reducer row r picks
// the state component row r is named after, for every order.
void SetLaggedReducedVariables(TModeloSintetizadorCEGH& model, const std::vector<std::string>& names,
                               int32_t ns, int32_t p) {
  for (int32_t k = 1; k <= p; ++k)
    for (int32_t i = 1; i <= ns; ++i) {
      const int32_t v = (k - 1) * ns + i;
      std::string name = names[static_cast<size_t>(i - 1)];
      if (p > 1) {
        name += '_';
        AppendInt(name, k);
      }
      model.ReducedNames.at(static_cast<size_t>(v - 1)) = std::move(name);
      model.nd.at(static_cast<size_t>(v - 1)) = 5;
      model.probs.at(static_cast<size_t>(v - 1)) = TDAofNReal(5, 0.2);
      model.Reducer->Set(v, v, 1);
    }
}

// "mab.xlt": per season the elements of A_s and B_s, row by row.
void WriteMab(const TOutputPlace& out, const std::vector<std::unique_ptr<TMatR>>& As,
              const std::vector<std::unique_ptr<TMatR>>& Bs,
              const std::vector<std::string>& names, int32_t ns, int32_t p) {
  TTextWriter f(out, kMabFile);
  std::string& b = f.Buffer();
  // Columns of older lags (c > ns) carry the series' name and the lag.
  for (int32_t r = 1; r <= ns; ++r)
    for (int32_t c = 1; c <= ns * p; ++c) {
      const int32_t j = (c - 1) % ns + 1, k = (c - 1) / ns + 1;
      b += '\t';
      b += names[static_cast<size_t>(r - 1)];
      b += '-';
      b += names[static_cast<size_t>(j - 1)];
      if (k > 1) {
        b += '_';
        AppendInt(b, k);
      }
    }
  b += "\t|";
  for (int32_t r = 1; r <= ns; ++r)
    for (int32_t c = 1; c <= ns; ++c) {
      b += '\t';
      b += names[static_cast<size_t>(r - 1)];
      b += "-R_";
      b += names[static_cast<size_t>(c - 1)];
    }
  f.EndLine();
  for (size_t s = 0; s < As.size(); ++s) {
    AppendInt(b, static_cast<int64_t>(s));
    if (As[s]) {
      const TMatR& A = *As[s];
      for (int32_t r = 1; r <= A.RowCount(); ++r)
        for (int32_t c = 1; c <= A.ColCount(); ++c) {
          b += '\t';
          AppendReal(b, A.At(r, c));
        }
      b += "\t|";
      if (s < Bs.size() && Bs[s]) {
        const TMatR& B = *Bs[s];
        for (int32_t r = 1; r <= B.RowCount(); ++r)
          for (int32_t c = 1; c <= B.ColCount(); ++c) {
            b += '\t';
            AppendReal(b, B.At(r, c));
          }
      } else {
        b += "\tMCB[";
        AppendInt(b, static_cast<int64_t>(s));
        b += "]=NIL";
      }
    }
    f.EndLine();
  }
  f.Close();
}

// "matricesA.xlt" / "matricesB.xlt": a "paso: " line per season, then the
// matrix in the matrix text layout or `missing`.
void WriteSeasonMatrices(const TOutputPlace& out, const std::string& fileName, const std::vector<std::unique_ptr<TMatR>>& Ms,
                         const char* missing) {
  TTextWriter f(out, fileName);
  for (size_t s = 0; s < Ms.size(); ++s) {
    f.Put("paso: ").Tab().Int(static_cast<int64_t>(s)).EndLine();
    if (Ms[s])
      WriteMatrixTable(f, *Ms[s]);
    else
      f.Line(missing);
  }
  f.Close();
}

}  // namespace

double IdentifyFixedFilter(TCommandContext& ctx, TSeriesDeDatos& series, const TIdentificationValues& q) {
  CheckCommon(series, q);
  const int32_t ns = series.NSeries, p = q.Order;
  const std::vector<std::string> names = SeriesNamesOf(series);
  const int32_t NPD = DeformerPointsOf(q);
  if (q.BMethod < 0 || q.BMethod > 2) throw ERangeError();

  TModeloSintetizadorCEGH model = TModeloSintetizadorCEGH::CreateEmpty(
      ns, names, p, series.PointsPerCycle, NPD, q.HoursBetweenSamples, ns * p);
  GaussianiseForIdentification(ctx, q.Output, series, model, q.Overlapping, q.Traslapping, q.PointsPerMiniCycle, NPD,
                               RuleOf(q, true));
  // Between the passes the run may be stopped (and its outputs dropped).
  ctx.ReportProgress(0.5);

  TMatR C;
  TLeastSquaresDiagnostics diagnostics(ctx, q.Output, names);
  const TMatR Z = CalcMinCuad(ctx.Pool(), series.Series, p, q.FilterLow, q.Threshold, C, &diagnostics);
  model.A = std::make_unique<TMatR>(Z.Transposed());
  const double unexplained = C.Trace() / ns;
  CheckFinite(unexplained);
  model.B = std::make_unique<TMatR>(NoiseMatrix(ctx, q.BMethod, C, nullptr, *model.A, series, q));
  ctx.ReportProgress(0.9);

  SetLaggedReducedVariables(model, names, ns, p);
  model.WriteToFile(q.Output, kSintetizadorCEGHFile, q.Width, q.Decimals, ctx.Pool());
  return unexplained;
}


double IdentifyVariableFilter(TCommandContext& ctx, TSeriesDeDatos& series, const TIdentificationValues& q) {
  CheckCommon(series, q);
  const int32_t ns = series.NSeries, p = q.Order, P = series.PointsPerCycle;
  const std::vector<std::string> names = SeriesNamesOf(series);
  const int32_t NPD = DeformerPointsOf(q);

  TModeloSintetizadorCEGH model = TModeloSintetizadorCEGH::CreateEmpty(
      ns, names, p, P, NPD, q.HoursBetweenSamples, ns * p);
  GaussianiseForIdentification(ctx, q.Output, series, model, q.Overlapping, q.Traslapping, q.PointsPerMiniCycle, NPD,
                               RuleOf(q, false));
  ctx.ReportProgress(0.5);

  TLeastSquaresDiagnostics diagnostics(ctx, q.Output, names);
  TPerStepFilters filters = CalcMinCuadPerStep(ctx.Pool(), series.Series, p, q.FilterLow, q.Threshold, P, q.Overlapping, true,
                                               q.RepairCovariance, &diagnostics);
  std::vector<std::unique_ptr<TMatR>>& As = filters.As;
  std::vector<std::unique_ptr<TMatR>>& Bs = filters.Bs;
  ctx.ReportProgress(0.9);
  WriteMab(q.Output, As, Bs, names, ns, p);
  WriteSeasonMatrices(q.Output, kMatricesAFile, As, "SISTEMA NO INVERTIBLE");
  WriteSeasonMatrices(q.Output, kMatricesBFile, Bs, "Fall\xF3 CHOLESKY");
  if (filters.Failed > 0) {
    for (size_t s = 0; s < As.size(); ++s) {
      if (!As[s])
        throw Exception("Filtro variable: el sistema del paso " + FormatInt(static_cast<int64_t>(s)) +
                        " no es invertible (ver " + kMatricesAFile + ")");
      if (s >= Bs.size() || !Bs[s])
        throw Exception("Filtro variable: la factorizaci\xF3n de Cholesky de la covarianza residual del paso " +
                        FormatInt(static_cast<int64_t>(s)) +
                        " fall\xF3: la matriz no es definida positiva (ver " + kMatricesBFile + ")");
    }
  }
  model.As = std::move(As);
  model.Bs = std::move(Bs);

  SetLaggedReducedVariables(model, names, ns, p);
  model.WriteToFile(q.Output, kSintetizadorCEGHmcFile, q.Width, q.Decimals, ctx.Pool());
  return filters.Unexplained;
}

double IdentifyLikeESHY(TCommandContext& ctx, TSeriesDeDatos& series, const TIdentificationValues& q,
                        const std::string& modelFile) {
  CheckCommon(series, q);
  const int32_t ns = series.NSeries, p = q.Order;
  const std::vector<std::string> names = SeriesNamesOf(series);
  const int32_t NPD = DeformerPointsOf(q);
  if (q.BMethod < 0 || q.BMethod > 2) throw ERangeError();

  TModeloSintetizadorCEGH model = TModeloSintetizadorCEGH::CreateEmpty(
      ns, names, p, series.PointsPerCycle, NPD, q.HoursBetweenSamples, 1);
  GaussianiseForIdentification(ctx, q.Output, series, model, q.Overlapping, q.Traslapping, q.PointsPerMiniCycle, NPD,
                               RuleOf(q, false));
  ctx.ReportProgress(0.5);

  TMatR C;
  TLeastSquaresDiagnostics diagnostics(ctx, q.Output, names);
  const TMatR Z = CalcMinCuad(ctx.Pool(), series.Series, p, q.FilterLow, q.Threshold, C, &diagnostics);
  model.A = std::make_unique<TMatR>(Z.Transposed());
  double meanVariance = 0;
  std::vector<TVectR> resid = ResidualsOf(*model.A, series, q.FilterLow, q.Threshold, &meanVariance);
  model.B = std::make_unique<TMatR>(NoiseMatrix(ctx, q.BMethod, C, &resid, *model.A, series, q));

  // One reduced variable: how strongly each series' next value depends on
  // the derived series' newest value, scaled to norm 1; the columns of
  // older lags (p > 1) stay 0.
  TVectR weights = model.A->ColumnCopy(ns);
  weights.Normalize();
  for (int32_t c = 1; c <= ns; ++c) model.Reducer->Set(1, c, weights[c]);
  std::string name = names[static_cast<size_t>(ns - 1)];
  if (p > 1) {
    name += '_';
    AppendInt(name, p);
  }
  model.ReducedNames.at(0) = std::move(name);
  model.nd.at(0) = 5;
  model.probs.at(0) = TDAofNReal{0.06, 0.09, 0.2, 0.3, 0.35};

  model.WriteToFile(q.Output, modelFile, q.Width, q.Decimals, ctx.Pool());
  return meanVariance;
}

void AppendLikeESHYSeries(TSeriesDeDatos& series, int32_t H) {
  if (H < 1) throw ERangeError();
  const int32_t ns0 = series.NSeries;
  const int32_t N = series.NPoints;
  // The combination reads the first three series of the extended object.
  if (ns0 + 1 < 3 || static_cast<int32_t>(series.Series.size()) < ns0) throw ERangeError();
  for (int32_t s = 0; s < 3 && s < ns0; ++s)
    if (series.Series[static_cast<size_t>(s)].Count() < N) throw ERangeError();

  series.Series.resize(static_cast<size_t>(ns0));
  series.Names.resize(static_cast<size_t>(ns0));
  series.SeriesTypes.resize(static_cast<size_t>(ns0), TIPO_SERIE::SALIDA);
  series.Series.emplace_back(N);
  series.SeriesTypes.push_back(TIPO_SERIE::ENTRADA);
  std::string name = "H_";
  AppendInt(name, H);
  series.Names.push_back(std::move(name));
  series.NSeries = ns0 + 1;

  const double* x1 = series.Series[0].Data() - 1;
  const double* x2 = series.Series[1].Data() - 1;
  const double* x3 = series.Series[2].Data() - 1;  // the new series itself (zero) with two series
  TVectR c(N);
  for (int32_t k = 1; k <= N; ++k)
    c[k] = static_cast<double>(0.62739306L * x1[k] + 0.24865988L * x2[k] + (0.12394705L * x3[k]) * 2);
  double* out = series.Series[static_cast<size_t>(ns0)].Data() - 1;
  for (int32_t k = 1; k <= N; ++k) {
    const int32_t first = k - H + 1 > 1 ? k - H + 1 : 1;
    double sum = 0;
    for (int32_t j = first; j <= k; ++j) sum += c[j];
    out[k] = sum / (k - first + 1);
  }
  CheckFloatingPoint();
}

}  // namespace tamboril
