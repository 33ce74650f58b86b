// Writer of the CEGH synthesiser file.
//
// Layout (Windows-1252 text, CR LF line ends, fields separated by one TAB):
//   VERSION_FORMATO_CEGH:<TAB>2
//   <+FUNCIONES DEFORMANTES>
//   NSS<TAB>n<TAB>"N\xFAmero de Series de Salida"
//   NPP<TAB>n<TAB>"N\xFAmero de Puntos por Per\xEDodo"
//   NPFD<TAB>n<TAB>"N\xFAmero de Puntos por Funci\xF3n Deformante"
//   DurPasoSorteo<TAB>hours
//   per series i:  "serie"i<TAB>name
//                  " "<TAB>(<TAB>level%) x NPFD      (levels 0 .. 100, general format)
//                  "paso: "<TAB>j(<TAB>value w.d) x NPFD, one line per step
//                  (empty line)
//   "NFILTROS: <TAB> 1" (fixed filter) or "NFILTROS: <TAB>n" (per step)
//   filter sections:
//     <+FILTRO LINEAL> / NFRBG<TAB>n / NSS<TAB>n / NCOLSA<TAB>n / (empty) / Filtro A
//     <TAB><TAB>(<TAB>Si-k)...<TAB>|(<TAB>uj)...<TAB>|
//     " serie: "<TAB>i<TAB>|(<TAB>A(i,c))...<TAB>|(<TAB>B(i,c))...<TAB>|   (default reals)
//     (empty)
//   nVE<TAB>n
//   per reduced variable v: "nd"v<TAB>nd<TAB>name(<TAB>reducer 12.4)...<TAB>EstadoInicial<TAB>0
//                           probs(<TAB>prob 12.4)...
//
// The file is written to a temporary name in the same directory and renamed
// over the target only when complete, so a failure never leaves a
// half-written model where the simulator looks for it.
#include <algorithm>
#include <string>
#include <vector>

#include "model/cegh_model.h"
#include "core/errors.h"
#include "numeric/thread_pool.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

const char* const kCannotWrite = "Imposible escribir el modelo CEGH: ";

[[noreturn]] void FailWrite(const std::string& why) { throw Exception(kCannotWrite + why); }

// Checks that the model has everything the file needs before anything is
// written, so a bad model fails with a clear message instead of a torn file.
void CheckWritable(const TModeloSintetizadorCEGH& m, size_t& npp, int32_t& npfd) {
  if (m.NSS < 1 || m.Deformers.size() < static_cast<size_t>(m.NSS) || m.Deformers[0].empty())
    FailWrite("no tiene funciones deformantes.");
  if (m.SeriesNames.size() < static_cast<size_t>(m.NSS)) FailWrite("faltan nombres de series.");
  npp = m.Deformers[0].size();
  npfd = m.Deformers[0][0].Count();
  if (npfd < 2)
    FailWrite("cada funci\xF3n deformante necesita al menos 2 puntos (NPFD = " + FormatInt(npfd) + ").");
  for (int32_t i = 0; i < m.NSS; ++i) {
    const auto& row = m.Deformers[static_cast<size_t>(i)];
    if (row.size() < npp) FailWrite("la serie " + FormatInt(i + 1) + " tiene menos pasos que la serie 1.");
    for (size_t j = 0; j < npp; ++j)
      if (row[j].Count() < npfd)
        FailWrite("la funci\xF3n deformante de la serie " + FormatInt(i + 1) + ", paso " +
                  FormatInt(static_cast<int64_t>(j) + 1) + " tiene menos de " + FormatInt(npfd) + " puntos.");
  }
  auto checkPair = [&](const TMatR* a, const TMatR* b, const std::string& which) {
    if (!a || !b) FailWrite("falta el filtro lineal " + which + ".");
    if (a->RowCount() != m.NSS || b->RowCount() != m.NSS)
      FailWrite("el filtro lineal " + which + " no tiene NSS filas.");
  };
  if (m.A || m.B) {
    checkPair(m.A.get(), m.B.get(), "fijo");
  } else {
    if (m.As.empty()) FailWrite("no tiene filtro lineal.");
    if (m.As.size() != m.Bs.size()) FailWrite("las listas de matrices A y B de los pasos tienen distinto largo.");
    for (size_t k = 0; k < m.As.size(); ++k)
      checkPair(m.As[k].get(), m.Bs[k].get(), "del paso " + FormatInt(static_cast<int64_t>(k) + 1));
  }
  if (m.nVE < 0 || m.nd.size() < static_cast<size_t>(m.nVE) || m.probs.size() < static_cast<size_t>(m.nVE) ||
      m.ReducedNames.size() < static_cast<size_t>(m.nVE) || (m.nVE > 0 && !m.Reducer) ||
      (m.Reducer && m.Reducer->RowCount() < m.nVE))
    FailWrite("el reductor de estado no tiene nVE variables.");
  for (int32_t v = 0; v < m.nVE; ++v)
    if (m.nd[static_cast<size_t>(v)] < 0 ||
        m.probs[static_cast<size_t>(v)].size() < static_cast<size_t>(m.nd[static_cast<size_t>(v)]))
      FailWrite("la variable de estado " + FormatInt(v + 1) + " tiene menos probabilidades que puntos.");
}

}  // namespace

