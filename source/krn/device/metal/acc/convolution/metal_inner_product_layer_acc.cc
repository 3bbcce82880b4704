/*
 * Computes a fully connected layer as a convolution whose single window covers the whole input
 * plane, flattened to one row. Reshape prepares the weights, then the bias, then the parameter
 * record, and Forward dispatches one kernel with them. The weights go first because a layer
 * without bias binds the weight buffer in the bias slot. The packed weights are tied to the
 * input's channels and plane, so they are rebuilt when either changes, and the shared bias slot
 * has to follow them.
 */
#include "krn/device/metal/acc/convolution/metal_inner_product_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

Status InnerProductInvalid() {
    LOGE("Error: InnerProductLayerParam is invalid\n");
    return Status(KRNERR_PARAM_ERR, "Error: InnerProductLayerParam is invalid");
}

// An input of one dim is a batch of rows of one value, as the layer's shape
// step reads it (and a Flatten from axis 1 would make it).
int InnerChannels(const std::vector<Blob*>& blobs) {
    const DimsVector& dims = blobs[0]->GetBlobDesc().dims;
    // A blob without dims counts as 0 channels, which the weight step rejects.
    return dims.empty() ? 0 : DimsFunctionUtils::GetDim(dims, 1);
}

// Every dim after the channels is one plane, as the device lays a blob out:
// an input of five dims reads as [N, C, D x H x W], as a Flatten from axis 1
// would give it.
int InnerPlane(const std::vector<Blob*>& blobs) {
    const DimsVector& dims = blobs[0]->GetBlobDesc().dims;
    // Dims of [2, 3, 4, 5] give a plane of 4 x 5 = 20, and [2, 3] gives 1.
    return dims.size() > 2 ? DimsVectorUtils::Count(dims, 2) : 1;
}

}  // namespace

MetalInnerProductLayerAcc::~MetalInnerProductLayerAcc() = default;

Status MetalInnerProductLayerAcc::isSupported(LayerParam* param, LayerResource* resource,
                                              const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The cast yields null for a null param as well as for one of another type, so both end in the
    // same error. The buffer methods below use their own casts without a null check and rely on
    // this test having passed.
    auto* inner = dynamic_cast<InnerProductLayerParam*>(param);
    if (!inner || inner->axis != 1) {
        LOGE("MetalInnerProductLayerAcc do not support axis!=1 \n");
        return Status(KRNERR_LAYER_ERR, "MetalInnerProductLayerAcc do not support axis!=1");
    }
    if (!dynamic_cast<InnerProductLayerResource*>(resource)) {
        LOGE("InnerProductLayerResource is invalid \n");
        return Status(KRNERR_LAYER_ERR, "InnerProductLayerResource is invalid");
    }
    return Status();
}

Status MetalInnerProductLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                       const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(isSupported(param, resource, inputs, outputs), KRN_OK);
    return MetalLayerAcc::Init(context, param, resource, inputs, outputs);
}

Status MetalInnerProductLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(isSupported(layer_param_, layer_resource_, inputs, outputs), KRN_OK);
    return MetalConvLayerCommon::Reshape(inputs, outputs);
}

Status MetalInnerProductLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(isSupported(layer_param_, layer_resource_, inputs, outputs), KRN_OK);
    // Calls MetalLayerAcc by name, passing over the direct parent MetalConvLayerCommon.
    return MetalLayerAcc::Forward(inputs, outputs);
}

