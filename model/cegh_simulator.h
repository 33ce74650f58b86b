// TSimuladorCEGH: a CEGH model run step by step, as the energy-system
// simulator runs it. One step draws the noise R, computes the output
// Y = A X + B R with the chosen filter, maps every series back to its value
// space through the deforming function of the step's season and shifts the
// state (Y becomes lag 1). The simulator owns the state, the output and the
// noise vectors; the model is only read, so several simulators of one model
// run in parallel when each has its own noise.
//
// The noise is any callable `noise(TVectR& R)` that fills R (elements 1 ..
// Count) with standard-normal values; TModelNoise draws from the model's own
// Gaussian source.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/errors.h"
#include "model/cegh_model.h"

namespace tamboril {

/// The noise of the model's own Gaussian source (which advances).
class TModelNoise {
 public:
  explicit TModelNoise(TModeloSintetizadorCEGH& model) : model_(model) {}
  void operator()(TVectR& R) const { model_.DrawNoise(R); }

 private:
  TModeloSintetizadorCEGH& model_;
};

/// A run of steps handed out in blocks (TSimuladorCEGH::Run).
struct TSimulationSpan {
  int32_t FirstSeason = 1;  // season of the first step drawn (1 .. P)
  int64_t Discard = 0;      // steps drawn and dropped first
  int32_t Keep = 0;         // steps kept after them
  int32_t BlockLength = 1;  // kept steps handed out at a time (at least 1)
};

class TSimuladorCEGH {
 public:
  /// A simulator of `model`, which must outlive it; the state starts at
  /// zero. The model needs its filter (A or As[0]) and its deformers.
  explicit TSimuladorCEGH(const TModeloSintetizadorCEGH& model);

  const TModeloSintetizadorCEGH& Model() const { return model_; }
  /// Series of the output (NSS).
  int32_t SeriesCount() const { return ns_; }
  /// Seasons per cycle: the deforming functions of each series.
  int32_t SeasonCount() const { return P_; }
  /// Lags held by the state.
  int32_t Order() const { return order_; }

  // Initial state.
  /// Every lag of every series zero.
  void SetZeroState();
  /// A state saved earlier (from State()).
  void SetState(const TVectR& X) { X_.CopyFrom(X); }
  /// Lag j of series i := the gaussianised value of `file` at time k - j + 1
  /// (0 before time 1), the season of time t being ((t - 1 - offset) mod P)
  /// + 1; the series of the model that the file lacks are zero.
  void SetStateFromSeries(const TSeriesDeDatos& file, int32_t k, int32_t offset = 0);
  /// The filter state: element (j - 1) * NSS + i is series i at lag j.
  const TVectR& State() const { return X_; }

  /// The filter that produces a value of season `season`: the fixed filter
  /// (0), or of a model with one filter per season the one estimated from
  /// the samples whose oldest lag lies `Order()` steps earlier.
  int32_t FilterOfSeason(int32_t season) const {
    if (!perStep_) return 0;
    return ((season - 1 - order_) % P_ + P_) % P_;
  }

  /// One step in Gaussian space with filter `filter`: R from the noise,
  /// Y = A X + B R, the state shifted. Returns Y (valid until the next step).
  template <class Noise>
  const TVectR& StepGaussian(int32_t filter, Noise&& noise) {
    noise(R_);
    model_.ComputeOutput(Y_, X_, R_, filter);
    model_.ShiftState(X_, Y_);
    return Y_;
  }

  /// One step mapped back: values[i - 1] := series i of the output through
  /// the deforming function of series i and season `season`.
  template <class Noise>
  void Step(int32_t filter, int32_t season, Noise&& noise, double* values) {
    const TVectR& Y = StepGaussian(filter, noise);
    for (int32_t i = 1; i <= ns_; ++i) values[i - 1] = model_.FromGaussian(i, season, Y[i]);
  }

  /// Runs `span` from the current state: step t (from 1) has season
  /// ((FirstSeason - 1 + t - 1) mod P) + 1 and the filter of that season.
  /// The first Discard steps are dropped; the kept ones go to
  /// `sink(block, n, j)` n at a time, mapped back to values: block[(i - 1) *
  /// n + m] is series i at kept position j + m (j from 1). Each block is
  /// mapped one deforming function at a time, and the floating-point flags
  /// are checked before it is handed out.
  template <class Noise, class Sink>
  void Run(const TSimulationSpan& span, Noise&& noise, Sink&& sink) {
    auto seasonOf = [&](int64_t t) { return static_cast<int32_t>((span.FirstSeason - 1 + (t - 1)) % P_) + 1; };
    for (int64_t t = 1; t <= span.Discard; ++t) StepGaussian(FilterOfSeason(seasonOf(t)), noise);
    const int32_t total = span.Keep;
    const int32_t len = std::max(1, std::min(span.BlockLength, total));
    const int32_t firstKept = seasonOf(span.Discard + 1);
    block_.resize(static_cast<size_t>(len) * static_cast<size_t>(ns_));
    for (int32_t j = 1; j <= total; j += len) {
      const int32_t n = std::min(len, total - j + 1);
      for (int32_t m = 0; m < n; ++m) {
        const TVectR& Y = StepGaussian(FilterOfSeason(seasonOf(span.Discard + j + m)), noise);
        for (int32_t i = 1; i <= ns_; ++i) block_[static_cast<size_t>(i - 1) * n + m] = Y[i];
      }
      for (int32_t i = 1; i <= ns_; ++i) {
        double* x = block_.data() + static_cast<size_t>(i - 1) * n;
        for (int32_t m0 = 0; m0 < std::min(P_, n); ++m0) {
          const int32_t season = static_cast<int32_t>((firstKept - 1 + (j - 1) + m0) % P_) + 1;
          for (int32_t m = m0; m < n; m += P_) x[m] = model_.FromGaussian(i, season, x[m]);
        }
      }
      CheckFloatingPoint();
      sink(static_cast<const double*>(block_.data()), n, j);
    }
  }

 private:
  const TModeloSintetizadorCEGH& model_;
  int32_t ns_ = 0;
  int32_t P_ = 0;
  int32_t order_ = 0;
  bool perStep_ = false;
  TVectR X_;
  TVectR Y_;
  TVectR R_;
  std::vector<double> block_;
};

}  // namespace tamboril
