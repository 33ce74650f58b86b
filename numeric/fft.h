// fft: Fourier analysis and synthesis of a real periodic sequence of N
// values, through one plan held by the module for the whole program.
//
// Normalisation and layout (sums over j = 0 .. N-1):
//   a0  = (1/N) sum r_j                                   (the mean)
//   a_k = (2/N) sum r_j cos(2 pi k j / N)   for 1 <= k < N/2
//   b_k = (2/N) sum r_j sin(2 pi k j / N)   for 1 <= k < N/2
//   for even N: a_{N/2} = (1/N) sum r_j (-1)^j and b_{N/2} = 0.
// N = 1 gives a0 = r_0 only; N = 2 gives a0 = (r0 + r1)/2, a_1 = (r0 - r1)/2,
// b_1 = 0. The synthesis is the exact inverse:
//   r_j = a0 + sum_{k=1}^{N/2} (a_k cos(2 pi k j / N) + b_k sin(2 pi k j / N)).
//
// The arrays a and b hold floor(N/2) reals each, a[k-1] = a_k and
// b[k-1] = b_k. Every size costs O(N log N): a mixed-radix complex
// transform (radix 4, 2, 3, 5 and a direct pass for small odd primes),
// and a chirp convolution for sizes with a large prime factor. The plan
// holds every array the transforms need, so they allocate nothing.
//
// The plan is one module-wide state: one thread at a time.
#pragma once

#include <cstdint>

namespace tamboril {

/// Prepares the module's plan for n values (n >= 0); preparing for the
/// size already prepared keeps the plan. std::bad_alloc when the storage
/// cannot be obtained (the module is then left with no plan).
void FFTPrepare(int32_t n);
/// Analysis of r[0..N-1] into a0, a[0..N/2-1], b[0..N/2-1]; r is not
/// changed. Needs a plan (throws Exception when there is none).
void FFTForward(const double* r, double& a0, double* a, double* b);
/// Synthesis of r[0..N-1] from a0, a, b (read only; b_{N/2} of an even N
/// plays no part). Needs a plan (throws Exception when there is none).
void FFTBackward(double a0, const double* a, const double* b, double* r);
/// Frees the plan; the current size becomes 0. Without a plan, nothing.
void FFTRelease();
/// Size of the current plan, 0 when there is none.
int32_t FFTCurrentSize();
/// Number of plans built since start (a kept plan is not counted again).
int64_t FFTPlanBuilds();

}  // namespace tamboril
