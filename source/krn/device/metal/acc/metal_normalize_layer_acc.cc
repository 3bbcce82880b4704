/*
 * Divides the channels at each position by their norm of order 1 or 2 with a Metal kernel.
 * AllocateBufferParam refuses a parameter no kernel computes and turns output 0's shape plus
 * epsilon into the record in param_buffer_; Forward later checks the same parameter, picks the
 * kernel by name and dispatches it. The record must exist before Forward encodes, and it describes
 * the shape it was built for, so a new output shape needs a new record.
 */
#include "krn/device/metal/acc/metal_normalize_layer_acc.h"

#include <climits>
#include <string>

#include "krn/core/macro.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "krn/layer/normalize_rule.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

namespace {

Status NormalizeParamNil() {
    LOGE("Error: layer param is nil\n");
    return Status(KRNERR_MODEL_ERR, "Error: layer param is nil");
}

// The refusal of a parameter the kernels do not compute, logged; OK else:
// the kind's rule (which the layer's shape step refuses first), then the
// orders the library has kernels for.
Status NormalizeParamSupported(const NormalizeLayerParam& param) {
    // An order fault is let through to the test on p below, whose message can name the order and
    // the layer.
    switch (NormalizeFaultOf(param)) {
        case NormalizeFault::kAxis:
            LOGE("MetalNormalizeLayerAcc do not support axis!=1\n");
            return Status(KRNERR_LAYER_ERR, "MetalNormalizeLayerAcc do not support axis!=1");
        case NormalizeFault::kAcrossSpatial:
            // One norm over a whole sample is another computation than the kernels'.
            LOGE("MetalNormalizeLayerAcc do not support across_spatial\n");
            return Status(KRNERR_LAYER_ERR, "MetalNormalizeLayerAcc do not support across_spatial");
        case NormalizeFault::kOrder:
        case NormalizeFault::kNone:
            break;
    }
    // INT_MAX and INT_MIN stand for the largest and smallest value, so they are worded separately;
    // p = 3 reads "a norm of order 3".
    if (param.p != 1 && param.p != 2) {
        const std::string norm = param.p == INT_MAX   ? "the largest value"
                                 : param.p == INT_MIN ? "the smallest value"
                                                      : "a norm of order " + std::to_string(param.p);
        const std::string message =
            "Metal Normalize: layer " + param.name + " divides by " + norm + ", which no Metal kernel computes";
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_LAYER_ERR, message);
    }
    return Status();
}

}  // namespace

MetalNormalizeLayerAcc::~MetalNormalizeLayerAcc() = default;

Status MetalNormalizeLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<NormalizeLayerParam*>(layer_param_);
    if (!param) {
        return NormalizeParamNil();
    }
    // Refused when the layer is made, not at every Forward.
    RETURN_ON_NEQ(NormalizeParamSupported(*param), KRN_OK);
    const MetalShape shape = GetMetalShape(outputs[0]->GetBlobDesc().dims);
    MetalNormalizeParams record;
    record.width = shape.width;
    record.height = shape.height;
    record.size = shape.size;
    record.slice = shape.slice;
    record.batch = shape.batch;
    record.epsilon = param->epsilon;
    return NewMetalParamBuffer(record, &param_buffer_);
}

// Does not check p itself: the name is only as good as the NormalizeParamSupported check made
// before it.
std::string MetalNormalizeLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<NormalizeLayerParam*>(layer_param_);
    if (!param) {
        return "";
    }
    // Up to four channels fit one slice and get a kernel for their exact count; beyond that only
    // the fill of the last slice matters. With p = 2, 3 channels give
    // "normaliz_2_axis_1_slice_1_channel_3", 10 give "normaliz_2_axis_1_common_channel_2" and 8
    // end in 0, a full last slice.
    const int channels = GetMetalShape(outputs[0]->GetBlobDesc().dims).channel;
    const bool one_slice = channels >= 1 && channels <= 4;
    return "normaliz_" + std::to_string(param->p) +
           (one_slice ? "_axis_1_slice_1_channel_" + std::to_string(channels)
                      : "_axis_1_common_channel_" + std::to_string(channels % 4));
}

Status MetalNormalizeLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<NormalizeLayerParam*>(layer_param_);
    if (!param) {
        return NormalizeParamNil();
    }
    // Returns are direct up to here because no encoder is open yet. Once one is, a failure is kept
    // in status so that control still reaches endEncoding and commit.
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (encoder) {
        encoder->setLabel(GetKernelLabel());
    }
    const MetalShape shape = GetMetalShape(outputs[0]->GetBlobDesc().dims);
    Status status = NormalizeParamSupported(*param);
    MetalBandwidth bandwidth;
    if (status == KRN_OK) {
        status = context_object->load(KernelName(inputs, outputs), encoder, &bandwidth);
    }
    if (status == KRN_OK) {
        status = SetKernelEncoderParam(encoder, inputs, outputs);
    }
    if (status == KRN_OK) {
        // The grid has no slice axis, since a norm needs all channels of its position in one
        // thread. A 4 x 5 output of batch 2 runs on (20, 1, 2), 40 threads.
        status = context_object->dispatchEncoder(encoder, MTLSizeMake(shape.size, 1, shape.batch), bandwidth);
    }
    if (encoder) {
        encoder->endEncoding();
    }
    context_object->commit();
    return status;
}

REGISTER_METAL_ACC(MetalNormalizeLayerAcc, LAYER_NORMALIZE);
REGISTER_METAL_LAYOUT(LAYER_NORMALIZE, DATA_FORMAT_NC4HW4);

}  // namespace krni
