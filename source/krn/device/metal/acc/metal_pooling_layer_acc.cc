/*
 * Chooses between windowed and whole-plane pooling kernels and describes the window to them.
 * AllocateBufferParam makes that choice and keeps it in is_global_, which the kernel name, the
 * thread size and the group size all read, so it has to run before them. The three must agree,
 * because the global kernels work in fixed groups per slice while the others take a thread per
 * output position. Reshape and Forward check the pool type before handing over to the base class.
 */
#include "krn/device/metal/acc/metal_pooling_layer_acc.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"

namespace krni {

namespace {

// Null stands for a missing param, one of another class and an unknown pool type alike, so callers
// need a single test and report a single error.
PoolingLayerParam* PoolingParamOf(LayerParam* param) {
    auto* pooling = dynamic_cast<PoolingLayerParam*>(param);
    return pooling && (pooling->pool_type == 0 || pooling->pool_type == 1) ? pooling : nullptr;
}

Status PoolTypeUnsupported() {
    LOGE("Error: PoolingLayerParam pool_type unsupported\n");
    return Status(KRNERR_PARAM_ERR, "Error: PoolingLayerParam pool_type unsupported");
}

// The record reads kernels and strides 0 and 1 and pads 0 and 2.
bool PoolingListsValid(const PoolingLayerParam& param) {
    // The sizes are tested first, so the short-circuit keeps the element reads within the lists.
    // Pad values are not restricted.
    return param.kernels.size() >= 2 && param.strides.size() >= 2 && param.pads.size() >= 3 &&
           param.kernels[0] >= 1 && param.kernels[1] >= 1 && param.strides[0] >= 1 && param.strides[1] >= 1;
}

}  // namespace

MetalPoolingLayerAcc::~MetalPoolingLayerAcc() = default;

Status MetalPoolingLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    PoolingLayerParam* param = PoolingParamOf(layer_param_);
    if (!param) {
        return PoolTypeUnsupported();
    }
    // The kernels pool fixed windows; adaptive ones derive theirs from the
    // extents, which they would ignore.
    if (param->is_adaptive != 0) {
        const std::string message =
            "Metal Pooling: layer " + param->name + " pools adaptively, which no Metal kernel does";
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_LAYER_ERR, message);
    }
    return MetalLayerAcc::Reshape(inputs, outputs);
}

Status MetalPoolingLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The check comes before the base pass because KernelName dereferences the param without
    // testing it.
    if (!PoolingParamOf(layer_param_)) {
        return PoolTypeUnsupported();
    }
    return MetalLayerAcc::Forward(inputs, outputs);
}

Status MetalPoolingLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                 const std::vector<Blob*>& outputs) {
    PoolingLayerParam* param = PoolingParamOf(layer_param_);
    if (!param) {
        return PoolTypeUnsupported();
    }
    if (!PoolingListsValid(*param)) {
        LOGE("Error: PoolingLayerParam is invalid\n");
        return Status(KRNERR_PARAM_ERR, "Error: PoolingLayerParam is invalid");
    }
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    // Decides which kernel family fits. A 7 x 7 window on an unpadded 7 x 7 input with one output
    // position is global; with stride 1 and one end pad on both axes the output is 2 x 2, so
    // output_size is 4 and the windowed kernel is used.
    const MetalDefaultParams shape = GetDefaultMetalParams(input_dims, output_dims);
    // A window of the whole input could still have more than one output
    // position (end pads, as a same-size padding makes them), which the
    // global kernels do not write.
    is_global_ = param->kernels[0] == shape.input_width && param->kernels[1] == shape.input_height &&
                 param->pads[0] == 0 && param->pads[2] == 0 && shape.output_size == 1;
    MetalPoolParams record;
    FillMetalPlaneWords(shape, &record);
    record.kernel_x = param->kernels[0];
    record.kernel_y = param->kernels[1];
    record.stride_x = param->strides[0];
    record.stride_y = param->strides[1];
    // Pads 0 and 2 are the begin pads of width and height. End pads have no field here; their
    // effect shows only in the output extents.
    record.pad_x = param->pads[0];
    record.pad_y = param->pads[2];
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalPoolingLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Requires a param that PoolingParamOf accepts, as there is no null test here.
    const bool max = PoolingParamOf(layer_param_)->pool_type == 0;
    if (is_global_) {
        return max ? "pooling_global_max" : "pooling_global_average";
    }
    return max ? "pooling_max" : "pooling_avg";
}

Status MetalPoolingLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                               MTLSize& size) {
    // The global case gives the threads of one group; ComputeThreadgroupSize supplies how many
    // groups there are.
    size = is_global_ ? MTLSizeMake(32, 1, 1) : GetDefaultThreadSize(outputs[0]->GetBlobDesc().dims, false);
    return Status();
}

Status MetalPoolingLayerAcc::ComputeThreadgroupSize(const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs, MTLSize& size) {
    const MetalShape output = GetMetalShape(outputs[0]->GetBlobDesc().dims);
    // A batch of 2 with 10 channels has 3 slices per item, so the global case runs 6 groups, or
    // 192 threads. The cast widens the batch before the multiplication.
    size = is_global_ ? MTLSizeMake(1, 1, static_cast<NSUInteger>(output.batch) * output.slice)
                      : MTLSizeMake(0, 0, 0);
    return Status();
}

REGISTER_METAL_ACC(MetalPoolingLayerAcc, LAYER_POOLING);
REGISTER_METAL_LAYOUT(LAYER_POOLING, DATA_FORMAT_NC4HW4);

}  // namespace krni
