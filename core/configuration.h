// configuration: the two configurations the program is built in, side by
// side. The same sources are compiled once for each; the build selects the
// earlier one by defining TAMBORIL_EARLIER for the earlier core, and every
// piece of code that behaves differently reads a field of kConfiguration
// (in `if constexpr` where the other branch must not even be built).
#pragma once

#include <cstdint>

namespace tamboril {

struct TConfiguration {
  /// True for the earlier configuration (its tests compare against it).
  bool Earlier;
  /// What `--version` says of the build.
  const char* VersionName;

  // Defaults and controls of the identification.
  /// The "Overlapping" box's text when the window opens (and the command
  /// line's default).
  const char* DefaultOverlapping;
  /// The points of each deforming function can be chosen
  /// ("NP_Deformadores", --deformer-points, checked against the data);
  /// otherwise every deforming function has FixedDeformerPoints.
  bool DeformerPointsBox;
  int32_t FixedDeformerPoints;
  /// "Filtrar al Gaussinizar menores que:" and its threshold
  /// (--filter-at-gauss, --gauss-threshold).
  bool GaussThresholdBox;
  /// "Reparar covarianza no definida positiva".
  bool RepairCovarianceBox;

  // Rules of the computation.
  /// The older empirical rule of a distribution of samples: the segment of
  /// a value is the last sample <= it (runs of equal samples untreated),
  /// the quantile is read without interpolation below the second sample,
  /// and the deformer points are placed without the lower bound of 1.
  bool OlderEmpiricalRule;
  /// The user's date separator is taken from the short date format ("/"
  /// or "-" when it holds one) rather than kept as the locale gives it.
  bool DateSeparatorFromShortFormat;

  // The window and the commands that exist.
  /// Width of the window's reference client area, in pixels.
  int WindowClientWidth;
  /// The "Hurst", "Autoco" and "H2(f)" buttons are named Button2 .. Button4
  /// (their earlier names) instead of btHurst, btAutoco, btH2f.
  bool NumberedAnalysisButtons;
  /// "Leer_CEGH_y_Weibullizar" and the command line's `weibull`.
  bool WeibullCommand;
  /// "Sintetizar y validar" and "Elegir orden".
  bool SynthesisAndOrderButtons;
  /// The chart panel and the validation summary box.
  bool ChartPanel;
  /// The spreadsheet library's start and exit hooks are called.
  bool SpreadsheetHooks;
  /// The Gaussian test also writes a sample of 20000 normal values
  /// ("serie_gaussiana_test.xlt").
  bool GaussianSampleFile;
};

inline constexpr TConfiguration kCurrentConfiguration{
    .Earlier = false,
    .VersionName = "current configuration",
    .DefaultOverlapping = "3",
    .DeformerPointsBox = true,
    .FixedDeformerPoints = 200,
    .GaussThresholdBox = true,
    .RepairCovarianceBox = true,
    .OlderEmpiricalRule = false,
    .DateSeparatorFromShortFormat = true,
    .WindowClientWidth = 847,
    .NumberedAnalysisButtons = false,
    .WeibullCommand = true,
    .SynthesisAndOrderButtons = true,
    .ChartPanel = true,
    .SpreadsheetHooks = true,
    .GaussianSampleFile = true,
};

inline constexpr TConfiguration kEarlierConfiguration{
    .Earlier = true,
    .VersionName = "earlier configuration",
    .DefaultOverlapping = "1",
    .DeformerPointsBox = false,
    .FixedDeformerPoints = 200,
    .GaussThresholdBox = false,
    .RepairCovarianceBox = false,
    .OlderEmpiricalRule = true,
    .DateSeparatorFromShortFormat = false,
    .WindowClientWidth = 657,
    .NumberedAnalysisButtons = true,
    .WeibullCommand = false,
    .SynthesisAndOrderButtons = false,
    .ChartPanel = false,
    .SpreadsheetHooks = false,
    .GaussianSampleFile = false,
};

/// The configuration this program is built in.
#ifdef TAMBORIL_EARLIER
inline constexpr const TConfiguration& kConfiguration = kEarlierConfiguration;
#else
inline constexpr const TConfiguration& kConfiguration = kCurrentConfiguration;
#endif

}  // namespace tamboril