Status MetalInnerProductLayerAcc::AllocateBufferWeight(const std::vector<Blob*>& inputs,
                                                       const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(isSupported(layer_param_, layer_resource_, inputs, outputs), KRN_OK);
    const int ic = InnerChannels(inputs), oc = InnerChannels(outputs);
    if (ic < 1 || oc < 1) {
        return InnerProductInvalid();
    }
    // Height 1 and the plane as width match the record built in AllocateBufferParam; the two must
    // change together. An input of 512 x 7 x 7 with 1000 outputs gives {1000, 512, 1, 49}, that is
    // 25088 weights per output.
    const DimsVector packed = {oc, ic, 1, InnerPlane(inputs)};
    // The packing follows the input's channels and plane: weights packed for
    // another input would pair values with the wrong elements.
    if (buffer_weight_ && packed == packed_dims_) {
        return Status();
    }
    auto* resource = dynamic_cast<InnerProductLayerResource*>(layer_resource_);
    Status status;
    // The new buffer stays in a local until the status is known, so a failed packing leaves the
    // members consistent with each other.
    std::shared_ptr<MTLBuffer> weights =
        AllocatePackedGOIHW16MetalBufferFormRawBuffer(resource->weight_handle, packed, 1, status);
    RETURN_ON_NEQ(status, KRN_OK);
    // Without a bias the weights are bound in its place (AllocateBufferBias).
    const bool bias_is_weights = buffer_bias_ && buffer_bias_ == buffer_weight_;
    // The sharing test has to come before this assignment: afterwards the bias slot would no
    // longer compare equal and would keep the old weights bound. Its null check stops two empty
    // pointers from counting as shared on the first call.
    buffer_weight_ = weights;
    if (bias_is_weights) {
        buffer_bias_ = buffer_weight_;
    }
    // Recorded only after success, so a failed repacking is tried again on the next Reshape.
    packed_dims_ = packed;
    return Status();
}

Status MetalInnerProductLayerAcc::AllocateBufferBias(const std::vector<Blob*>& inputs,
                                                     const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(isSupported(layer_param_, layer_resource_, inputs, outputs), KRN_OK);
    if (buffer_bias_) {
        return Status();
    }
    auto* param = dynamic_cast<InnerProductLayerParam*>(layer_param_);
    auto* resource = dynamic_cast<InnerProductLayerResource*>(layer_resource_);
    if (param->has_bias == 0) {
        // The slot gets a buffer even without a bias, and has_bias in the record tells the kernel
        // which case applies. This relies on the weights being in place already.
        buffer_bias_ = buffer_weight_;
        return Status();
    }
    // A shorter bias would be zero-padded silently.
    const int oc = InnerChannels(outputs);
    if (resource->bias_handle.GetDataCount() < oc) {
        return InnerProductInvalid();
    }
    Status status;
    buffer_bias_ = AllocateMetalBufferFormRawBuffer1D(resource->bias_handle, oc, status);
    return status;
}

Status MetalInnerProductLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                      const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(isSupported(layer_param_, layer_resource_, inputs, outputs), KRN_OK);
    const MetalDefaultParams shape =
        GetDefaultMetalParams(inputs[0]->GetBlobDesc().dims, outputs[0]->GetBlobDesc().dims);
    MetalInnerProductParams record;
    // The input is described as one row, so 7 x 7 becomes width 49, height 1 and size 49, while
    // the output keeps its real width and height.
    record.input_width = InnerPlane(inputs);
    record.input_height = 1;
    record.input_size = record.input_width;
    record.input_slice = shape.input_slice;
    record.output_width = shape.output_width;
    record.output_height = shape.output_height;
    record.output_size = shape.output_size;
    record.output_slice = shape.output_slice;
    record.batch = shape.batch;
    record.has_bias = dynamic_cast<InnerProductLayerParam*>(layer_param_)->has_bias;
    record.activation = -1;
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalInnerProductLayerAcc::KernelName(const std::vector<Blob*>& inputs,
                                                  const std::vector<Blob*>& outputs) {
    return "inner_product";
}

Status MetalInnerProductLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs, MTLSize& size) {
    // An output of [4, 1000, 1, 1] gives the grid (1, 250, 4), one thread per slice of four
    // outputs and batch item.
    return MetalLayerAcc::ComputeThreadSize(inputs, outputs, size);
}

REGISTER_METAL_ACC(MetalInnerProductLayerAcc, LAYER_INNER_PRODUCT);
// The slice counts in the record and the grid assume this layout, which stores channels in groups
// of four.
REGISTER_METAL_LAYOUT(LAYER_INNER_PRODUCT, DATA_FORMAT_NC4HW4);

}  // namespace krni
