/*
 * Turns blob dims into dispatch grids and parameter records, and host weights into GPU buffers of
 * half values. The uploaders share one path: check the element type and the size against the dims,
 * convert to halves in a host vector, scatter or copy into a zeroed area of the padded layout,
 * then hand that area to NewMetalBufferWithBytes. They answer null and write `status` only on
 * failure; success leaves `status` as the caller passed it, so it must start out OK. Index and
 * size arithmetic in the packers is 64-bit, and sizes are checked before anything is allocated.
 */
#include "krn/device/metal/metal_layer_acc_utils.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "krn/core/macro.h"
#include "krn/device/metal/krn_metal_device_impl.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_device.h"

namespace krni {

namespace {

int DimOf(const DimsVector& dims, int index) {
    return DimsFunctionUtils::GetDim(dims, index);
}

int WidthOf(const DimsVector& dims) {
    return DimsFunctionUtils::GetDimProduct(dims, 3);
}

// Extents of a grid from ints that a valid blob keeps positive; a negative
// one becomes 0, which the dispatch refuses, rather than a huge count.
NSUInteger Extent(int64_t value) {
    return value > 0 ? static_cast<NSUInteger>(value) : 0;
}

Status WrongByteSize() {
    LOGE("Error: Invalid model, buffer has wrong byte size\n");
    return Status(KRNERR_MODEL_ERR, "Error: Invalid model, buffer has wrong byte size");
}

// The first `count` values of a float or half buffer as half bit patterns at
// the start of `halves`, which holds at least that many; the buffer holds them.
Status HalfValues(RawBuffer& buffer, int64_t count, std::vector<uint16_t>* halves) {
    // Leaves before any pointer is used: an empty vector may answer a null data(), which memcpy
    // must not be given even for zero bytes.
    if (count == 0) {
        return Status();
    }
    if (buffer.GetDataType() == DATA_TYPE_HALF) {
        // Halves are copied bit for bit, two bytes each, with no conversion.
        std::memcpy(halves->data(), buffer.data<char>(), static_cast<size_t>(count) * sizeof(uint16_t));
        return Status();
    }
    // Whatever is not half is read as float here, so callers must have passed FloatOrHalf first.
    // They also keep count within the buffer's own element count before it is narrowed to int.
    if (ConvertFromFloatToHalf(buffer.data<float>(), halves->data(), static_cast<int>(count)) != 0) {
        return Status(KRNERR_COMMAND_QUEUE, "Error: Convert buffer from float to half failed!");
    }
    return Status();
}

bool FloatOrHalf(const RawBuffer& buffer) {
    return buffer.GetDataType() == DATA_TYPE_FLOAT || buffer.GetDataType() == DATA_TYPE_HALF;
}

// Writes `status` only when the upload fails. The halves are copied into the new buffer, so the
// vector may be dropped as soon as this returns.
std::shared_ptr<MTLBuffer> HalfBuffer(const std::vector<uint16_t>& halves, Status& status) {
    std::shared_ptr<MTLBuffer> made;
    Status result = NewMetalBufferWithBytes(halves.data(), halves.size() * sizeof(uint16_t), &made);
    if (result != KRN_OK) {
        status = result;
        return nullptr;
    }
    return made;
}

// The counts of a weight packer, checked: four dims, group >= 1, nothing
// negative, and a buffer that holds group * goc * gic * K values.
struct WeightShape {
    int64_t group = 0, goc = 0, gic = 0, kernel = 0;
};

bool ReadWeightShape(const RawBuffer& buffer, const DimsVector& dims, int group, WeightShape* shape) {
    if (dims.size() != 4 || group < 1 || dims[0] < 0 || dims[1] < 0 || dims[2] < 0 || dims[3] < 0) {
        return false;
    }
    shape->group = group;
    shape->goc = dims[0] / group;
    shape->gic = dims[1] / group;
    shape->kernel = static_cast<int64_t>(dims[2]) * dims[3];
    // Every factor is below 2^31 and a running product past INT32_MAX cannot
    // fit a buffer, so no product here overflows.
    int64_t needed = shape->group * shape->goc;
    // Zero factors pass and give needed = 0, which leads to empty vectors and loops that do not
    // run.
    for (int64_t factor : {shape->gic, shape->kernel}) {
        if (needed > INT32_MAX || factor > INT32_MAX) {
            return false;
        }
        needed *= factor;
    }
    // A buffer with more values than the shape needs is accepted; the packer reads only the first
    // `needed` ones.
    return needed <= buffer.GetDataCount();
}

// The two weight packers: type and shape checks, half values, the zeroed
// packed area (at most sixteen times the values), and the scatter into
// quads of output channels (GOIHW4) or 4 x 4 blocks (GOIHW16).
std::shared_ptr<MTLBuffer> PackWeights(RawBuffer& buffer, const DimsVector& dims, int group, bool transpose,
                                       bool blocks16, Status& status) {
    if (!FloatOrHalf(buffer)) {
        LOGE("Error: DataType %d not support\n", static_cast<int>(buffer.GetDataType()));
        status = Status(KRNERR_MODEL_ERR, "conv_res DataType is not supported");
        return nullptr;
    }
    WeightShape s;
    if (!ReadWeightShape(buffer, dims, group, &s)) {
        status = WrongByteSize();
        return nullptr;
    }
    const int64_t count = s.group * s.goc * s.gic * s.kernel;
    std::vector<uint16_t> source(static_cast<size_t>(count));
    Status converted = HalfValues(buffer, count, &source);
    if (converted != KRN_OK) {
        status = converted;
        return nullptr;
    }
    // Output and input channels per group, rounded up to quads. With goc = 6, gic = 3 and K = 9 in
    // one group: ob = 2, ib = 1, so blocks of 16 take 2 * (1 * 9 * 16) = 288 halves and quads take
    // 2 * (3 * 9 * 4) = 216, for 162 source values.
    const int64_t ob = (s.goc + 3) / 4;
    const int64_t ib = (s.gic + 3) / 4;
    const int64_t per_block = blocks16 ? ib * s.kernel * 16 : s.gic * s.kernel * 4;
    // The zero fill is needed: the loops visit only real channels, so the lanes past goc, and past
    // gic in 4 x 4 blocks, are never written and must read as 0.
    std::vector<uint16_t> packed(static_cast<size_t>(s.group * ob * per_block), 0);
    for (int64_t g = 0; g < s.group; ++g) {
        for (int64_t o = 0; o < s.goc; ++o) {
            for (int64_t i = 0; i < s.gic; ++i) {
                for (int64_t k = 0; k < s.kernel; ++k) {
                    // Only the reading order changes with transpose; goc and gic still come from
                    // dims 0 and 1. With one group, goc = 2, gic = 3 and K = 1, the weight o = 1,
                    // i = 0 is read from 3 normally and from 1 when transposed.
                    const int64_t from = transpose ? ((g * s.gic + i) * s.goc + o) * s.kernel + k
                                                   : ((g * s.goc + o) * s.gic + i) * s.kernel + k;
                    // For goc = 6, gic = 3, K = 9, the weight g = 0, o = 5, i = 2, k = 1 lands in
                    // blocks of 16 at ((1 * 1 + 0) * 9 + 1) * 16 + 1 * 4 + 2 = 166, and in quads
                    // at (1 * 3 + 2) * 9 * 4 + 1 * 4 + 1 = 185.
                    const int64_t to = blocks16
                                           ? (((g * ob + o / 4) * ib + i / 4) * s.kernel + k) * 16 + (o % 4) * 4 + i % 4
                                           : ((g * ob + o / 4) * s.gic + i) * s.kernel * 4 + k * 4 + o % 4;
                    packed[static_cast<size_t>(to)] = source[static_cast<size_t>(from)];
                }
            }
        }
    }
    return HalfBuffer(packed, status);
}

}  // namespace

int MetalSlices(int channels) {
    return (channels + 3) / 4;
}

MetalShape GetMetalShape(const DimsVector& dims) {
    MetalShape shape;
    shape.width = WidthOf(dims);
    shape.height = DimOf(dims, 2);
    shape.size = shape.width * shape.height;
    shape.channel = DimOf(dims, 1);
    shape.slice = MetalSlices(shape.channel);
    shape.batch = DimOf(dims, 0);
    return shape;
}

Status MetalLayerParamNil(int code) {
    LOGE("Error: layer param is nil\n");
    return Status(code, "Error: layer param is nil");
}

// Width is dim 3 alone, unlike GetMetalShape and the default grids: for dims [1, 8, 4, 5, 6] it is
// 5 here and 30 there. The batch is taken from the output, not the input.
MetalDefaultParams GetDefaultMetalParams(DimsVector input_dims, DimsVector output_dims) {
    MetalDefaultParams params;
    params.input_width = DimOf(input_dims, 3);
    params.input_height = DimOf(input_dims, 2);
    params.input_size = params.input_width * params.input_height;
    params.input_slice = MetalSlices(DimOf(input_dims, 1));
    params.output_width = DimOf(output_dims, 3);
    params.output_height = DimOf(output_dims, 2);
    params.output_size = params.output_width * params.output_height;
    params.output_slice = MetalSlices(DimOf(output_dims, 1));
    params.share_channel = 0;
    params.batch = DimOf(output_dims, 0);
    return params;
}

// The extents are widened to 64 bits so that width * height and slice * batch cannot wrap before
// Extent sees them. Dims [2, 6, 4, 5] give (20, 2, 2) combined and (5, 4, 4) otherwise.
MTLSize GetDefaultThreadSize(DimsVector dims, bool combine_height_width) {
    const int64_t height = DimOf(dims, 2);
    const int64_t width = WidthOf(dims);
    const int64_t slice = MetalSlices(DimOf(dims, 1));
    const int64_t batch = DimOf(dims, 0);
    if (combine_height_width) {
        return MTLSizeMake(Extent(width * height), Extent(slice), Extent(batch));
    }
    return MTLSizeMake(Extent(width), Extent(height), Extent(slice * batch));
}

MTLSize GetDefaultThreadSizeFusedLast(DimsVector dims, bool combine_height_width) {
    return GetDefaultThreadSize(std::move(dims), combine_height_width);
}

// Dims [2, 6, 4, 5] become [2, 2, 4, 5] in quads: axis 1 gives (20, 2, 2), axis 2 gives (5, 4, 4).
// The axis is compared directly with dim indexes, so a caller must resolve a negative axis
// beforehand.
void GetSingleAxisSplitSize(const DimsVector& dims, int axis, MTLSize& size, bool reduce_axis) {
    const int axis_dim = DimOf(dims, axis);
    DimsVector quads = dims;
    if (quads.size() > 1) {
        quads[1] = MetalSlices(quads[1]);
    }
    int64_t inner = 1;
    int64_t outer = 1;
    for (int i = 0; i < static_cast<int>(quads.size()); ++i) {
        if (i > axis) {
            inner *= quads[i];
        } else if (i < axis) {
            outer *= quads[i];
        }
    }
    // axis_dim comes from the untouched dims, so channels are turned into quads exactly once;
    // taking quads[1] here and slicing it again would divide by four twice.
    const int64_t middle = reduce_axis ? 1 : (axis == 1 ? MetalSlices(axis_dim) : axis_dim);
    size = MTLSizeMake(Extent(inner), Extent(middle), Extent(outer));
}

// Reads the grid back by position: depth is the product before the axis, width the product after
// it, height the axis itself. The axis is kept (reduce_axis false), so axis_size is its real
// extent rather than 1.
MetalSingleAxisParams GetMetalSingleAxisParams(const DimsVector& dims, int axis, int mode) {
    MTLSize split;
    GetSingleAxisSplitSize(dims, axis, split, false);
    MetalSingleAxisParams params;
    params.input_channel = DimOf(dims, 1);
    params.outer_size = static_cast<int32_t>(split.depth);
    params.inner_size = static_cast<int32_t>(split.width);
    params.axis_size = static_cast<int32_t>(split.height);
    params.mode = mode;
    return params;
}

// A missing device and a failed allocation end in the same error, and `*buffer` is assigned only
// after success. The write-combined CPU cache mode suits memory the CPU fills once; reading it
// back from the CPU is slow.
Status NewMetalBufferWithBytes(const void* bytes, size_t length, std::shared_ptr<MTLBuffer>* buffer) {
    std::shared_ptr<MTLDevice> device = KRNMetalDeviceImpl::sharedDevice();
    std::shared_ptr<MTLBuffer> made =
        device ? device->newBufferWithBytes(bytes, length, MTLResourceCPUCacheModeWriteCombined) : nullptr;
    if (!made) {
        LOGE("Error: metal buffer of %zu bytes allocation failed\n", length);
        return Status(KRNERR_COMMAND_QUEUE, "Error: metal buffer allocation failed");
    }
    *buffer = std::move(made);
    return Status();
}

std::shared_ptr<MTLBuffer> AllocateMetalBufferFormRawBuffer1D(RawBuffer buffer, int count, Status& status) {
    if (!buffer.data<char>() || buffer.GetBytesSize() <= 0) {
        LOGE("ERROR: Data is nil \n");
        status = Status(KRNERR_MODEL_ERR, "Error: Invalid model, buffer data is nil");
        return nullptr;
    }
    if (!FloatOrHalf(buffer)) {
        LOGE("Error: DataType %d not support\n", static_cast<int>(buffer.GetDataType()));
        status = Status(KRNERR_MODEL_ERR, "bias_handle DataType is not supported");
        return nullptr;
    }
    // At least 8, then up to a multiple of four: count 5 gives 8, count 10 gives 12.
    const int64_t padded = (static_cast<int64_t>(count < 8 ? 8 : count) + 3) / 4 * 4;
    const int64_t element_size = DataTypeUtils::GetBytesSize(buffer.GetDataType());
    // Compared in bytes of the source type: for count 10 a float buffer may hold up to 48 bytes
    // and a half buffer up to 24. A shorter buffer is accepted and its missing elements stay 0.
    // This bound also keeps the copy below inside `halves`.
    if (padded * element_size < buffer.GetBytesSize()) {
        status = WrongByteSize();
        return nullptr;
    }
    // The buffer's values at the start of a zeroed area of `padded` halves.
    std::vector<uint16_t> halves(static_cast<size_t>(padded), 0);
    // Copies every value the buffer holds, not just `count`: 12 values with count 10 are all
    // uploaded. A single value is not spread over the channels.
    Status converted = HalfValues(buffer, buffer.GetDataCount(), &halves);
    if (converted != KRN_OK) {
        status = converted;
        return nullptr;
    }
    return HalfBuffer(halves, status);
}

std::shared_ptr<MTLBuffer> AllocatePackedGOIHW4MetalBufferFormRawBuffer(RawBuffer buffer, DimsVector dims, int group,
                                                                        Status& status, bool transpose) {
    return PackWeights(buffer, dims, group, transpose, false, status);
}

std::shared_ptr<MTLBuffer> AllocatePackedGOIHW16MetalBufferFormRawBuffer(RawBuffer buffer, DimsVector dims, int group,
                                                                         Status& status, bool transpose) {
    return PackWeights(buffer, dims, group, transpose, true, status);
}

std::shared_ptr<MTLBuffer> AllocatePackedNC4HW4MetalBufferFormRawBuffer(RawBuffer buffer, DimsVector dims,
                                                                        Status& status) {
    if (!FloatOrHalf(buffer)) {
        LOGE("Error: DataType %d not support\n", static_cast<int>(buffer.GetDataType()));
        status = Status(KRNERR_MODEL_ERR, "conv_res DataType is not supported");
        return nullptr;
    }
    const int64_t batch = DimOf(dims, 0);
    const int64_t channels = DimOf(dims, 1);
    const int64_t height = DimOf(dims, 2);
    const int64_t width = WidthOf(dims);
    // The order matters: each product is bounded before the next factor enters it, first channels
    // * height, then the image, then the whole batch, so none overflows 64 bits. Extra values in
    // the buffer are allowed and ignored.
    if (batch < 0 || channels < 0 || height < 0 || width < 0 || channels * height > INT32_MAX ||
        channels * height * width > buffer.GetDataCount() ||
        batch * channels * height * width > buffer.GetDataCount()) {
        status = WrongByteSize();
        return nullptr;
    }
    const int64_t image = channels * height * width;
    // The division must come first to round channels up to whole quads. With 6 channels, height 2
    // and width 3, an image has 36 values and its packed form 2 * 2 * 3 * 4 = 48.
    const int64_t packed_image = (channels + 3) / 4 * height * width * 4;
    std::vector<uint16_t> source(static_cast<size_t>(batch * image));
    Status converted = HalfValues(buffer, batch * image, &source);
    if (converted != KRN_OK) {
        status = converted;
        return nullptr;
    }
    // Zeroed because the lanes past the last channel of the final quad are not written below.
    std::vector<uint16_t> packed(static_cast<size_t>(batch * packed_image), 0);
    for (int64_t n = 0; n < batch; ++n) {
        for (int64_t c = 0; c < channels; ++c) {
            for (int64_t h = 0; h < height; ++h) {
                for (int64_t w = 0; w < width; ++w) {
                    // With those dims, element n = 1, c = 5, h = 1, w = 2 moves from 36 + (5 * 2 +
                    // 1) * 3 + 2 = 71 to 48 + (1 * 2 + 1) * 3 * 4 + 2 * 4 + 1 = 93.
                    packed[static_cast<size_t>(n * packed_image + ((c / 4) * height + h) * width * 4 + w * 4 + c % 4)] =
                        source[static_cast<size_t>(n * image + (c * height + h) * width + w)];
                }
            }
        }
    }
    return HalfBuffer(packed, status);
}

}  // namespace krni
