// validation_charts: chart descriptions of the planner's validation table
// ("validacion_planificacion.xlt") and of a backtest ("backtest.xlt").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "charts/chart_data.h"

namespace tamboril {

/// For series `series` (1-based; Choices are the names): drought durations
/// and deficits, the storage-yield curve, the autocorrelation against the
/// lag and the flow-duration curve. The history is a line with markers;
/// beside it a scenario set's 5-95 % band and median, or one synthetic
/// run's values (dashed).
std::vector<TPlotChart> ReadPlannerValidationCharts(const std::string& fileName, int32_t series);

/// The rank histogram pooled over the steps (observations per PIT bin,
/// beside the flat count), and the CRPS against the step ahead beside
/// climatology's.
std::vector<TPlotChart> ReadBacktestCharts(const std::string& fileName);

}  // namespace tamboril
