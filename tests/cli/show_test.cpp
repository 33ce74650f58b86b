// tamboril-cli show: the stability of an identified model, and the warning
// for one whose A has been scaled past the unit circle.
#include <cmath>

#include "model/cegh_model.h"
#include "model/series_file.h"
#include "numeric/spectral_radius.h"
#include "testutil.h"

using namespace tamboril;
using testutil::Lines;
using testutil::RunCli;
using testutil::SourcePath;

namespace {

// The value of the lines "radio espectral: X".
std::vector<double> Radii(const std::string& out, const std::string& key = "radio espectral: ") {
  std::vector<double> r;
  for (const std::string& l : Lines(out))
    if (l.rfind(key, 0) == 0) r.push_back(std::stod(l.substr(key.size())));
  return r;
}

}  // namespace

TEST(CliShow, FixedFilterStableThenScaledUnstable) {
  testutil::TempDir dir;
  ASSERT_EQ(RunCli({"-C", dir.path(), "identify", "--hours", "730", "--order", "2", SourcePath("examples/nino_mensual.txt")})
                .status,
            0);
  const std::string model = dir.file("SintetizadorCEGH.txt");
  auto r = RunCli({"show", model});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("series: 1 (Nino34)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("estaciones por ciclo: 12, paso: 730 horas\n"), std::string::npos);
  EXPECT_NE(r.out.find("filtro: fijo, orden 2, 1 filtro, 1 fuentes de ruido\n"), std::string::npos);
  // order 2, one series: the larger root modulus of z^2 - a1 z - a2
  TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadFromFile(model);
  const double a1 = m.A->At(1, 1), a2 = m.A->At(1, 2);
  const double disc = a1 * a1 + 4 * a2;
  const double direct = disc >= 0 ? std::max(std::fabs(a1 + std::sqrt(disc)), std::fabs(a1 - std::sqrt(disc))) / 2
                                  : std::sqrt(-a2);
  auto radii = Radii(r.out);
  ASSERT_EQ(radii.size(), 1u);
  EXPECT_NEAR(radii[0], direct, 1e-12);
  EXPECT_LT(radii[0], 1);

  // A scaled well past the unit circle (both coefficients by 1.3 / radius).
  m.A->Scale(1.0 / radii[0] * 1.3);
  m.WriteToFile(dir.file("inestable.txt"), 8, 3);
  r = RunCli({"show", dir.file("inestable.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  radii = Radii(r.out);
  ASSERT_EQ(radii.size(), 1u);
  EXPECT_GE(radii[0], 1);
  EXPECT_NE(r.err.find("Modelo inestable: el radio espectral del filtro es "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("las series sintetizadas con este modelo divergen."), std::string::npos);
}

TEST(CliShow, SeriesFileIsNotAModel) {
  const std::string series = SourcePath("examples/co2_semanal.txt");
  const auto r = RunCli({"show", series});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, series + " es un archivo de series, no un modelo CEGH.\n");
}

TEST(CliShow, PerSeasonFiltersAndTheirCycle) {
  testutil::TempDir dir;
  ASSERT_EQ(RunCli({"-C", dir.path(), "identify", "--variable", "--hours", "730", SourcePath("examples/nino_mensual.txt")})
                .status,
            0);
  const std::string model = dir.file("SintetizadorCEGH_mc.txt");
  const auto r = RunCli({"show", model});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto radii = Radii(r.out);
  const auto cycle = Radii(r.out, "radio espectral del ciclo: ");
  ASSERT_EQ(radii.size(), 12u);
  ASSERT_EQ(cycle.size(), 1u);
  // Order 1, one series: each companion is the 1 x 1 coefficient, and the
  // cycle's radius the modulus of their product.
  const TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadFromFile(model);
  double product = 1;
  for (int k = 0; k < 12; ++k) {
    EXPECT_NEAR(radii[static_cast<size_t>(k)], std::fabs(m.As[static_cast<size_t>(k)]->At(1, 1)), 1e-12);
    product *= m.As[static_cast<size_t>(k)]->At(1, 1);
  }
  EXPECT_NEAR(cycle[0], std::fabs(product), 1e-12);
}

TEST(CliShow, EveryRunShowsTheSameText) {
  testutil::TempDir dir;
  ASSERT_EQ(RunCli({"-C", dir.path(), "identify", "--hours", "730", "--order", "2", "--variable",
                    SourcePath("examples/nino_mensual.txt")})
                .status,
            0);
  const std::string model = dir.file("SintetizadorCEGH_mc.txt");
  // The first run reads the text (and writes its cache), later ones the cache.
  std::remove(TModeloSintetizadorCEGH::CacheFileName(model).c_str());
  const auto first = RunCli({"show", model});
  const auto second = RunCli({"show", model});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(first.out, second.out);
}
