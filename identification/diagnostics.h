// diagnostics: the tables an identification leaves beside the model for a
// look at its estimation, written in its output place.
//
// The matrix text layout (WriteMatrixTable): a line "NFilas: " TAB rows TAB
// "NColumnas: " TAB cols, a line " " then TAB j for every column j, then
// per row i a line i, TAB the reals of the row.
//
// TLeastSquaresDiagnostics keeps the estimators' record:
//   * "Matriz_XXt.xlt" (CalcMinCuad): M_XX in the matrix text layout;
//   * "covarianzas_XX0.xlt" (CalcMinCuadPerStep): a header line "-" followed
//     by TAB "name_i-name_j" for every pair i <= j of the names, then per
//     step s a line s, TAB, the upper triangle of M_XX row by row (only s
//     for a step without correlations);
//   * "mxxt_<s>.xlt", "mxxst_<s>.xlt", "myyt_<s>.xlt" (CalcMinCuadPerStep):
//     M_XX, M_XY and M_YY of step s in the matrix text layout; for a step
//     without correlations those of an earlier run are removed, so that no
//     stale matrix is taken for it, and a note goes to standard error;
//   * "debug_cholesy.xlt": a failed factorisation (WriteCholeskyFailure).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "numeric/least_squares.h"
#include "text/command_context.h"
#include "numeric/real_matrix.h"
#include "text/output_place.h"

namespace tamboril {

class TTextWriter;

/// Writes m in the matrix text layout.
void WriteMatrixTable(TTextWriter& w, const TMatR& m);
/// Creates or replaces the file `name` of `out` with m in the matrix text
/// layout (messages name it as given).
void WriteMatrixFile(const TOutputPlace& out, const std::string& name, const TMatR& m);

/// "debug_cholesy.xlt" in `out`: a line "Matriz Original", the matrix whose
/// factorisation failed, an empty line, a line "Matrz B en proceso ...
/// ERROR" and the factor as far as it got.
void WriteCholeskyFailure(const TOutputPlace& out, const TMatR& original, const TMatR& partial);
/// The lower Cholesky factor of m; none when m is not positive definite,
/// with "debug_cholesy.xlt" written in `out`.
std::optional<TMatR> CholeskyOrReport(const TMatR& m, const TOutputPlace& out);

/// The estimators' tables in `out`; `names` are the series' names of the
/// header of "covarianzas_XX0.xlt". Its file is written whole at the end of
/// the steps; a failure before leaves an earlier file as it was.
class TLeastSquaresDiagnostics : public TLeastSquaresObserver {
 public:
  /// Writes into `out`; its notes and warnings go to the context.
  TLeastSquaresDiagnostics(TCommandContext& ctx, const TOutputPlace& out, std::vector<std::string> names);
  ~TLeastSquaresDiagnostics() override;

  void AllSamples(const TMatR& MXX) override;
  void BeginSteps() override;
  void FactorFailed(const TMatR& C, const TMatR& partial) override;
  void StepDegenerate(int32_t s, const std::string& why) override;
  void StepMoments(int32_t s, const TMatR& MXX, const TMatR& MXY, const TMatR& MYY) override;
  void Repaired(const std::string& warning) override;
  void EndSteps() override;

 private:
  TCommandContext& ctx_;
  TOutputPlace out_;
  std::vector<std::string> names_;
  std::unique_ptr<TTextWriter> cov_;  // "covarianzas_XX0.xlt" while the steps are passed on
};

}  // namespace tamboril
