#include "krn/device/cpu/acc/cpu_concat_layer_acc.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "krn/core/blob_int8.h"
#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/layer/concat_layer.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/naive_compute/float2int8.h"

namespace krni {

namespace {

// An int8 blob's quantisation, channel by channel, and the elements of one
// channel within a batch item.
struct Quant {
    Int8ChannelScales channel;
    int64_t plane = 1;
};

// Whether the blob carries a scale resource; 0x1000 "int8 blob scale count
// does not match channels" for a record that does not serve its channels
// (Int8ScalesRefusal, whose reading fills `quant`).
Status ChannelQuant(Blob* blob, Quant* quant, bool* found) {
    auto* int8_blob = dynamic_cast<BlobInt8*>(blob);
    *found = int8_blob && int8_blob->GetIntResource();
    if (!*found) {
        return Status();
    }
    const std::string refusal = Int8ScalesRefusal(blob, &quant->channel);
    if (!refusal.empty()) {
        LOGE("%s\n", refusal.c_str());
        return Status(KRNERR_PARAM_ERR, "int8 blob scale count does not match channels");
    }
    const DimsVector& dims = blob->GetBlobDesc().dims;
    quant->plane = dims.size() > 1 ? DimsVectorUtils::Count(dims, 2) : 1;
    return Status();
}

// The quantisation of each input, then the output (`quants`, one more than
// the inputs), where the output is int8 and every blob carries its own
// (`requantise`): ChannelQuant's refusal otherwise, for the first blob whose
// scales do not cover its channels.
Status ChannelQuants(const std::vector<Blob*>& inputs, Blob* output, std::vector<Quant>* quants, bool* requantise) {
    quants->assign(inputs.size() + 1, Quant());
    *requantise = output->GetBlobDesc().data_type == DATA_TYPE_INT8;
    for (size_t k = 0; *requantise && k <= inputs.size(); ++k) {
        RETURN_ON_NEQ(ChannelQuant(k < inputs.size() ? inputs[k] : output, &(*quants)[k], requantise), KRN_OK);
    }
    return Status();
}

Status InvalidParam() {
    LOGE("Error: Concat layer param invalid\n");
    return Status(KRNERR_PARAM_ERR, "Concat layer param invalid");
}

// `count` elements of `source` from its element `from` on, at `target` from
// its element `to` on: requantised channel by channel where both blobs carry
// their quantisation (a zero output scale maps to the zero point), else
// bytes as they are (in place too: element i is read before it is written).
void WriteRun(char* target, int64_t to, const char* source, int64_t from, int64_t count, int bytes,
              const Quant* in, const Quant* out) {
    if (!in || !out) {
        std::memmove(target + to * bytes, source + from * bytes, static_cast<size_t>(count * bytes));
        return;
    }
    const Int8ChannelScales& qi = in->channel;
    const Int8ChannelScales& qo = out->channel;
    const int64_t in_channels = static_cast<int64_t>(qi.scale.size());
    const int64_t out_channels = static_cast<int64_t>(qo.scale.size());
    const int8_t* q = reinterpret_cast<const int8_t*>(source);
    for (int64_t i = 0; i < count; ++i) {
        const int64_t ci = (from + i) / in->plane % in_channels;
        const int64_t co = (to + i) / out->plane % out_channels;
        const float so = qo.scale[co];
        const float value = so != 0.0f ? static_cast<float>(q[from + i] - qi.zero[ci]) * qi.scale[ci] / so : 0.0f;
        target[to + i] = float2int8(static_cast<float>(qo.zero[co]) + value);
    }
}

}  // namespace

Status CpuConcatLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Scales that do not cover the channels at these dims fail every forward:
    // refused when the instance is made or reshaped, naming the layer.
    if (outputs.empty()) {
        return Status();
    }
    std::vector<Quant> quants;
    bool requantise = false;
    return ChannelQuants(inputs, outputs[0], &quants, &requantise);
}

Status CpuConcatLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ConcatLayerParam*>(param_);
    if (!param) {
        LOGE("Error: ConcatLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: ConcatLayerParam is nil");
    }
    if (inputs.empty() || outputs.empty()) {
        LOGE("Error: invalid inputs count\n");
        return Status(KRNERR_LAYER_ERR, "Concat layer has no input");
    }
    const DimsVector& dims0    = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    const int bytes            = ElementBytes(inputs[0]);
    // A scalar, of no dims, takes the axes of a one-element list.
    const int rank = std::max(static_cast<int>(dims0.size()), 1);
    const int axis = param->axis < 0 ? param->axis + rank : param->axis;
    if (axis < 0 || axis >= rank) {
        return InvalidParam();
    }
    // Int8 blobs that all carry their quantisation are requantised.
    std::vector<Quant> quants;
    bool requantise = false;
    RETURN_ON_NEQ(ChannelQuants(inputs, outputs[0], &quants, &requantise), KRN_OK);
    const Quant* out_quant = requantise ? &quants.back() : nullptr;
    char* output = BlobData<char>(outputs[0]);

    // One input is a copy at any rank, a scalar included: the layer removal
    // pass writes one where a network output must keep its name.
    if (inputs.size() == 1) {
        const int64_t count = ElementCount(inputs[0]);
        if (bytes == 0 || out_dims != dims0 || ElementBytes(outputs[0]) != bytes || count < 0) {
            return InvalidParam();
        }
        if (count > 0 && inputs[0]->GetHandle().base) {
            WriteRun(output, 0, BlobData<char>(inputs[0]), 0, count, bytes, out_quant ? &quants[0] : nullptr,
                     out_quant);
        }
        return Status();
    }

    // Every input must match input 0 off the axis and have input 0's element
    // size, and the output must hold exactly their sum along it.
    int64_t extent = 0;
    for (Blob* input : inputs) {
        const DimsVector& dims = input->GetBlobDesc().dims;
        if (!ConcatLayerCheckShape(dims0, dims, axis, true) || ElementBytes(input) != bytes) {
            return InvalidParam();
        }
        extent += dims[axis];
    }
    if (bytes == 0 || !ConcatLayerCheckShape(dims0, out_dims, axis, true) || out_dims[axis] != extent ||
        ElementBytes(outputs[0]) != bytes || ElementCount(outputs[0]) < 0) {
        return InvalidParam();
    }
    const int64_t outer = DimsVectorUtils::Count(dims0, 0, axis);
    const int64_t inner = DimsVectorUtils::Count(dims0, axis + 1);
    const int64_t total = out_dims[axis];

    int64_t offset = 0;
    for (size_t k = 0; k < inputs.size(); ++k) {
        Blob* input = inputs[k];
        const int64_t extent_j = input->GetBlobDesc().dims[axis];
        const int64_t block    = extent_j * inner;
        // No element: no pass over its outer rows, whether or not it has memory (often none).
        if (block == 0 || !input->GetHandle().base) {
            offset += extent_j;
            continue;
        }
        const char* source = BlobData<char>(input);
        for (int64_t n = 0; n < outer; ++n) {
            WriteRun(output, (n * total + offset) * inner, source, n * block, block, bytes,
                     out_quant ? &quants[k] : nullptr, out_quant);
        }
        offset += extent_j;
    }
    return Status();
}

REGISTER_CPU_ACC(CpuConcatLayerAcc, LAYER_CONCAT);

}  // namespace krni
