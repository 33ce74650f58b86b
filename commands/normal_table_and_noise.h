// normal_table_and_noise: the developer commands that tabulate the
// program's standard normal and generate a rectified, filtered noise
// signal, with the run time's uniform generator they draw from.
#pragma once

#include <functional>
#include <vector>

namespace tamboril {

/// The run time's uniform generator: one process-wide sequence of doubles
/// in [0, 1) with a fixed seed (never the clock), continuing across commands.
double RunTimeRandom();

/// 4096 samples of uniform noise on [-500, 500) through a half-wave
/// rectifier into an RC low-pass filter (dt 0.001 s, 1000 ohm, 20 uF),
/// one `uniform` draw per sample.
std::vector<double> RectifiedNoise(const std::function<double()>& uniform);

}  // namespace tamboril
