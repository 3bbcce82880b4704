/*
 * Splits a packed float blob into several outputs along one axis. DoForward validates the record,
 * type, axis and extents before any data moves, then hands over to one of two kernels.
 * SplitOuterAxis copies contiguous runs, since blocks of four channels stay intact on those axes;
 * SplitChannels may have to regroup lanes, since channels are interleaved in fours. Both walk the
 * outputs in order and keep a running start position, so the order of the outputs decides which
 * part each receives.
 */
#include "krn/device/arm/acc/arm_splitv_layer_acc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

Status InvalidSplit() {
    return Status(KRNERR_PARAM_ERR, "ArmSplitVLayerAcc has invalid param, slices size != output blobs size");
}

// Channels as stored, in whole blocks of four: 5 gives 8, 8 stays 8, 0 stays 0.
int64_t Up4(int64_t channels) {
    return (channels + 3) / 4 * 4;
}

// Axis other than channels: runs of the packed view (N, C/4, D2.., 4); a blob
// of one dim is N items of one channel.
void SplitOuterAxis(const float* src, const std::vector<Blob*>& outputs, const DimsVector& in, int axis) {
    const int64_t plane = DimsVectorUtils::Count(in, 2);
    // The packed view's extents before and after the axis.
    const int64_t blocks = (DimsFunctionUtils::GetDim(in, 1) + 3) / 4;
    // For in {2, 6, 4, 5} and axis 2 there are 2 blocks, so outer is 2 * 2 = 4 and inner is 5 * 4
    // = 20 floats. Axis 0 needs a single run, with inner one whole batch item.
    const int64_t outer = axis == 0 ? 1 : in[0] * blocks * DimsVectorUtils::Count(in, 2, axis);
    const int64_t inner = axis == 0 ? blocks * plane * 4 : DimsVectorUtils::Count(in, axis + 1) * 4;
    const int64_t extent = in[axis];
    int64_t offset = 0;
    for (Blob* output : outputs) {
        const int64_t size = output->GetBlobDesc().dims[axis];
        float* dst = reinterpret_cast<float*>(GetBlobHandlePtr(output->GetHandle()));
        for (int64_t o = 0; o < outer; ++o) {
            // Source runs are extent apart, destination runs only size apart. In the example
            // above, an output of size 3 at offset 1 copies, for o = 1, from float (4 + 1) * 20 =
            // 100 to float 60.
            std::memcpy(dst + o * size * inner, src + (o * extent + offset) * inner, size * inner * sizeof(float));
        }
        offset += size;
    }
}

