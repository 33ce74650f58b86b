// The steps every identification command shares before it identifies.
#pragma once

#include <memory>
#include <string>

#include "commands/commands.h"
#include "identification/identification.h"
#include "model/series_file.h"

namespace tamboril {

/// Fails with "Nombre de Archivo Inválido: " + text when no such file exists.
void CheckSeriesFile(const std::string& text);
/// The parameters converted in the window's reading order.
TIdentificationValues ReadParams(const TIdentifyTexts& p, bool fixedFilter, bool withGaussThreshold);
/// Refuses parameters whose memory or time the data cannot justify (an
/// order at or above the number of points, far more deformer points than a
/// season's sample, a width beyond 100), naming the window box and the
/// command-line option; warns when the model's step differs from the
/// file's hours between samples. `maxOrder` is the largest order that will
/// be estimated.
/// Refuses, naming the box and the option of `value`, a run whose estimated
/// memory `bytes` is above MemoryBoundBytes(), with the estimate.
void CheckMemoryEstimate(const char* box, const char* option, int64_t value, double bytes);
void CheckAgainstData(TCommandContext& ctx, const TSeriesDeDatos& series, const TIdentificationValues& q, int32_t maxOrder);
/// The analog-years filter of the window when its box is checked.
void ApplyAnalogYears(const TIdentifyTexts& p, TSeriesDeDatos& series);
/// Loads the series into `holder`, releasing what it held first.
TSeriesDeDatos& LoadSeriesInto(TCommandContext& ctx, const std::string& absName, std::unique_ptr<TSeriesDeDatos>& holder);

}  // namespace tamboril