void TModeloSintetizadorCEGH::WriteFilterSection(TTextWriter& w, const TMatR& a, const TMatR& b) {
  const int32_t nss = a.RowCount();
  const int32_t ncolsa = a.ColCount();
  const int32_t nfrbg = b.ColCount();
  const int32_t p = nss > 0 ? ncolsa / nss : 0;
  w.Line("<+FILTRO LINEAL>");
  w.Put("NFRBG\t").Int(nfrbg).EndLine();
  w.Put("NSS\t").Int(nss).EndLine();
  w.Put("NCOLSA\t").Int(ncolsa).EndLine();
  w.EndLine();
  w.Line("Filtro A");
  w.Put("\t\t");
  for (int32_t k = 1; k <= p; ++k)
    for (int32_t i = 1; i <= nss; ++i) w.Put("\tS").Int(i).Put('-').Int(k);
  w.Put("\t|");
  for (int32_t j = 1; j <= nfrbg; ++j) w.Put("\tu").Int(j);
  w.Put("\t|").EndLine();
  for (int32_t i = 1; i <= nss; ++i) {
    w.Put(" serie: \t").Int(i).Put("\t|");
    for (int32_t c = 1; c <= ncolsa; ++c) w.Tab().Real(a.At(i, c));
    w.Put("\t|");
    for (int32_t c = 1; c <= nfrbg; ++c) w.Tab().Real(b.At(i, c));
    w.Put("\t|").EndLine();
  }
  w.EndLine();
}

void TModeloSintetizadorCEGH::WriteToFile(const std::string& fileName, int32_t width, int32_t decimals) const {
  WriteToFile(TOutputPlace(), fileName, width, decimals);
}

void TModeloSintetizadorCEGH::WriteToFile(const TOutputPlace& place, const std::string& fileName, int32_t width,
                                          int32_t decimals) const {
  size_t npp = 0;
  int32_t npfd = 0;
  CheckWritable(*this, npp, npfd);
  TStandardFormatsScope formats;
  TTextWriter w(place, fileName);
  w.Line("VERSION_FORMATO_CEGH:\t2");
  w.Line("<+FUNCIONES DEFORMANTES>");
  w.Put("NSS\t").Int(NSS).Put("\tN\xFAmero de Series de Salida").EndLine();
  w.Put("NPP\t").Int(static_cast<int64_t>(npp)).Put("\tN\xFAmero de Puntos por Per\xEDodo").EndLine();
  w.Put("NPFD\t").Int(npfd).Put("\tN\xFAmero de Puntos por Funci\xF3n Deformante").EndLine();
  w.Put("DurPasoSorteo\t").Int(DurPasoSorteo).EndLine();

  // The probability levels are the same for every series block.
  std::string levels = " \t";
  for (int32_t k = 1; k <= npfd; ++k) {
    levels += '\t';
    levels += FormatGeneral(100.0 * (k - 1) / (npfd - 1), 6);
    levels += '%';
  }
  constexpr size_t kStepsPerTask = 8;
  std::vector<std::string> steps((npp + kStepsPerTask - 1) / kStepsPerTask);
  for (int32_t i = 1; i <= NSS; ++i) {
    w.Put("serie").Int(i).Tab().Put(SeriesNames[static_cast<size_t>(i - 1)]).EndLine();
    w.Line(levels);
    // The steps' lines are formatted on the thread pool, a few to a
    // buffer, and the buffers written in order.
    const auto& row = Deformers[static_cast<size_t>(i - 1)];
    const size_t tasks = (npp + kStepsPerTask - 1) / kStepsPerTask;
    ParallelFor(static_cast<int64_t>(tasks), [&](int64_t t) {
      std::string& out = steps[static_cast<size_t>(t)];
      out.clear();
      const size_t j0 = static_cast<size_t>(t) * kStepsPerTask;
      for (size_t j = j0; j < std::min(npp, j0 + kStepsPerTask); ++j) {
        const double* x = row[j].Samples().Data();
        out += "paso: \t";
        AppendInt(out, static_cast<int64_t>(j) + 1);
        for (int32_t k = 0; k < npfd; ++k) {
          out += '\t';
          AppendFixed(out, x[k], width, decimals);
        }
        out += "\r\n";
      }
    });
    for (size_t t = 0; t < tasks; ++t) w.Write(steps[t]);
    w.EndLine();
  }

  if (A) {
    w.Line("NFILTROS: \t 1");
    WriteFilterSection(w, *A, *B);
  } else {
    w.Put("NFILTROS: \t").Int(static_cast<int64_t>(As.size())).EndLine();
    for (size_t k = 0; k < As.size(); ++k) WriteFilterSection(w, *As[k], *Bs[k]);
  }

  w.Put("nVE\t").Int(nVE).EndLine();
  const int32_t ncols = NSS * Order;
  for (int32_t v = 1; v <= nVE; ++v) {
    const size_t vi = static_cast<size_t>(v - 1);
    w.Put("nd").Int(v).Tab().Int(nd[vi]).Tab().Put(ReducedNames[vi]);
    for (int32_t c = 1; c <= ncols; ++c) w.Tab().Fixed(Reducer->Get(v, c), 12, 4);
    w.Put("\tEstadoInicial\t0").EndLine();
    w.Put("probs");
    for (int32_t d = 0; d < nd[vi]; ++d) w.Tab().Fixed(probs[vi][static_cast<size_t>(d)], 12, 4);
    w.EndLine();
  }
  w.Close();
}

}  // namespace tamboril
