#ifndef KRN_DEVICE_METAL_METAL_LAYER_ACC_UTILS_H_
#define KRN_DEVICE_METAL_METAL_LAYER_ACC_UTILS_H_

// What the Metal accelerations share besides their base class: the default
// parameter record, the default grids, and the uploaders that turn weights and
// constants into GPU buffers of half values in packed layouts.
//
// slices(x) = (x + 3) / 4 is the number of channel quads. Dims are read with
// GetDim (1 where the blob has no such dim) and widths with GetDimProduct
// (dims 3.. multiplied; 1 for an empty or non-positive product).

#include <cstddef>
#include <memory>

#include "krn/core/common.h"
#include "krn/core/status.h"
#include "krn/utils/raw_buffer.h"
#include "platform/metal/kernels/metal_kernel_records.h"
#include "platform/metal/mtl_types.h"

class MTLBuffer;

namespace krni {

// (channels + 3) / 4.
int MetalSlices(int channels);

// A blob's dims as the records count them: width = dims 3.. multiplied,
// height = dim 2, size = width * height, channel = dim 1, slice =
// slices(channel), batch = dim 0.
struct MetalShape {
    int width;
    int height;
    int size;
    int channel;
    int slice;
    int batch;
};
MetalShape GetMetalShape(const DimsVector& dims);

// Logs "Error: layer param is nil" and answers the code (0x1000 unless
// given) with that text: an acceleration whose parameter record is missing or
// of another class.
Status MetalLayerParamNil(int code = KRNERR_PARAM_ERR);

// input_width/height = dims 3 and 2 of the input (dim 3 alone: later dims do
// not enter), their size, slices(dim 1); the same of the output; share_channel
// 0; batch = output dim 0.
MetalDefaultParams GetDefaultMetalParams(DimsVector input_dims, DimsVector output_dims);

// With height = dim 2, width = GetDimProduct(dims, 3), slice = slices(dim 1)
// and batch = dim 0: combined (width * height, slice, batch), otherwise
// (width, height, slice * batch). The fused-last form computes the same.
MTLSize GetDefaultThreadSize(DimsVector dims, bool combine_height_width);
MTLSize GetDefaultThreadSizeFusedLast(DimsVector dims, bool combine_height_width);

// Over the dims with dim 1 counted in quads: (product after the axis,
// middle, product before the axis), middle being 1 with reduce_axis, else
// the axis's extent (in quads for axis 1).
void GetSingleAxisSplitSize(const DimsVector& dims, int axis, MTLSize& size, bool reduce_axis);

// The split above as a record: input_channel = dim 1, outer_size, inner_size
// and axis_size (in quads for axis 1) over the dims with dim 1 in quads, and
// the mode word.
MetalSingleAxisParams GetMetalSingleAxisParams(const DimsVector& dims, int axis, int mode);

// A new buffer (resource option 1) holding a copy of the bytes. 0x5000
// "Error: metal buffer allocation failed", `buffer` unchanged, when the GPU
// cannot make it.
Status NewMetalBufferWithBytes(const void* bytes, size_t length, std::shared_ptr<MTLBuffer>* buffer);
template <typename Record>
Status NewMetalParamBuffer(const Record& record, std::shared_ptr<MTLBuffer>* buffer) {
    return NewMetalBufferWithBytes(&record, sizeof(Record), buffer);
}

// The uploaders: a new buffer of half values (float sources converted to
// nearest, half sources copied; padding zero), or null with `status` set:
//   0x4000 "Error: Invalid model, buffer data is nil" for a buffer without data;
//   0x4000 "Error: Invalid model, buffer has wrong byte size" for a buffer that
//     does not fit the result's layout, or dims the packer cannot read;
//   0x4000 "bias_handle DataType is not supported" (1-D) or "conv_res DataType
//     is not supported" (packers) for a type other than float or half;
//   0x5000 when the buffer cannot be made.
//
// 1-D: round4(max(count, 8)) values, element e at index e; the buffer must
// not hold more than that many elements.
std::shared_ptr<MTLBuffer> AllocateMetalBufferFormRawBuffer1D(RawBuffer buffer, int count, Status& status);
// Weights [O, I, KH, KW] (exactly four dims, group >= 1) read [g][o][i][k]
// (with transpose [g][i][o][k]), goc = O / group and gic = I / group per
// group, K = KH * KW: output channels in quads of four lanes, element at
// ((g * slices(goc) + o / 4) * gic + i) * K * 4 + k * 4 + o % 4.
std::shared_ptr<MTLBuffer> AllocatePackedGOIHW4MetalBufferFormRawBuffer(RawBuffer buffer, DimsVector dims, int group,
                                                                        Status& status, bool transpose = false);
// As above in blocks of 4 x 4: element at
// (((g * slices(goc) + o / 4) * slices(gic) + i / 4) * K + k) * 16 + (o % 4) * 4 + i % 4.
std::shared_ptr<MTLBuffer> AllocatePackedGOIHW16MetalBufferFormRawBuffer(RawBuffer buffer, DimsVector dims, int group,
                                                                         Status& status, bool transpose = false);
// The N = dim 0 images of CH = dim 1, H = dim 2, W = dims 3.. multiplied, in
// NC4HW4: element (n, c, h, w) at ((n * slices(CH) + c / 4) * H + h) * W * 4 +
// w * 4 + c % 4 (a constant operand may hold a batch of its own).
std::shared_ptr<MTLBuffer> AllocatePackedNC4HW4MetalBufferFormRawBuffer(RawBuffer buffer, DimsVector dims,
                                                                        Status& status);

// Words 1-9 of the records that begin as the default record does with the
// batch in place of share_channel (pooling, upsample): input and output
// width (dim 3), height, size and slices, then the output's batch.
template <typename Record>
void FillMetalPlaneWords(const MetalDefaultParams& params, Record* record) {
    record->input_width = params.input_width;
    record->input_height = params.input_height;
    record->input_size = params.input_size;
    record->input_slice = params.input_slice;
    record->output_width = params.output_width;
    record->output_height = params.output_height;
    record->output_size = params.output_size;
    record->output_slice = params.output_slice;
    record->batch = params.batch;
}

}  // namespace krni

#endif  // KRN_DEVICE_METAL_METAL_LAYER_ACC_UTILS_H_
