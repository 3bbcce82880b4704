#ifndef KRN_DEVICE_ARM_ACC_COMPUTE_QUAD_MOMENTS_H_
#define KRN_DEVICE_ARM_ACC_COMPUTE_QUAD_MOMENTS_H_

#include "krn/device/arm/acc/KRNVector.h"

namespace krni {

// The statistics the packed normalisations share, lane by lane over `quads`
// consecutive quads of floats (x[4q + lane]). Every sum is taken the same way:
// eight compensated (Kahan) accumulators, quad q of each run of eight quads
// into accumulator q mod 8, the quads past the last whole run plainly into a
// tail; then per lane the tail plus accumulators 0 .. 7 in order. Eight
// chains keep the vector unit busy where one chain waits on its own adds.

// The sum of the quads.
Float4 QuadSum(const float* x, long quads);

// The sums of the deviations d = x - mean (a mean per lane) and of d * d: the
// second pass of the variance, which taken around the mean stays accurate
// where the mean is large against the spread (E[x^2] - mean^2 loses every
// digit there). The squares are float's: past its range for a deviation
// past about 1.8e19, where a normalisation takes its values in double
// instead (FloatStatisticsHold, norm_statistics.h).
void QuadDeviations(const float* x, long quads, const Float4& mean, Float4* deviations, Float4* squares);

// Per lane, from the first pass's `mean` and the second pass's sums over
// `count` values: the mean's own rounding (the mean of the deviations, to be
// taken from x - mean) and the variance around the true mean, never negative.
// The rounding of a float mean is an ulp of the mean, which a spread far below
// it feels: (x - mean) - shift keeps the digits x - mean alone loses.
void QuadMoments(const Float4& deviations, const Float4& squares, float count, Float4* shift, Float4* variance);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_COMPUTE_QUAD_MOMENTS_H_
