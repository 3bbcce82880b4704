/*
 * Normalises runs of trailing dims on the GPU, with the scale and bias taken from the second and
 * third inputs. One helper checks the layer and splits the dims into outer runs of inner elements;
 * AllocateBufferParam stores that split in the record, and Forward works it out again to size its
 * dispatch. The record must therefore have been built for the same shapes before Forward runs.
 * Blobs are kept in NCHW, where the elements of one run lie next to each other.
 */
#include "krn/device/metal/acc/metal_layer_norm_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

namespace {

// The groups of one layer norm: `outer` runs of `inner` elements.
struct LayerNormGroups {
    int outer = 0;
    int inner = 0;
};

// Finds the split for the current shapes. With input and output [2, 3, 4, 5] and reduce_dims_size
// 2, axis is 2, outer is 2 x 3 = 6 and inner is 4 x 5 = 20. On an error the caller must not use
// the groups.
Status LayerNormGroupsOf(LayerParam* layer_param, const std::vector<Blob*>& inputs,
                         const std::vector<Blob*>& outputs, LayerNormGroups* groups) {
    auto* param = dynamic_cast<LayerNormLayerParam*>(layer_param);
    if (!param) {
        LOGE("Error: layer param is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: layer param is nil");
    }
    if (inputs.size() < 3) {
        LOGE("MetalLayerNormLayerAcc needs data, scale and bias inputs\n");
        return Status(KRNERR_LAYER_ERR, "MetalLayerNormLayerAcc needs data, scale and bias inputs");
    }
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const int rank = static_cast<int>(input_dims.size());
    const int axis = rank - param->reduce_dims_size;
    // Keeps axis within 0..rank - 1, so that at least one dim is normalised and the counts below
    // start inside the dims.
    if (param->reduce_dims_size < 1 || axis < 0) {
        LOGE("Error: MetalLayerNormLayerAcc reduce_dims_size %d does not fit rank %d\n", param->reduce_dims_size,
             rank);
        return Status(KRNERR_PARAM_ERR, "Error: MetalLayerNormLayerAcc reduce_dims_size does not fit the rank");
    }
    groups->outer = DimsVectorUtils::Count(input_dims, 0, axis);
    // Counted on the output with an axis taken from the input's rank, so the two blobs need the
    // same rank for the split to line up.
    groups->inner = DimsVectorUtils::Count(outputs[0]->GetBlobDesc().dims, axis);
    if (groups->outer <= 0 || groups->inner <= 0) {
        LOGE("Error: blob count is zero\n");
        return Status(KRNERR_INST_ERR, "Error: blob count is zero");
    }
    return Status();
}

}  // namespace

MetalLayerNormLayerAcc::~MetalLayerNormLayerAcc() = default;

std::vector<DataFormat> MetalLayerNormLayerAcc::SupportDataFormat(DataType data_type, int dims_size,
                                                                  BlobType blob_type) {
    return {DATA_FORMAT_NCHW};
}

Status MetalLayerNormLayerAcc::ConfigBuffer2MetalBlobDesc(BlobDesc& desc) {
    // The same format SupportDataFormat reports, so constant scales and biases are laid out like
    // the blobs.
    desc.data_format = DATA_FORMAT_NCHW;
    return Status();
}

Status MetalLayerNormLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    LayerNormGroups groups;
    RETURN_ON_NEQ(LayerNormGroupsOf(layer_param_, inputs, outputs, &groups), KRN_OK);
    const MetalShape in = GetMetalShape(inputs[0]->GetBlobDesc().dims);
    const MetalShape out = GetMetalShape(outputs[0]->GetBlobDesc().dims);
    MetalLayerNormParams record;
    record.input_width = in.width;
    record.input_height = in.height;
    record.input_size = in.size;
    record.input_slice = in.slice;
    record.output_width = out.width;
    record.output_height = out.height;
    record.output_size = out.size;
    record.output_slice = out.slice;
    record.zero = 0;
    record.batch = out.batch;
    record.inner_size = groups.inner;
    record.outer_size = groups.outer;
    // The plain cast holds because LayerNormGroupsOf has already returned an error for a param of
    // another type.
    record.epsilon = static_cast<LayerNormLayerParam*>(layer_param_)->eps;
    return NewMetalParamBuffer(record, &param_buffer_);
}

Status MetalLayerNormLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    LayerNormGroups groups;
    // Runs before an encoder is taken, so a refused shape leaves nothing to end or commit.
    RETURN_ON_NEQ(LayerNormGroupsOf(layer_param_, inputs, outputs, &groups), KRN_OK);
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (encoder) {
        encoder->setLabel(GetKernelLabel());
    }
    MetalBandwidth bandwidth;
    Status status = context_object->load(KernelName(inputs, outputs), encoder, &bandwidth);
    if (status == KRN_OK) {
        // These indices are the kernel's argument slots and differ from the usual input 0, output
        // 1 order, as scale and bias come between data and output.
        SetBlobBuffer(encoder, inputs[0], 0);
        SetBlobBuffer(encoder, inputs[1], 1);
        SetBlobBuffer(encoder, inputs[2], 2);
        SetBlobBuffer(encoder, outputs[0], 3);
        encoder->setBuffer(param_buffer_, 0, 4);
        // One threadgroup per run: outer = 6 gives six groups of 32 threads, and inner reaches the
        // kernel only through the record.
        encoder->dispatchThreadgroups(MTLSizeMake(1, 1, static_cast<NSUInteger>(groups.outer)),
                                      MTLSizeMake(32, 1, 1));
    }
    // Ended even when load failed, since Metal requires an encoder to be closed before its command
    // buffer is committed.
    if (encoder) {
        encoder->endEncoding();
    }
    context_object->commit();
    return status;
}

std::string MetalLayerNormLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "layer_norm";
}

REGISTER_METAL_ACC(MetalLayerNormLayerAcc, LAYER_LAYER_NORM);
REGISTER_METAL_LAYOUT(LAYER_LAYER_NORM, DATA_FORMAT_NCHW);

}  // namespace krni
