#include "krn/device/arm/acc/arm_concat_layer_acc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "krn/core/blob_int8.h"
#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/layer/layer_data_types.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/naive_compute/float2int8.h"

namespace krni {

namespace {

// The param's axis when every input has the output's rank (at least
// min_rank), matches it off the axis and the extents along it add up to the
// output's.
Status ConcatAxis(LayerParam* layer_param, const std::vector<Blob*>& inputs, Blob* output, size_t min_rank,
                  int* axis) {
    auto* param = dynamic_cast<ConcatLayerParam*>(layer_param);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DimsVector& out = output->GetBlobDesc().dims;
    const int rank = static_cast<int>(out.size());
    *axis = param->axis;
    bool valid = *axis >= 0 && *axis < rank && out.size() >= min_rank;
    int64_t extent = 0;
    for (size_t k = 0; valid && k < inputs.size(); ++k) {
        const DimsVector& dims = inputs[k]->GetBlobDesc().dims;
        valid = static_cast<int>(dims.size()) == rank;
        for (int i = 0; valid && i < rank; ++i) {
            valid = dims[i] >= 0 && (i == *axis || dims[i] == out[i]);
        }
        extent += valid ? dims[*axis] : 0;
    }
    if (!valid || extent != out[*axis]) {
        LOGE("Error: Concat layer param invalid\n");
        return Status(KRNERR_PARAM_ERR, "Concat layer param invalid");
    }
    return Status();
}

int64_t Up4(int64_t c) {
    return (c + 3) / 4 * 4;
}

// [N, ceil(C/4), D2, ..., 4]: a packed blob's elements in memory order. A
// rank-1 blob is N of one channel each.
DimsVector PackedView(const DimsVector& dims) {
    if (dims.size() == 1) {
        return {dims[0], 1, 4};
    }
    DimsVector view = dims;
    view[1] = static_cast<int>((dims[1] + 3) / 4);
    view.push_back(4);
    return view;
}

// [N, D2, ..., up4(C)]: an NHWC4 blob's bytes in memory order.
DimsVector PixelMajorView(const DimsVector& dims) {
    DimsVector view = {dims[0]};
    view.insert(view.end(), dims.begin() + 2, dims.end());
    view.push_back(static_cast<int>(Up4(dims[1])));
    return view;
}

// Appends, for each outer index, every input's run of elements from
// `position` of its view on. An input of no element has no run (and may have
// no memory to copy from).
template <typename Copy>
void ConcatRuns(const std::vector<DimsVector>& views, const DimsVector& out_view, size_t position, Copy copy) {
    const int64_t outer = DimsVectorUtils::Count(out_view, 0, static_cast<int>(position));
    const int64_t out_inner = DimsVectorUtils::Count(out_view, static_cast<int>(position));
    for (int64_t i = 0; i < outer; ++i) {
        int64_t at = i * out_inner;
        for (size_t k = 0; k < views.size(); ++k) {
            const int64_t inner = DimsVectorUtils::Count(views[k], static_cast<int>(position));
            if (inner > 0) {
                copy(k, i * inner, at, inner);
            }
            at += inner;
        }
    }
}

template <typename T>
Status ConcatPackedChannels(ArmContext* context, const std::vector<Blob*>& inputs, Blob* output) {
    const DimsVector& out = output->GetBlobDesc().dims;
    const int64_t batch = out[0];
    const int64_t hw = DimsVectorUtils::Count(out, 2);
    bool aligned = true;
    for (size_t k = 0; k + 1 < inputs.size(); ++k) {
        aligned = aligned && inputs[k]->GetBlobDesc().dims[1] % 4 == 0;
    }
    T* dst = reinterpret_cast<T*>(GetBlobHandlePtr(output->GetHandle()));
    const int64_t out_slab = Up4(out[1]) * hw;
    // An output of no element has nothing to write, and may have no memory.
    if (out_slab == 0) {
        return Status();
    }
    if (aligned) {
        for (int64_t n = 0; n < batch; ++n) {
            T* d = dst + n * out_slab;
            for (Blob* input : inputs) {
                const int64_t slab = Up4(input->GetBlobDesc().dims[1]) * hw;
                // An input of no element adds nothing, and may have no memory.
                if (slab == 0) {
                    continue;
                }
                const T* s = reinterpret_cast<const T*>(GetBlobHandlePtr(input->GetHandle())) + n * slab;
                std::memcpy(d, s, static_cast<size_t>(slab) * sizeof(T));
                d += slab;
            }
        }
        return Status();
    }
    void* work = nullptr;
    RETURN_ON_NEQ(ArmAccWorkspace(context, static_cast<size_t>(out_slab) * sizeof(T), 0, &work), KRN_OK);
    T* planes = static_cast<T*>(work);
    for (int64_t n = 0; n < batch; ++n) {
        T* p = planes;
        for (Blob* input : inputs) {
            const int64_t c = input->GetBlobDesc().dims[1];
            if (c == 0) {
                continue;
            }
            const T* s = reinterpret_cast<const T*>(GetBlobHandlePtr(input->GetHandle())) + n * Up4(c) * hw;
            UnpackC4<T, T>(p, s, static_cast<size_t>(hw), static_cast<size_t>(c));
            p += c * hw;
        }
        PackC4<T, T>(dst + n * out_slab, planes, static_cast<size_t>(hw), static_cast<size_t>(out[1]));
    }
    return Status();
}

// Per lane of an input's NHWC4 pixels, what takes its int8 values into the
// output's record, as the CPU device's join does: the input channel's scale
// over that of the output channel it lands in (a zero output scale maps to
// its zero point, pad lanes to 0), and both zero points where any is not 0.
struct Requant {
    std::vector<float> factor;
    // Empty where every zero point is 0.
    std::vector<float> in_zero, out_zero;
};

// The Requant of an input whose channels land from `first` on in the output,
// each record read as Int8ScalesRefusal reads it; 0x1000 "int8 blob scale
// count does not match channels" for a record that does not serve its
// channels.
Status RequantFactors(Blob* input, Blob* output, long first, Requant* requant) {
    const long channels = ArmPackedShape(input->GetBlobDesc().dims).channels;
    const long out_channels = ArmPackedShape(output->GetBlobDesc().dims).channels;
    Int8ChannelScales in, out;
    const std::string refusal = Int8ScalesRefusal(input, &in) + Int8ScalesRefusal(output, &out);
    if (!refusal.empty() || in.scale.size() < static_cast<size_t>(channels) ||
        out.scale.size() < static_cast<size_t>(out_channels) || first + channels > out_channels) {
        LOGE("Error: int8 concat input of %ld channels from %ld into %ld: %s\n", channels, first, out_channels,
             refusal.c_str());
        return Status(KRNERR_PARAM_ERR, "int8 blob scale count does not match channels");
    }
    const size_t lanes = static_cast<size_t>(Up4(channels));
    requant->factor.assign(lanes, 0.0f);
    std::vector<float> in_zero(lanes, 0.0f), out_zero(lanes, 0.0f);
    bool zero_points = false;
    for (long c = 0; c < channels; ++c) {
        const float so = out.scale[first + c];
        requant->factor[c] = so != 0.0f ? in.scale[c] / so : 0.0f;
        in_zero[c] = in.zero[c];
        out_zero[c] = out.zero[first + c];
        zero_points = zero_points || in.zero[c] != 0 || out.zero[first + c] != 0;
    }
    requant->in_zero = zero_points ? in_zero : std::vector<float>();
    requant->out_zero = zero_points ? out_zero : std::vector<float>();
    return Status();
}

// Whether every channel keeps its bytes.
bool KeepsBytes(const Requant& requant, long channels) {
    for (long c = 0; c < channels; ++c) {
        if (requant.factor[c] != 1.0f || (!requant.in_zero.empty() && requant.in_zero[c] != requant.out_zero[c])) {
            return false;
        }
    }
    return true;
}

// `count` bytes of NHWC4 pixels from lane `lane` on, each taken into the
// output's record by its lane's Requant, rounded half away from zero and
// saturated (in place too).
void RequantRun(const int8_t* s, int8_t* d, int64_t count, int64_t lane, const Requant& requant) {
    const std::vector<float>& factors = requant.factor;
    const int64_t lanes = static_cast<int64_t>(factors.size());
    if (requant.in_zero.empty()) {
        for (int64_t j = 0; j < count; ++j) {
            d[j] = float2int8(static_cast<float>(s[j]) * factors[(lane + j) % lanes]);
        }
        return;
    }
    for (int64_t j = 0; j < count; ++j) {
        const int64_t l = (lane + j) % lanes;
        d[j] = float2int8(requant.out_zero[l] + (static_cast<float>(s[j]) - requant.in_zero[l]) * factors[l]);
    }
}

// Each input's Requant into the output's record (RequantFactors), a channel
// landing at its own index in the output, or past the inputs before it along
// the channel axis (`axis` 1), and whether every input keeps its bytes.
Status Int8Factors(const std::vector<Blob*>& inputs, Blob* output, int axis, std::vector<Requant>* factors,
                   bool* keep) {
    factors->assign(inputs.size(), {});
    *keep = true;
    long first = 0;
    for (size_t k = 0; k < inputs.size(); ++k) {
        RETURN_ON_NEQ(RequantFactors(inputs[k], output, first, &(*factors)[k]), KRN_OK);
        const long channels = ArmPackedShape(inputs[k]->GetBlobDesc().dims).channels;
        *keep = *keep && KeepsBytes((*factors)[k], channels);
        first += axis == 1 ? channels : 0;
    }
    return Status();
}

}  // namespace

ArmConcatLayerAcc::~ArmConcatLayerAcc() = default;

Status ArmConcatLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    if (inputs.empty() || outputs.empty() || inputs[0]->GetBlobDesc().data_type != DATA_TYPE_INT8) {
        return Status();
    }
    // Scales that do not cover the channels at these dims fail every
    // forward: refused when the instance is made or reshaped, naming the
    // layer. An axis the forward refuses is its to name.
    int axis = 0;
    if (inputs.size() > 1 && ConcatAxis(param_, inputs, outputs[0], 2, &axis) != KRN_OK) {
        return Status();
    }
    std::vector<Requant> factors;
    bool keep = true;
    return Int8Factors(inputs, outputs[0], axis, &factors, &keep);
}

