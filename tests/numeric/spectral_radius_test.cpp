// Spectral radius of companion matrices against the known roots of their
// characteristic polynomials.
#include "numeric/spectral_radius.h"

#include <cmath>

#include "core/errors.h"
#include "testutil.h"

using namespace tamboril;
using testutil::M;

TEST(SpectralRadius, CompanionOfKnownFilters) {
  struct Case {
    const char* what;
    TMatR A;
    double radius;
  } cases[] = {
      // x(t+1) = 1.5 x(t) - 0.56 x(t-1): roots 0.8 and 0.7
      {"AR(2) real roots", M({{1.5, -0.56}}), 0.8},
      // roots 0.9 exp(+-i): 2 r cos 1, -r^2
      {"AR(2) complex roots", M({{2 * 0.9 * std::cos(1.0), -0.81}}), 0.9},
      // unit root
      {"random walk", M({{1.0}}), 1.0},
      // a rotation by 90 degrees scaled 1.2 (not symmetric: eigenvalues +-1.2i)
      {"rotation", M({{0, -1.2}, {1.2, 0}}), 1.2},
      // two series, order 2: series 1 a lag-2 echo (roots +-0.5), series 2 roots 0.5 and -0.4
      {"two series order 2", M({{0, 0, 0.25, 0}, {0, 0.1, 0, 0.2}}), 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(SpectralRadius(CompanionMatrix(c.A)), c.radius, 1e-12);
  }
  const TMatR C = CompanionMatrix(M({{1, 2, 3, 4}, {5, 6, 7, 8}}));
  EXPECT_EQ(C.At(3, 1), 1);
  EXPECT_EQ(C.At(4, 2), 1);
  EXPECT_EQ(C.At(3, 3), 0);
  EXPECT_EQ(C.At(2, 4), 8);
}

TEST(SpectralRadius, CycleProductDecidesStability) {
  // Each matrix is nilpotent (radius 0) but their product over the cycle
  // has eigenvalue 1: only the cycle shows the filter does not decay.
  const TMatR a = M({{0, 2}, {0, 0}}), b = M({{0, 0}, {0.5, 0}});
  EXPECT_NEAR(SpectralRadius(a), 0, 1e-12);
  EXPECT_NEAR(CycleSpectralRadius({&a, &b}), 1, 1e-12);
  // 2000 growing steps: 2^2000 is beyond the double range; infinite, no
  // floating-point error left behind.
  const TMatR g = M({{2}});
  std::vector<const TMatR*> many(2000, &g);
  ClearFloatingPoint();
  EXPECT_TRUE(std::isinf(CycleSpectralRadius(many)));
  EXPECT_NO_THROW(CheckFloatingPoint());
  many.resize(10);
  EXPECT_NEAR(CycleSpectralRadius(many), 1024, 1e-9);
}
