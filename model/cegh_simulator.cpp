// TSimuladorCEGH: the shapes and the initial states; the steps are inline
// in the header, where the noise of each caller is inlined into them.
#include "model/cegh_simulator.h"

namespace tamboril {

TSimuladorCEGH::TSimuladorCEGH(const TModeloSintetizadorCEGH& model)
    : model_(model),
      ns_(model.NSS),
      P_(static_cast<int32_t>(model.Deformers.empty() ? 0 : model.Deformers[0].size())),
      order_(model.FilterOrder()),
      perStep_(!model.A),
      X_(model.NewStateVector()),
      Y_(model.NewOutputVector()),
      R_(model.NewNoiseVector()) {}

void TSimuladorCEGH::SetZeroState() {
  const int32_t n = X_.Count();
  for (int32_t m = 1; m <= n; ++m) X_[m] = 0;
}

void TSimuladorCEGH::SetStateFromSeries(const TSeriesDeDatos& file, int32_t k, int32_t offset) {
  SetZeroState();
  model_.InitStateFromSeries(X_, file, k, offset);
}

}  // namespace tamboril