Status ArmConcatLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                               const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    // DoForward names a missing blob.
    if (inputs.empty() || outputs.empty() || !param_) {
        return Status();
    }
    // Types are settled when the instance is made: no reshape changes them.
    const DataType type = inputs[0]->GetBlobDesc().data_type;
    std::vector<Blob*> blobs = inputs;
    blobs.push_back(outputs[0]);
    for (Blob* blob : blobs) {
        const DataType other = blob->GetBlobDesc().data_type;
        if (other != type || (type != DATA_TYPE_INT8 && type != DATA_TYPE_FLOAT && type != DATA_TYPE_BFP16)) {
            return ArmKernelRefusal("Concat", param_->name,
                                    "joins " + DataTypeText(type) + " and " + DataTypeText(other));
        }
    }
    return Status();
}

Status ArmConcatLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // One input is a copy, as on the CPU device.
    if (inputs.empty() || outputs.empty()) {
        LOGE("Error: invalid inputs count\n");
        return Status(KRNERR_LAYER_ERR, "Concat layer has no input");
    }
    const BlobDesc& desc = inputs[0]->GetBlobDesc();
    // The element size is input 0's: every blob shares its type (Init) and
    // must share its format.
    bool same_format = outputs[0]->GetBlobDesc().data_format == desc.data_format;
    for (Blob* blob : inputs) {
        same_format = same_format && blob->GetBlobDesc().data_format == desc.data_format;
    }
    if (!same_format) {
        return Status(KRNERR_LAYER_ERR, "Unsupported data format in concat");
    }
    // One input is a copy at any rank, a scalar of no dims included.
    if (inputs.size() == 1) {
        return ExecCopy(inputs[0], outputs[0]);
    }
    if (desc.data_type == DATA_TYPE_INT8) {
        return ExecInt8(inputs, outputs);
    }
    if (desc.data_format == DATA_FORMAT_NCHW) {
        return ExecNchw(inputs, outputs);
    }
    if (desc.data_format == DATA_FORMAT_NC4HW4 || desc.data_format == DATA_FORMAT_NC8HW8) {
        return Exec(inputs, outputs);
    }
    return Status(KRNERR_LAYER_ERR, "Unsupported data format in concat");
}

