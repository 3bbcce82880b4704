/*
 * Converts blobs between float and int8 on the CPU, pairing inputs and outputs by index. The
 * direction is not held in the class: SetReformatType derives it from the layer parameter's two
 * data types and writes it back into that parameter, and Init, Reshape and Forward each run it
 * before anything else. ChannelScales then reads the scales and zero points from whichever blob of
 * a pair is int8. Reshape uses that read only to refuse a bad record early, while Forward repeats
 * it and hands the values to the naive conversion loops.
 */
#include "krn/device/cpu/acc/cpu_reformat_layer_acc.h"

#include <string>

#include "krn/core/blob_int8.h"
#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"
#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

// An OK result also proves that the parameter is a ReformatLayerParam, which is why Reshape and
// Forward use their own cast without a null test. On an unsupported pair reformat_type keeps its
// former value.
Status SetReformatType(LayerParam* layer_param) {
    auto* param = dynamic_cast<ReformatLayerParam*>(layer_param);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (param->src_type == DATA_TYPE_FLOAT && param->dst_type == DATA_TYPE_INT8) {
        param->reformat_type = 0;
    } else if (param->src_type == DATA_TYPE_INT8 && param->dst_type == DATA_TYPE_FLOAT) {
        param->reformat_type = 1;
    } else {
        return Status(KRNERR_LAYER_ERR, "Error: cpu layer acc got unsupported data type.");
    }
    return Status();
}

Status NoScales() {
    return Status(KRNERR_PARAM_ERR, "Error: int8 blob of reformat has no valid scales");
}

// The scale and zero point of each channel of the int8 side of a conversion,
// read by the rule of every reader of its record (Int8ScalesRefusal);
// NoScales where it has none or they do not serve its channels.
Status ChannelScales(Blob* int8_side, Int8ChannelScales* channels) {
    const std::string refusal = Int8ScalesRefusal(int8_side, channels);
    auto* blob_int8 = dynamic_cast<BlobInt8*>(int8_side);
    // An empty refusal alone is not enough: the blob must also be a BlobInt8 that carries an int
    // resource. The log tells the cases apart, while the caller gets the same status for each.
    if (!blob_int8 || !blob_int8->GetIntResource() || !refusal.empty()) {
        LOGE("Error: int8 blob %s of reformat: %s\n", int8_side->GetBlobDesc().name.c_str(),
             refusal.empty() ? "no scales" : refusal.c_str());
        return NoScales();
    }
    return Status();
}

}  // namespace

Status CpuReformatLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(SetReformatType(param), KRN_OK);
    return CpuLayerAcc::Init(context, param, resource, inputs, outputs);
}

Status CpuReformatLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(SetReformatType(param_), KRN_OK);
    // Scales that do not cover the channels at these dims fail every forward:
    // refused when the instance is made or reshaped, naming the layer.
    auto* param = dynamic_cast<ReformatLayerParam*>(param_);
    // Stops at the shorter list, so missing outputs pass here and are reported by Forward.
    for (size_t i = 0; i < inputs.size() && i < outputs.size(); ++i) {
        Blob* int8_side = param->reformat_type == 1 ? inputs[i] : outputs[i];
        Int8ChannelScales channels;
        // A blob of another type has no scales to check; Forward rejects it by its type.
        if (int8_side->GetBlobDesc().data_type == DATA_TYPE_INT8) {
            RETURN_ON_NEQ(ChannelScales(int8_side, &channels), KRN_OK);
        }
    }
    return Status();
}

Status CpuReformatLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(SetReformatType(param_), KRN_OK);
    auto* param = dynamic_cast<ReformatLayerParam*>(param_);
    if (outputs.size() < inputs.size()) {
        return Status(KRNERR_PARAM_ERR, "Error: layer has too few outputs");
    }
    // Pairs are checked and converted one at a time, so a failure at a later pair leaves the
    // earlier outputs already written.
    for (size_t i = 0; i < inputs.size(); ++i) {
        Blob* input  = inputs[i];
        Blob* output = outputs[i];
        RETURN_ON_NEQ(CheckSameCount("CpuReformatLayerAcc", input, output), KRN_OK);
        Blob* int8_side = param->reformat_type == 1 ? input : output;
        // The direction comes from the parameter, not from the blobs, so the blobs' own types are
        // compared with it before the typed accesses below.
        if (int8_side->GetBlobDesc().data_type != DATA_TYPE_INT8 ||
            (param->reformat_type == 1 ? output : input)->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
            return Status(KRNERR_LAYER_ERR, "Error: cpu layer acc got unsupported data type.");
        }
        Int8ChannelScales channels;
        RETURN_ON_NEQ(ChannelScales(int8_side, &channels), KRN_OK);
        // Over the channels its record was read for (the counts agree).
        const DimsVector& dims = int8_side->GetBlobDesc().dims;
        const int count        = static_cast<int>(channels.scale.size());
        if (param->reformat_type == 0) {
            NaiveQuantBias(BlobData<float>(input), channels.scale.data(), channels.zero.data(), count,
                           BlobData<int8_t>(output), dims);
        } else {
            NaiveDequantBias(BlobData<int8_t>(input), channels.scale.data(), channels.zero.data(), count,
                             BlobData<float>(output), dims);
        }
    }
    return Status();
}

REGISTER_CPU_ACC(CpuReformatLayerAcc, LAYER_REFORMAT);

}  // namespace krni
