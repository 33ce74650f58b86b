/*
 * Checks the eigenvalue decomposition of symmetric matrices and the repair of covariance matrices
 * that builds on positive eigenvalues. SymmetricEigen fills a vector and a matrix whose columns
 * match it. RepairCovariance works in place, returns true when it changed the matrix and rewrites
 * its text argument on each call, so the tests compare against a copy and read the result and the
 * text together. Indices count from 1.
 */
#include "numeric/covariance_repair.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "testutil.h"

using namespace tamboril;
using testutil::M;

namespace {
}  // namespace

TEST(SymmetricEigen, DecomposesAndOrdersDecreasing) {
  TVectR l;
  TMatR V;
  SymmetricEigen(M({{2, 1}, {1, 2}}), l, V);
  EXPECT_NEAR(l.Get(1), 3, 1e-14);
  EXPECT_NEAR(l.Get(2), 1, 1e-14);
  // The eigenvectors are (1,1) and (1,-1) over the square root of 2, but either sign is valid, so
  // the absolute value is compared.
  EXPECT_NEAR(std::fabs(V.Get(1, 1)), std::sqrt(0.5), 1e-14);

  // A random symmetric 5 x 5: V diag(l) Vt gives it back, V is orthonormal.
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(-1, 1);
  TMatR S(5, 5);
  for (int32_t i = 1; i <= 5; ++i)
    for (int32_t j = i; j <= 5; ++j) {
      // Each pair is drawn once and mirrored, which makes S exactly symmetric.
      S.Set(i, j, u(g));
      S.Set(j, i, S.Get(i, j));
    }
  SymmetricEigen(S, l, V);
  for (int32_t k = 2; k <= 5; ++k) EXPECT_GE(l.Get(k - 1), l.Get(k));
  for (int32_t i = 1; i <= 5; ++i)
    for (int32_t j = 1; j <= 5; ++j) {
      // s rebuilds element (i,j) of S; o is the dot product of columns i and j of V, 1 on the
      // diagonal and 0 elsewhere.
      double s = 0, o = 0;
      for (int32_t k = 1; k <= 5; ++k) {
        s += V.Get(i, k) * l.Get(k) * V.Get(j, k);
        o += V.Get(k, i) * V.Get(k, j);
      }
      EXPECT_NEAR(s, S.Get(i, j), 1e-12);
      EXPECT_NEAR(o, i == j ? 1 : 0, 1e-12);
    }
}

// Singular, nearly singular and indefinite matrices become safely positive
// definite with their diagonal kept, close to what they were.
struct RepairCase {
  const char* name;
  TMatR C;
  bool hadFactor;        // Cholesky of the original succeeds (ill-conditioned only)
  int32_t raisedIndex;   // the eigenvalue named in the report
  double maxChange;      // bound on any element's change
};

TEST(RepairCovariance, MakesPositiveDefiniteKeepingTheDiagonal) {
  // The smallest eigenvalues are 0, about 1e-13, about -1e-13 and -0.8 (the others of the 3 x 3
  // are both 1.9). Being sorted decreasingly, the one to raise is the last: 2 or 3.
  const RepairCase cases[] = {
      {"singular2x2", M({{1, 1}, {1, 1}}), false, 2, 1e-7},
      {"nearlySingular2x2", M({{2, 2 - 1e-13}, {2 - 1e-13, 2}}), true, 2, 1e-7},
      {"slightlyIndefinite2x2", M({{2, 2 + 1e-13}, {2 + 1e-13, 2}}), false, 2, 1e-7},
      {"negative3x3", M({{1, 0.9, 0.9}, {0.9, 1, -0.9}, {0.9, -0.9, 1}}), false, 3, 1.0},
  };
  for (const RepairCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TCholesky(c.C).Success(), c.hadFactor);
    TMatR R = c.C;
    std::string report;
    ASSERT_TRUE(RepairCovariance(R, kRepairFraction, report));
    EXPECT_NE(report.find("autovalor " + std::to_string(c.raisedIndex) + ": "), std::string::npos) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
    TCholesky factor(R);
    ASSERT_TRUE(factor.Success());
    // L points into `factor`, which must outlive its use.
    const TMatR* L = &factor.Factor();
    const int32_t n = R.RowCount();
    for (int32_t i = 1; i <= n; ++i) {
      EXPECT_EQ(R.Get(i, i), c.C.Get(i, i));
      for (int32_t j = 1; j <= n; ++j) {
        EXPECT_EQ(R.Get(i, j), R.Get(j, i));
        EXPECT_LE(std::fabs(R.Get(i, j) - c.C.Get(i, j)), c.maxChange);
        double ll = 0;
        // Summing up to n relies on zeros above the diagonal of L.
        for (int32_t k = 1; k <= n; ++k) ll += L->Get(i, k) * L->Get(j, k);
        EXPECT_NEAR(ll, R.Get(i, j), 1e-12);
      }
    }
  }
}

TEST(RepairCovariance, LeavesSoundOrHopelessMatricesAlone) {
  const TMatR sound = M({{4, 2}, {2, 3}});
  TMatR C = sound;
  // Not empty, so the check below shows that the call clears it.
  std::string report = "x";
  EXPECT_FALSE(RepairCovariance(C, kRepairFraction, report));
  EXPECT_EQ(report, "");
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 1; j <= 2; ++j) EXPECT_EQ(C.Get(i, j), sound.Get(i, j));

  // A positive definite matrix needs a positive diagonal, so keeping this one rules out a repair.
  // The result is false as for a sound matrix; the text tells them apart.
  TMatR neg = M({{-1, 0}, {0, -2}});
  EXPECT_FALSE(RepairCovariance(neg, kRepairFraction, report));
  EXPECT_NE(report.find("No se puede reparar"), std::string::npos);
  EXPECT_EQ(neg.Get(1, 1), -1);
}

TEST(RepairCovariance, WarningNamesThePlace) {
  TMatR C = M({{1, 1}, {1, 1}});
  std::string warning;
  EXPECT_TRUE(RepairCovariance(C, "del paso 7", warning));
  EXPECT_NE(warning.find("del paso 7"), std::string::npos) << warning;
  EXPECT_NE(warning.find("autovalor 2: "), std::string::npos) << warning;

  TMatR D = M({{1, 0}, {0, 1}});
  // `warning` still holds the previous text, which must be cleared.
  EXPECT_FALSE(RepairCovariance(D, "x", warning));
  EXPECT_EQ(warning, "");
}
