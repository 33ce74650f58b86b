// forecast_scores: proper scores of an ensemble forecast against what was
// observed, lower being better.
//
// CRPS of members x_1 .. x_N against y: (1/N) sum |x_i - y| -
// (1/(2 N^2)) sum_i sum_j |x_i - x_j|, the continuous ranked probability
// score of the ensemble's empirical distribution. Energy score of vectors:
// the same with the Euclidean norm. Variogram score of order p:
// sum_{i<j} (|y_i - y_j|^p - (1/N) sum_m |x_mi - x_mj|^p)^2.
#pragma once

#include <cstdint>
#include <vector>

namespace tamboril {

/// CRPS of the members against y; `members` is sorted in place (the pair
/// sum is then sum_i (2i - N - 1) x_(i), i from 1).
double EnsembleCrps(std::vector<double>& members, double y);

/// Energy score: members[m * d + i] is component i of member m (N = size / d
/// members), y has d components.
double EnergyScore(const std::vector<double>& members, const std::vector<double>& y, int32_t d);

/// Variogram score of order p with unit weights (0 for d < 2), laid out as
/// EnergyScore.
double VariogramScore(const std::vector<double>& members, const std::vector<double>& y, int32_t d, double p);

/// The bin (0 .. bins-1) of the probability integral transform of y in the
/// members: (#members below y + #members equal to y / 2) / N, the upper
/// end falling in the last bin.
int32_t PitBin(const std::vector<double>& sortedMembers, double y, int32_t bins);

}  // namespace tamboril
