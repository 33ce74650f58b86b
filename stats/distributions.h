// distributions: the distribution family rooted in Tf_ddp, its uniform source, and
// the tabulated standard normal.
#pragma once

#include <cstdint>
#include <memory>

#include "numeric/real_matrix.h"

namespace tamboril {

class TMadreUniforme;

/// Base of every distribution: a seed and a uniform source (own or shared).
class Tf_ddp {
 public:
  /// With `source` the distribution uses it without owning it; without one
  /// it creates its own TMadreUniforme with the same seed.
  Tf_ddp(TMadreUniforme* source, int32_t seed);
  virtual ~Tf_ddp();
  Tf_ddp(const Tf_ddp&) = delete;
  Tf_ddp& operator=(const Tf_ddp&) = delete;
  /// Moves take the source along, with its ownership.
  Tf_ddp(Tf_ddp&&) noexcept;
  Tf_ddp& operator=(Tf_ddp&&) noexcept;

  /// Probability density at x (0 unless a member defines it).
  virtual double Density(double x) const;
  /// Distribution function in closed form (0 unless a member defines it).
  virtual double Cdf(double x) const;
  /// Probability of a value <= x as every caller asks for it (Cdf here).
  virtual double Area(double x) const;
  /// Cdf here.
  virtual double IncrementalArea(double x) const;
  /// The value whose area is p (0 unless a member defines it).
  virtual double Quantile(double p) const;
  /// One random value: Quantile of one draw of the source.
  virtual double Draw();
  /// seed := -|s|; the generator restarts at the next draw.
  virtual void SetSeed(int32_t s);

  /// The seed field (negative until a generator initialises from it).
  int32_t Seed() const { return seed_; }
  /// The uniform source whose draws Draw transforms (own or shared).
  TMadreUniforme* Source() const { return source_; }

 protected:
  Tf_ddp() = default;  // for TMadreUniforme, which has no source
  int32_t seed_ = 0;
  bool owns_source_ = false;
  TMadreUniforme* source_ = nullptr;
};

/// The subtractive uniform generator (modulus 1e9, 55-entry table).
class TMadreUniforme : public Tf_ddp {
 public:
  /// No source of its own; positions and table 0, then SetSeed(seed).
  explicit TMadreUniforme(int32_t seed);
  /// 1 on [0, 1), else 0.
  double Density(double x) const override;
  /// x clamped to [0, 1].
  double Cdf(double x) const override;
  double Area(double x) const override { return Cdf(x); }
  double IncrementalArea(double x) const override { return Cdf(x); }
  /// p clamped to [0, 1].
  double Quantile(double p) const override;
  /// Next value in 0 .. 0.999999999.
  double Draw() override;

 private:
  int32_t inext_ = 0, inextp_ = 0;
  int32_t table_[56] = {};  // entries 1..55
};

/// Standard normal distribution function from the 370-entry table.
double NormalCdf(double x);
/// Its inverse on the same table, saturating at +-3.69.
double NormalQuantile(double p);

/// The tabulated standard normal.
class Tf_ddp_GaussianaNormal : public Tf_ddp {
 public:
  /// The Tf_ddp creation (the model's Gaussian: no source, seed 31).
  Tf_ddp_GaussianaNormal(TMadreUniforme* source, int32_t seed) : Tf_ddp(source, seed) {}
  /// The closed-form standard normal density.
  double Density(double x) const override;
  double Cdf(double x) const override { return NormalCdf(x); }
  double Area(double x) const override { return NormalCdf(x); }
  double IncrementalArea(double x) const override { return NormalCdf(x); }
  double Quantile(double p) const override { return NormalQuantile(p); }
  /// NormalQuantile of one draw of the source.
  double Draw() override;
};

/// Empirical distribution over a sorted sample vector (a deforming
/// function of the CEGH model).
class Tf_ddp_VectDeMuestras : public Tf_ddp {
 public:
  /// Takes the samples and sorts them ascending in place.
  Tf_ddp_VectDeMuestras(TVectR samples, int32_t seed, TMadreUniforme* source);
  /// Probability of a value <= x, interpolated between samples.
  double Area(double x) const override;
  /// u[k] := Area(x[k]) for k = 0 .. count - 1, several searches at a time.
  void Areas(const double* x, double* u, int32_t count) const;
  /// The value whose area is about p (s_1 at 0, s_n at 1; the earlier
  /// configuration interpolates at n * p from s_2 on).
  double Quantile(double p) const override;
  /// Quantile of one draw of the source.
  double Draw() override;
  /// Slope of Area (1 / (n * width) inside a segment of positive width).
  double Density(double x) const override;
  double Cdf(double x) const override { return Area(x); }
  double IncrementalArea(double x) const override { return Area(x); }
  /// The segment index of x (0 .. n): the last sample <= x, or the middle
  /// of a run of samples equal to x (the earlier configuration takes the
  /// last sample <= x and checks it, failing with " k: ... fddp").
  int32_t SegmentIndex(double x) const;
  /// The samples, ascending.
  const TVectR& Samples() const { return samples_; }
  /// Number of samples.
  int32_t Count() const { return samples_.Count(); }

 private:
  TVectR samples_;
  bool sorted_ = false;  // samples_ non-decreasing (no NaN)
};

/// Weibull distribution fitted on a Weibull probability plot.
class Tf_ddp_Weibull : public Tf_ddp {
 public:
  /// Fits k and lambda to ascending positive samples (the vector stays
  /// with the caller). A singular fit (also equal samples) fails with
  /// "Imposible invertir sistema Tf_ddp_Weibull.Create_vmuetras en fddp";
  /// a sample <= 0 with the floating-point error of its logarithm.
  static std::unique_ptr<Tf_ddp_Weibull> Create_vmuestras(const TVectR& samples, int32_t seed,
                                                        TMadreUniforme* source);
  /// 0 up to MachineEpsilon, else exp(-(x/l)^k) (x/l)^(k-1) k/l.
  double Density(double x) const override;
  /// 1 - exp(-(x / lambda)^k) for x > 0, else 0.
  double Cdf(double x) const override;
  double Area(double x) const override { return Cdf(x); }
  double IncrementalArea(double x) const override { return Cdf(x); }
  /// lambda (-ln(1 - p))^(1/k); 0 up to MachineEpsilon.
  double Quantile(double p) const override;
  /// Quantile of one draw of the source.
  double Draw() override;
  /// Shape.
  double k() const { return k_; }
  /// Scale.
  double lambda() const { return lambda_; }

 private:
  Tf_ddp_Weibull(TMadreUniforme* source, int32_t seed) : Tf_ddp(source, seed) {}
  double k_ = 0, lambda_ = 0, k_over_lambda_ = 0, inv_k_ = 0;
};

}  // namespace tamboril