Status ArmConcatLayerAcc::ExecCopy(Blob* input, Blob* output) {
    auto* param = dynamic_cast<ConcatLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // The output has the input's dims, type and format: the blob's memory as
    // laid out, pad lanes included, is the copy. A scalar takes the axes of a
    // one-element list.
    const DimsVector& dims = input->GetBlobDesc().dims;
    const int rank = std::max(static_cast<int>(dims.size()), 1);
    const int64_t bytes = ArmBlobBytes(input);
    if (param->axis < 0 || param->axis >= rank || output->GetBlobDesc().dims != dims || bytes < 0) {
        LOGE("Error: Concat layer param invalid\n");
        return Status(KRNERR_PARAM_ERR, "Concat layer param invalid");
    }
    const char* src = GetBlobHandlePtr(input->GetHandle());
    char* dst = GetBlobHandlePtr(output->GetHandle());
    if (input->GetBlobDesc().data_type == DATA_TYPE_INT8) {
        // Into the output's scale, channel by channel, as ExecInt8.
        Requant factors;
        RETURN_ON_NEQ(RequantFactors(input, output, 0, &factors), KRN_OK);
        if (!KeepsBytes(factors, ArmPackedShape(dims).channels)) {
            RequantRun(reinterpret_cast<const int8_t*>(src), reinterpret_cast<int8_t*>(dst), bytes, 0, factors);
            return Status();
        }
    }
    if (bytes > 0 && dst != src) {
        std::memcpy(dst, src, static_cast<size_t>(bytes));
    }
    return Status();
}