// Channel axis: whole blocks when every boundary falls on a block, else lane
// by lane with the pad lanes of each output's last block set to 0.
void SplitChannels(const float* src, const std::vector<Blob*>& outputs, const DimsVector& in) {
    const int64_t batch = in[0];
    const int64_t channels = in[1];
    const int64_t plane = DimsVectorUtils::Count(in, 2);
    bool aligned = true;
    // The last output is skipped because no other output starts after it: sizes 4, 8, 3 start at
    // 0, 4 and 12 and count as aligned, while 3, 5 do not. Writing j + 1 keeps an empty list from
    // wrapping the unsigned size.
    for (size_t j = 0; j + 1 < outputs.size(); ++j) {
        aligned = aligned && outputs[j]->GetBlobDesc().dims[1] % 4 == 0;
    }
    int64_t first = 0;
    for (Blob* output : outputs) {
        const int64_t oc = output->GetBlobDesc().dims[1];
        float* dst = reinterpret_cast<float*>(GetBlobHandlePtr(output->GetHandle()));
        for (int64_t n = 0; n < batch; ++n) {
            const float* src_n = src + n * Up4(channels) * plane;
            float* dst_n = dst + n * Up4(oc) * plane;
            if (aligned) {
                // first is a multiple of 4 here, so first * plane is the start of block first / 4,
                // and rounding oc up stays within the input image's own blocks.
                std::memcpy(dst_n, src_n + first * plane, Up4(oc) * plane * sizeof(float));
                continue;
            }
            for (int64_t b = 0; b < Up4(oc) / 4; ++b) {
                float* block = dst_n + b * plane * 4;
                const int64_t c0 = first + 4 * b;
                // Even in an unaligned split, a block whose four lanes are all used and that
                // starts on an input block is copied whole. With first 4 and oc 6, block 0
                // qualifies and block 1, holding two channels, does not.
                if (c0 % 4 == 0 && 4 * b + 3 < oc) {
                    std::memcpy(block, src_n + c0 * plane, plane * 4 * sizeof(float));
                    continue;
                }
                // Pad lanes read a zero with step 0, so the pixel loop has no branch.
                static const float kZero = 0.0f;
                const int64_t lanes = std::min<int64_t>(oc - 4 * b, 4);
                const float* lane[4];
                int64_t step[4];
                for (int64_t l = 0; l < 4; ++l) {
                    const int64_t c = c0 + l;
                    // Channel c sits in block c / 4 at lane c % 4. With first 3, output lane 1 is
                    // channel 4, read from lane 0 of input block 1, so one output block can draw
                    // on two input blocks.
                    lane[l] = l < lanes ? src_n + c / 4 * plane * 4 + c % 4 : &kZero;
                    step[l] = l < lanes ? 4 : 0;
                }
                for (int64_t p = 0; p < plane; ++p) {
                    block[p * 4] = lane[0][p * step[0]];
                    block[p * 4 + 1] = lane[1][p * step[1]];
                    block[p * 4 + 2] = lane[2][p * step[2]];
                    block[p * 4 + 3] = lane[3][p * step[3]];
                }
            }
        }
        first += oc;
    }
}

}  // namespace

ArmSplitVLayerAcc::~ArmSplitVLayerAcc() = default;

Status ArmSplitVLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<SplitVLayerParam*>(param_);
    // Only the number of slices is used; the sizes come from the outputs' dims.
    if (!param || inputs.empty() || param->slices.size() != outputs.size()) {
        return InvalidSplit();
    }
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    if (data_type != DATA_TYPE_FLOAT) {
        LOGE(data_type == DATA_TYPE_INT8 ? "Error: layer acc don't support datatype: %d\n"
                                         : "Error: layer acc dont support datatype: %d\n",
             static_cast<int>(data_type));
        return Status(KRNERR_MODEL_ERR, "Error: layer acc dont support datatype");
    }
    const DimsVector& in = inputs[0]->GetBlobDesc().dims;
    const int axis = param->axis;
    // A negative axis is refused, not counted from the end.
    if (axis < 0 || axis >= static_cast<int>(in.size())) {
        return InvalidSplit();
    }
    // The outputs' extents must fit the input's, or the copies read past it.
    int64_t total = 0;
    for (Blob* output : outputs) {
        const DimsVector& dims = output->GetBlobDesc().dims;
        // A negative extent would become a huge size_t in memcpy. The kernels take the other
        // extents from the input's dims, so the outputs have to share them.
        if (dims.size() != in.size() || dims[axis] < 0) {
            return InvalidSplit();
        }
        total += dims[axis];
    }
    // A smaller total is accepted, and the rest of the input along the axis is then not copied.
    if (total > in[axis]) {
        return InvalidSplit();
    }
    const float* src = reinterpret_cast<const float*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    if (axis == 1) {
        SplitChannels(src, outputs, in);
    } else {
        SplitOuterAxis(src, outputs, in, axis);
    }
    return Status();
}

bool ArmSplitVLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmSplitVLayerAcc, LAYER_SPLITV);
// The kernels index by blocks of four channels, so this is the only layout they can be registered
// for.
REGISTER_ARM_LAYOUT(LAYER_SPLITV, DATA_FORMAT_NC4HW4);

}  // namespace krni
