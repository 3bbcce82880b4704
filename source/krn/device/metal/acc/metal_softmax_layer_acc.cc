/*
 * Runs softmax along one axis of a blob on the Metal device. Reshape checks the axis and keeps it
 * as a non-negative number in axis_, and that field then decides the parameter record, the kernel
 * name, the thread grid and whether an extra word is bound. These choices belong together, so a
 * change to one branch on axis 1 needs the matching change in the others. Forward encodes a single
 * dispatch and carries the first failure in a status down to the shared clean-up.
 */
#include "krn/device/metal/acc/metal_softmax_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

MetalSoftmaxLayerAcc::~MetalSoftmaxLayerAcc() = default;

Status MetalSoftmaxLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<SoftmaxLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    // The layer refuses such an axis first; a wrapped one would name another dim.
    const int rank = static_cast<int>(inputs[0]->GetBlobDesc().dims.size());
    // With rank 4 the accepted range is -4 to 3: axis -1 becomes 3 and -4 becomes 0, while 4 and
    // -5 are refused.
    if (param->axis < -rank || param->axis >= rank) {
        LOGE("Error: softmax axis %d is invalid for rank %d\n", param->axis, rank);
        return Status(KRNERR_PARAM_ERR, "softmax axis is invalid");
    }
    // Stored before the base reshape is called, because the overrides that build the record and
    // name the kernel read axis_ and must not see the axis of an earlier shape.
    axis_ = param->axis < 0 ? param->axis + rank : param->axis;
    return MetalLayerAcc::Reshape(inputs, outputs);
}

Status MetalSoftmaxLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                 const std::vector<Blob*>& outputs) {
    if (axis_ == 1) {
        const MetalShape shape = GetMetalShape(outputs[0]->GetBlobDesc().dims);
        // The fifth field is the number of lanes used in a part-filled last quad: 6 channels give
        // 2 and 8 give 0. KernelName tests the same remainder.
        MetalSoftmaxChannelParams record = {shape.width, shape.height, shape.size,
                                            shape.slice, shape.channel % 4, shape.batch};
        return NewMetalParamBuffer(record, &param_buffer_);
    }
    // The mode word is the arg max/min's; softmax leaves it 0.
    const MetalSingleAxisParams record = GetMetalSingleAxisParams(inputs[0]->GetBlobDesc().dims, axis_, 0);
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalSoftmaxLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (axis_ != 1) {
        return "softmax_common";
    }
    const int channels = DimsFunctionUtils::GetDim(outputs[0]->GetBlobDesc().dims, 1);
    if (channels >= 1 && channels <= 4) {
        return "softmax_axis_1_slice_1_channel_" + std::to_string(channels);
    }
    // Six channels leave a remainder of 2 and take the first kernel, eight take the second. A
    // count of 0 fails the range test above and ends on the second as well.
    return channels % 4 != 0 ? "softmax_axis_1_common" : "softmax_axis_1_common_mode_0";
}

Status MetalSoftmaxLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                               MTLSize& size) {
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    if (axis_ == 1) {
        const MetalShape shape = GetMetalShape(dims);
        // A thread needs the whole run of channels at its position to normalise it, so the
        // channels are no part of the grid: output dims {2, 6, 8, 10} give (80, 1, 2).
        size = MTLSizeMake(shape.size, 1, shape.batch);
    } else {
        GetSingleAxisSplitSize(dims, axis_, size, true);
    }
    return Status();
}

Status MetalSoftmaxLayerAcc::SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                                   const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(MetalLayerAcc::SetKernelEncoderParam(encoder, inputs, outputs), KRN_OK);
    if (axis_ != 1) {
        // The record places no quad in its channel; with this the kernel can.
        const int32_t plane = DimsVectorUtils::Count(inputs[0]->GetBlobDesc().dims, 2);
        // For dims {1, 6, 8, 10} the word is 8 * 10 = 80. Metal's setBytes copies it, so the local
        // may go out of scope before the kernel runs.
        encoder->setBytes(&plane, sizeof(plane), 3);
    }
    return Status();
}

Status MetalSoftmaxLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Tested before an encoder is opened, so this return leaves nothing to end or commit.
    if (!dynamic_cast<SoftmaxLayerParam*>(layer_param_)) {
        return MetalLayerParamNil();
    }
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (encoder) {
        encoder->setLabel(GetKernelLabel());
    }
    Status status;
    const DataType output_type = outputs[0]->GetBlobDesc().data_type;
    if (output_type != DATA_TYPE_FLOAT && output_type != DATA_TYPE_HALF) {
        LOGE("data type(%d) is unsupported\n", static_cast<int>(output_type));
        // From here on a failure is recorded instead of returned, so that the later steps are
        // skipped but the encoder is still ended.
        status = Status(KRNERR_LAYER_ERR, "data type is unsupported");
    }
    MTLSize threads;
    if (status == KRN_OK) {
        status = ComputeThreadSize(inputs, outputs, threads);
    }
    // Passed to load and then to dispatchEncoder, which is why the dispatch has to follow a
    // successful load.
    MetalBandwidth bandwidth;
    if (status == KRN_OK) {
        status = context_object->load(KernelName(inputs, outputs), encoder, &bandwidth);
    }
    if (status == KRN_OK) {
        status = SetKernelEncoderParam(encoder, inputs, outputs);
    }
    if (status == KRN_OK) {
        status = context_object->dispatchEncoder(encoder, threads, bandwidth);
    }
    if (encoder) {
        // Metal requires an encoder to be ended before its command buffer is committed, so this
        // order is fixed.
        encoder->endEncoding();
    }
    context_object->commit();
    return status;
}

REGISTER_METAL_ACC(MetalSoftmaxLayerAcc, LAYER_SOFTMAX);
REGISTER_METAL_LAYOUT(LAYER_SOFTMAX, DATA_FORMAT_NC4HW4);

}  // namespace krni