Status ArmConcatLayerAcc::ExecNchw(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    int axis = 0;
    RETURN_ON_NEQ(ConcatAxis(param_, inputs, outputs[0], 1, &axis), KRN_OK);
    const size_t esize = DataTypeUtils::GetBytesSize(inputs[0]->GetBlobDesc().data_type);
    char* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    std::vector<DimsVector> views;
    for (Blob* input : inputs) {
        views.push_back(input->GetBlobDesc().dims);
    }
    ConcatRuns(views, outputs[0]->GetBlobDesc().dims, axis, [&](size_t k, int64_t from, int64_t to, int64_t count) {
        std::memcpy(dst + to * esize, GetBlobHandlePtr(inputs[k]->GetHandle()) + from * esize, count * esize);
    });
    return Status();
}

Status ArmConcatLayerAcc::Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    int axis = 0;
    RETURN_ON_NEQ(ConcatAxis(param_, inputs, outputs[0], 1, &axis), KRN_OK);
    const bool bf16 = inputs[0]->GetBlobDesc().data_type == DATA_TYPE_BFP16;
    if (axis == 1) {
        return bf16 ? ConcatPackedChannels<bfp16_struct>(context_, inputs, outputs[0])
                    : ConcatPackedChannels<float>(context_, inputs, outputs[0]);
    }
    const size_t esize = bf16 ? sizeof(bfp16_struct) : sizeof(float);
    char* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    std::vector<DimsVector> views;
    for (Blob* input : inputs) {
        views.push_back(PackedView(input->GetBlobDesc().dims));
    }
    ConcatRuns(views, PackedView(outputs[0]->GetBlobDesc().dims), axis,
               [&](size_t k, int64_t from, int64_t to, int64_t count) {
                   std::memcpy(dst + to * esize, GetBlobHandlePtr(inputs[k]->GetHandle()) + from * esize,
                               count * esize);
               });
    return Status();
}

Status ArmConcatLayerAcc::ExecInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    int axis = 0;
    RETURN_ON_NEQ(ConcatAxis(param_, inputs, outputs[0], 2, &axis), KRN_OK);
    // Every input into the output's scale, channel by channel.
    std::vector<Requant> factors;
    bool keep = true;
    RETURN_ON_NEQ(Int8Factors(inputs, outputs[0], axis, &factors, &keep), KRN_OK);
    int8_t* dst = reinterpret_cast<int8_t*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    // `count` bytes of input k from its byte `from` on.
    auto copy_bytes = [&](size_t k, const int8_t* s, int8_t* d, int64_t from, int64_t count) {
        if (keep) {
            std::memcpy(d, s, static_cast<size_t>(count));
            return;
        }
        RequantRun(s, d, count, from, factors[k]);
    };
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    if (axis == 1) {
        const int64_t hw = DimsVectorUtils::Count(out, 2);
        const int64_t c_out4 = Up4(out[1]);
        for (int64_t n = 0; n < out[0]; ++n) {
            int64_t o = 0;
            for (size_t k = 0; k < inputs.size(); ++k) {
                const int64_t c = inputs[k]->GetBlobDesc().dims[1];
                const int8_t* s = reinterpret_cast<const int8_t*>(GetBlobHandlePtr(inputs[k]->GetHandle()));
                // An input of no element adds nothing, and may have no memory.
                for (int64_t p = 0; c > 0 && p < hw; ++p) {
                    copy_bytes(k, s + (n * hw + p) * Up4(c), dst + (n * hw + p) * c_out4 + o, 0, c);
                }
                o += c;
            }
        }
        return Status();
    }
    std::vector<DimsVector> views;
    for (Blob* input : inputs) {
        views.push_back(PixelMajorView(input->GetBlobDesc().dims));
    }
    ConcatRuns(views, PixelMajorView(out), axis == 0 ? 0 : axis - 1,
               [&](size_t k, int64_t from, int64_t to, int64_t count) {
                   copy_bytes(k, reinterpret_cast<const int8_t*>(GetBlobHandlePtr(inputs[k]->GetHandle())) + from,
                              dst + to, from, count);
               });
    return Status();
}

REGISTER_ARM_ACC(ArmConcatLayerAcc, LAYER_CONCAT);
REGISTER_ARM_LAYOUT(LAYER_CONCAT, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_CONCAT, DATA_FORMAT_NCHW);
REGISTER_ARM_BFP16(LAYER_CONCAT);

}  // namespace krni
