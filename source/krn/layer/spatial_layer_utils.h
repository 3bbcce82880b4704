#ifndef KRN_LAYER_SPATIAL_LAYER_UTILS_H_
#define KRN_LAYER_SPATIAL_LAYER_UTILS_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

struct ConvLayerParam;
struct LayerResource;
struct PoolingLayerParam;

// Steps the convolution and pooling shape rules share. The rules themselves
// stay in their classes: they differ on purpose in rounding, clamping and pad
// placement, and the accelerations read the pads they write as given.

// The shape rules compute in 64 bits, so that no record or input overflows
// them, and refuse what does not fit an int (FitsInt).

// (float)numerator / (float)denominator rounded up or down in single
// precision, truncated to an integer. The denominator must be positive.
int64_t RoundQuotient(int64_t numerator, int64_t denominator, bool round_up);

// True when every value fits an int.
bool FitsInt(std::initializer_list<int64_t> values);

// The reason a shape rule gives (RefuseNamingLayer) for a size that does not fit an int.
extern const char kSizeOutOfRange[];

// Logs the message unless quiet and returns it with 0x1000.
Status RefuseShape(const char* message, bool quiet);

// The message of every record or input a shape rule cannot read.
extern const char kParamNil[];

// Input 0 and output 0 present (0x3000 otherwise, as CheckShapeBlobs) and
// input 0 of at least `min_rank` dims (RefuseNamingLayer otherwise).
Status CheckSpatialInput(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, size_t min_rank,
                         const char* layer_class, const std::string& layer_name, bool quiet);

// CheckSpatialInput for 2 + axes dims, then a record holding `axes` kernels,
// strides (>= 1) and dilations (>= 1) and two pads per axis.
Status CheckConvInput(const ConvLayerParam& param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                      size_t axes, const char* layer_class, const std::string& layer_name, bool quiet);

// A convolution's weights against its shape, when the record's resource
// holds a filter: exactly output_channel x input_channels / group x the
// kernel extents values (input_channels x output_channel / group for a
// transposed one), and, with has_bias and a bias given, output_channel bias
// values. Else 0x1000 "convolution filter count does not match its shape" or
// "convolution bias count does not match its outputs". A group that does not
// divide the channels is left to the accelerations. Expects a record
// CheckConvInput accepted for `axes`.
Status CheckConvWeightCounts(const ConvLayerParam& param, const LayerResource* resource, int input_channels,
                             size_t axes, bool transposed, const char* layer_class, const std::string& layer_name,
                             bool quiet);

// An input of exactly 2 + axes dims (CheckSpatialInput), then a record holding `axes` declared
// kernels, strides (>= 1) and kernel dim indices (-1 or an input dim) and two
// pads per axis.
Status CheckPoolingInput(const PoolingLayerParam& param, const std::vector<Blob*>& inputs,
                         const std::vector<Blob*>& outputs, size_t axes, const char* layer_class,
                         const std::string& layer_name, bool quiet);

// Writes the effective kernel extent of each spatial axis (input dims 2 ..
// 1 + axes) into `kernels`, innermost first: the declared extent, the whole
// input extent for 0, and the extent of input dim `kernel_dim_indices`[i] when
// that is not -1. Expects a record and input CheckPoolingInput accepted.
void FillPoolingKernels(PoolingLayerParam& param, const DimsVector& input_dims, size_t axes);

// Gives every (non-null) output the dims.
void SetEveryOutputDims(const std::vector<Blob*>& outputs, const DimsVector& dims);

}  // namespace krni

#endif  // KRN_LAYER_SPATIAL_LAYER_UTILS_H_
