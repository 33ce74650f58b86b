/*
 * Writes matrices, failed factorisations and the record of the estimation steps as text tables.
 * Every matrix goes through one shared layout. BeginSteps opens the covariance table, each step
 * adds its line as moments or as degenerate, and EndSteps closes it; the step methods use that
 * open writer, so they must be called in between.
 */
#include "identification/diagnostics.h"

#include <cstdio>
#include <utility>

#include "identification/output_names.h"
#include "text/encoding.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace tamboril {

void WriteMatrixTable(TTextWriter& w, const TMatR& m) {
  const int32_t rows = m.RowCount(), cols = m.ColCount();
  w.Put("NFilas: ").Tab().Int(rows).Tab().Put("NColumnas: ").Tab().Int(cols).EndLine();
  w.Put(' ');
  for (int32_t j = 1; j <= cols; ++j) w.Tab().Int(j);
  w.EndLine();
  for (int32_t i = 1; i <= rows; ++i) {
    w.Int(i);
    for (int32_t j = 1; j <= cols; ++j) w.Tab().Real(m.At(i, j));
    w.EndLine();
  }
}

void WriteMatrixFile(const TOutputPlace& out, const std::string& name, const TMatR& m) {
  TTextWriter w(out, name);
  WriteMatrixTable(w, m);
  w.Close();
}

void WriteCholeskyFailure(const TOutputPlace& out, const TMatR& original, const TMatR& partial) {
  TTextWriter w(out, kDebugCholeskyFile);
  w.Line("Matriz Original");
  WriteMatrixTable(w, original);
  w.EndLine();
  w.Line("Matrz B en proceso ... ERROR");
  WriteMatrixTable(w, partial);
  w.Close();
}

std::optional<TMatR> CholeskyOrReport(const TMatR& m, const TOutputPlace& out) {
  TCholesky L(m);
  if (!L.Success()) {
    // The partial factor has to be written here, because L ends with this call.
    WriteCholeskyFailure(out, m, L.Factor());
    return std::nullopt;
  }
  return L.TakeFactor();
}

TLeastSquaresDiagnostics::TLeastSquaresDiagnostics(TCommandContext& ctx, const TOutputPlace& out,
                                                   std::vector<std::string> names)
    : ctx_(ctx), out_(out), names_(std::move(names)) {}

// Defined here because the header only declares TTextWriter, and destroying the unique_ptr needs
// the complete type.
TLeastSquaresDiagnostics::~TLeastSquaresDiagnostics() = default;

void TLeastSquaresDiagnostics::AllSamples(const TMatR& MXX) { WriteMatrixFile(out_, kMatrizXXtFile, MXX); }

void TLeastSquaresDiagnostics::BeginSteps() {
  cov_ = std::make_unique<TTextWriter>(out_, kCovarianzasXX0File);
  TTextWriter& cov = *cov_;
  cov.Put('-');
  // Names A, B, C give A-A, A-B, A-C, B-B, B-C, C-C. StepMoments writes its values in this same
  // order, so the two loops must change together.
  for (size_t i = 0; i < names_.size(); ++i)
    for (size_t j = i; j < names_.size(); ++j) cov.Tab().Put(names_[i]).Put('-').Put(names_[j]);
  cov.EndLine();
}

void TLeastSquaresDiagnostics::FactorFailed(const TMatR& C, const TMatR& partial) {
  WriteCholeskyFailure(out_, C, partial);
}

void TLeastSquaresDiagnostics::StepDegenerate(int32_t s, const std::string& why) {
  cov_->Int(s).EndLine();
  for (const char* prefix : {kMxxtPrefix, kMxxstPrefix, kMyytPrefix})
    std::remove(out_.PathOf(StepFileName(prefix, s)).c_str());
  std::string note = "CalcMinCuadPerStep: paso ";
  AppendInt(note, s);
  note += ": ";
  note += why;
  ctx_.Warn(note);
}

void TLeastSquaresDiagnostics::Repaired(const std::string& warning) { ctx_.Warn(warning); }

void TLeastSquaresDiagnostics::StepMoments(int32_t s, const TMatR& MXX, const TMatR& MXY, const TMatR& MYY) {
  TTextWriter& cov = *cov_;
  // The values line up with the header only when M_XX has one row per name.
  const int32_t nX = MXX.RowCount();
  cov.Int(s);
  for (int32_t i = 1; i <= nX; ++i)
    for (int32_t j = i; j <= nX; ++j) cov.Tab().Real(MXX.At(i, j));
  cov.EndLine();
  WriteMatrixFile(out_, StepFileName(kMxxtPrefix, s), MXX);
  WriteMatrixFile(out_, StepFileName(kMxxstPrefix, s), MXY);
  WriteMatrixFile(out_, StepFileName(kMyytPrefix, s), MYY);
}

void TLeastSquaresDiagnostics::EndSteps() {
  cov_->Close();
  // Leaves no writer behind, so another step needs a new BeginSteps first.
  cov_.reset();
}

}  // namespace tamboril
