// "Leer_CEGH_y_Weibullizar": a stored CEGH model re-described in Weibull
// terms, written to "weibullizator.xlt" (fields separated by one TAB):
//   CEGH:<TAB><the model file name as given>
//   then per series: an empty line, "serie: <name>", "j<TAB>k<TAB>lambda",
//   and per step j of the cycle: j, k, lambda (default real format), the
//   Weibull fit of the points of that series' deforming function at j.
// A failure (the model cannot be read, a point <= 0, a singular fit) ends
// the command, naming the series and step that could not be fitted; the file
// is written under a temporary name and replaces an earlier one only when
// complete, so a failure leaves the earlier file as it was.
#include <memory>
#include <string>

#include "commands/commands.h"
#include "commands/command_support.h"
#include "model/cegh_model.h"
#include "core/errors.h"
#include "stats/distributions.h"
#include "text/number_format.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

TWrittenFiles Weibullizar(const std::string& modelFile, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  TFloatingPointScope fp;
  // The output goes to outputDir; the model name stays relative to the
  // caller's directory (and appears in messages as given).
  const TOutputPlace place = ctx.OutputAsGiven();
  // Failures name the file with its directory, as it was given.
  TTextWriter w(place, "weibullizator.xlt", place.PathOf("weibullizator.xlt"));
  w.Put("CEGH:").Tab().Put(modelFile).EndLine();
  const TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadFromFile(modelFile, ctx);
  for (int32_t s = 1; s <= m.NSS; ++s) {
    CheckIndex(s, static_cast<int64_t>(m.Deformers.size()));
    const auto& deformers = m.Deformers[static_cast<size_t>(s - 1)];
    w.EndLine();
    const size_t name = static_cast<size_t>(s - 1);
    w.Put("serie: ").Put(name < m.SeriesNames.size() ? m.SeriesNames[name] : std::string()).EndLine();
    w.Put("j").Tab().Put("k").Tab().Put("lambda").EndLine();
    for (int32_t j = 1; j <= m.NPP; ++j) {
      CheckIndex(j, static_cast<int64_t>(deformers.size()));
      const TVectR& samples = deformers[static_cast<size_t>(j - 1)].Samples();
      std::string where = "la serie ";
      AppendInt(where, s);
      where += " (" + (name < m.SeriesNames.size() ? m.SeriesNames[name] : std::string()) + "), paso ";
      AppendInt(where, j);
      // The fit takes logarithms of the points: one at or below zero cannot
      // be fitted (the points are ascending, so the first is the least).
      if (samples.Count() > 0 && !(samples[1] > 0)) {
        std::string least;
        {
          TStandardFormatsScope standard;
          least = FormatGeneral(samples[1], 15);
        }
        throw Exception("Weibullizar: " + where + ", tiene valores <= 0 (el menor es " + least +
                        "); la distribuci\xF3n de Weibull no se ajusta a ellos.");
      }
      std::unique_ptr<Tf_ddp_Weibull> fit;
      try {
        fit = Tf_ddp_Weibull::Create_vmuestras(samples, 0, nullptr);
        CheckFloatingPoint();
      } catch (const Exception& e) {
        throw Exception(std::string(e.what()) + " (Weibullizar: " + where + ")");
      }
      w.Int(j).Tab().Real(fit->k()).Tab().Real(fit->lambda()).EndLine();
    }
  }
  w.Close();
  fp.Check();
  return entry.Written();
}

}  // namespace tamboril
