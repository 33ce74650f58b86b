// "Leer_CEGH_y_Weibullizar": a stored CEGH model re-described in Weibull
// terms, written to "weibullizator.xlt" (fields separated by one TAB):
//   CEGH:<TAB><the model file name as given>
//   then per series: an empty line, "serie: <name>", "j<TAB>k<TAB>lambda",
//   and per step j of the cycle: j, k, lambda (default real format), the
//   Weibull fit of the points of that series' deforming function at j.
// A failure (the model cannot be read, a point <= 0, a singular fit) ends
// the command; the file then holds what was written before it.
#include "commands/ucommands.h"
#include "commands/ucommon.h"
#include "model/tmodelocegh.h"
#include "numeric/xmatdefs.h"
#include "stats/fddp.h"
#include "text/utextfile.h"

namespace tamboril {

void Weibullizar(const std::string& modelFile, const std::string& outputDir) {
  TCommandEntry entry;
  TFloatingPointScope fp;
  // The output goes to outputDir; the model name stays relative to the
  // caller's directory (and appears in messages as given).
  const std::string outName = outputDir.empty() ? "weibullizator.xlt" : outputDir + "/weibullizator.xlt";
  TTextWriter w(outName);
  w.Put("CEGH:").Tab().Put(modelFile).EndLine();
  const TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadFromFile(modelFile);
  for (int32_t s = 1; s <= m.NSS; ++s) {
    CheckIndex(s, static_cast<int64_t>(m.Deformers.size()));
    const auto& deformers = m.Deformers[static_cast<size_t>(s - 1)];
    w.EndLine();
    const size_t name = static_cast<size_t>(s - 1);
    w.Put("serie: ").Put(name < m.SeriesNames.size() ? m.SeriesNames[name] : std::string()).EndLine();
    w.Put("j").Tab().Put("k").Tab().Put("lambda").EndLine();
    for (int32_t j = 1; j <= m.NPP; ++j) {
      CheckIndex(j, static_cast<int64_t>(deformers.size()));
      const auto fit = Tf_ddp_Weibull::Create_vmuetras(deformers[static_cast<size_t>(j - 1)].Samples(), 0, nullptr);
      w.Int(j).Tab().Real(fit->k()).Tab().Real(fit->lambda()).EndLine();
    }
  }
  w.Close();
  fp.Check();
}

}  // namespace tamboril
