/*
 * Computes a guide map on the GPU from an input image and a set of constant weights: a 3x3 matrix
 * with bias, per-channel shifts and slopes, and a final projection. AllocateBufferParam checks the
 * array lengths, rebuilds the shape record on each call and has one helper per weight group
 * convert and upload its values as halves. Those weight buffers are kept across reshapes. Forward
 * does its own encoding: it loads the kernel, binds the blobs, the record and the weight buffers,
 * dispatches and commits, so the allocation must have succeeded before it.
 */
#include "krn/device/metal/acc/metal_hdr_guide_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_context.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/hdr_guide_layer_param.h"
#include "krn/utils/dims_function_utils.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

namespace {

Status HdrGuideResourceNil() {
    return Status(KRNERR_MODEL_ERR, "Error: HDRGuideLayerResource is nil");
}

// HdrHalves reads whatever is not half as float, so callers use this test first to keep other
// types away from it.
bool HdrFloatOrHalf(const RawBuffer& buffer) {
    return buffer.GetDataType() == DATA_TYPE_FLOAT || buffer.GetDataType() == DATA_TYPE_HALF;
}

// The first `count` values of a float or half buffer (which holds them) as
// half bit patterns; false when the conversion fails.
bool HdrHalves(RawBuffer buffer, int count, std::vector<uint16_t>* halves) {
    // The buffer must hold at least count values, as neither path checks its length;
    // AllocateBufferParam compares the lengths beforehand.
    halves->assign(static_cast<size_t>(count), 0);
    if (buffer.GetDataType() == DATA_TYPE_HALF) {
        // Half data is copied bit for bit, two bytes per value.
        std::memcpy(halves->data(), buffer.data<char>(), static_cast<size_t>(count) * sizeof(uint16_t));
        return true;
    }
    return ConvertFromFloatToHalf(buffer.data<float>(), halves->data(), count) == 0;
}

// Three channels of `knots` values each (value k of channel c at c * knots
// + k) as `knots` four-lane vectors (channel c of vector k at k * 4 + c,
// lane 3 zero), uploaded. Logs and refuses another type with the message.
Status HdrChannelVectors(const RawBuffer& buffer, int knots, const char* refusal, std::shared_ptr<MTLBuffer>* made) {
    // The type is tested before the conversion because HdrHalves would take an unknown type for
    // float.
    if (!HdrFloatOrHalf(buffer)) {
        LOGE("Error: DataType %d not support\n", static_cast<int>(buffer.GetDataType()));
        return Status(KRNERR_MODEL_ERR, refusal);
    }
    std::vector<uint16_t> values;
    if (!HdrHalves(buffer, 3 * knots, &values)) {
        LOGE("Error: HDR guide weights cannot be converted to half\n");
        return Status(KRNERR_MODEL_ERR, refusal);
    }
    std::vector<uint16_t> lanes(static_cast<size_t>(4 * knots), 0);
    // This turns channel-major values into one vector per knot. With 4 knots, channel 1 of knot 2
    // moves from index 1 * 4 + 2 = 6 to 2 * 4 + 1 = 9, and 12 values fill 16 lanes, with lanes 3,
    // 7, 11 and 15 left at zero.
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < knots; ++k) {
            lanes[static_cast<size_t>(k * 4 + c)] = values[static_cast<size_t>(c * knots + k)];
        }
    }
    return NewMetalBufferWithBytes(lanes.data(), lanes.size() * sizeof(uint16_t), made);
}

}  // namespace

MetalHDRGuideLayerAcc::~MetalHDRGuideLayerAcc() = default;

Status MetalHDRGuideLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<HdrGuideLayerResource*>(layer_resource_);
    if (!resource) {
        return HdrGuideResourceNil();
    }
    // The kernel reads exactly these many values of each array.
    const std::pair<const RawBuffer*, int> arrays[] = {
        {&resource->ccm_weight, 9}, {&resource->ccm_bias, 3},          {&resource->shifts, 12},
        {&resource->slopes, 12},    {&resource->projection_weight, 3}, {&resource->projection_bias, 1},
    };
    // Only float and half arrays have their length compared here. Another type passes this loop,
    // and for the bias, shifts, slopes and projection it is refused later by the helper that
    // converts them, with that helper's message.
    for (const auto& array : arrays) {
        if (HdrFloatOrHalf(*array.first) && array.first->GetDataCount() != array.second) {
            LOGE("Error: Invalid model, buffer has wrong byte size\n");
            return Status(KRNERR_MODEL_ERR, "Error: Invalid model, buffer has wrong byte size");
        }
    }
    const MetalDefaultParams record =
        GetDefaultMetalParams(inputs[0]->GetBlobDesc().dims, outputs[0]->GetBlobDesc().dims);
    // The record depends on the blob dims, so it is made anew on each call, unlike the weights.
    // The first failing step ends the sequence; weight buffers made before it remain and are
    // skipped on the next call.
    RETURN_ON_NEQ(NewMetalParamBuffer(record, &param_buffer_), KRN_OK);
    RETURN_ON_NEQ(AllocateBufferCCMWeight(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(AllocateBufferCCMBias(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(AllocateBufferSlopes(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(AllocateBufferShifts(inputs, outputs), KRN_OK);
    return AllocateBufferProjection(inputs, outputs);
}

Status MetalHDRGuideLayerAcc::AllocateBufferCCMWeight(const std::vector<Blob*>& inputs,
                                                      const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<HdrGuideLayerResource*>(layer_resource_);
    if (!resource) {
        return HdrGuideResourceNil();
    }
    // The weights do not depend on the blob shapes, so an existing buffer is reused after a
    // reshape.
    if (ccm_weight_buffer_) {
        return Status();
    }
    Status status;
    // The nine values are passed with dims {3, 3, 1, 1}, the shape of a 1x1 convolution from three
    // channels to three. The outcome comes back through status, which is returned unchanged.
    ccm_weight_buffer_ = AllocatePackedGOIHW16MetalBufferFormRawBuffer(resource->ccm_weight, {3, 3, 1, 1}, 1, status);
    return status;
}

Status MetalHDRGuideLayerAcc::AllocateBufferCCMBias(const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<HdrGuideLayerResource*>(layer_resource_);
    if (!resource) {
        return HdrGuideResourceNil();
    }
    // One knot makes a single vector: the three biases in lanes 0 to 2 and zero in lane 3.
    return ccm_bias_buffer_
               ? Status()
               : HdrChannelVectors(resource->ccm_bias, 1, "k_handle DataType is not supported", &ccm_bias_buffer_);
}

Status MetalHDRGuideLayerAcc::AllocateBufferSlopes(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<HdrGuideLayerResource*>(layer_resource_);
    if (!resource) {
        return HdrGuideResourceNil();
    }
    // Four knots for each of three channels use up the 12 values checked in AllocateBufferParam,
    // and vector k holds the slopes of knot k for all three channels.
    return slopes_buffer_
               ? Status()
               : HdrChannelVectors(resource->slopes, 4, "k_handle DataType is not supported", &slopes_buffer_);
}

Status MetalHDRGuideLayerAcc::AllocateBufferShifts(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<HdrGuideLayerResource*>(layer_resource_);
    if (!resource) {
        return HdrGuideResourceNil();
    }
    // The layout is the same as for the slopes, so vector k of both buffers belongs to the same
    // knot.
    return shifts_buffer_
               ? Status()
               : HdrChannelVectors(resource->shifts, 4, "k_handle DataType is not supported", &shifts_buffer_);
}

Status MetalHDRGuideLayerAcc::AllocateBufferProjection(const std::vector<Blob*>& inputs,
                                                       const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<HdrGuideLayerResource*>(layer_resource_);
    if (!resource) {
        return HdrGuideResourceNil();
    }
    if (projection_buffer_) {
        return Status();
    }
    // Both parts are tested before either is converted, so a bad type in one of them uploads
    // nothing.
    for (const RawBuffer* part : {&resource->projection_weight, &resource->projection_bias}) {
        if (!HdrFloatOrHalf(*part)) {
            LOGE("Error: DataType %d not support\n", static_cast<int>(part->GetDataType()));
            return Status(KRNERR_MODEL_ERR, "b_handle DataType is not supported");
        }
    }
    // P and p are read each in its own type.
    std::vector<uint16_t> weights, bias;
    // Weights and bias are converted separately because one may be float while the other is half.
    if (!HdrHalves(resource->projection_weight, 3, &weights) || !HdrHalves(resource->projection_bias, 1, &bias)) {
        LOGE("Error: HDR guide projection cannot be converted to half\n");
        return Status(KRNERR_MODEL_ERR, "b_handle DataType is not supported");
    }
    // Weights and bias share one four-lane vector of 8 bytes, with the bias in lane 3.
    const uint16_t lanes[4] = {weights[0], weights[1], weights[2], bias[0]};
    return NewMetalBufferWithBytes(lanes, sizeof(lanes), &projection_buffer_);
}

// Encodes and commits one dispatch. The slots are input 0, output 1, record 2, matrix 3, matrix
// bias 4, slopes 5, shifts 6 and projection 7, and they must match the kernel's arguments.
Status MetalHDRGuideLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    std::shared_ptr<KRNMMetalContextImpl> context_object =
        metal_context_ ? metal_context_->getMetalContextImpl() : nullptr;
    // A missing metal_context_ and a missing implementation end in the same error, before anything
    // is encoded.
    if (!context_object) {
        LOGE("context_impl is nil\n");
        return Status(KRNERR_CONTEXT_ERR, "MetalHDRGuideLayerAcc context_impl is nil");
    }
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (!encoder) {
        LOGE("encoder is nil\n");
        return Status(KRNERR_CONTEXT_ERR, "MetalHDRGuideLayerAcc encoder is nil");
    }
    encoder->setLabel(GetKernelLabel());
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    // One factor is widened first so that the product is computed in 64 bits and large planes do
    // not overflow int.
    const int64_t size = static_cast<int64_t>(DimsFunctionUtils::GetDim(dims, 3)) * DimsFunctionUtils::GetDim(dims, 2);
    // Each four-channel slice of each batch item is one row of the grid. An output of [2, 3, 8, 8]
    // has 1 slice per item, so the grid is (64, 2, 1).
    const int64_t depth =
        static_cast<int64_t>(MetalSlices(DimsFunctionUtils::GetDim(dims, 1))) * DimsFunctionUtils::GetDim(dims, 0);
    MetalBandwidth bandwidth;
    // Loading also fills the bandwidth that the dispatch needs, so a failed load skips both
    // binding and dispatch.
    Status status = context_object->load(KernelName(inputs, outputs), encoder, &bandwidth);
    if (status == KRN_OK) {
        SetBlobBuffer(encoder, inputs[0], 0);
        SetBlobBuffer(encoder, outputs[0], 1);
        encoder->setBuffer(param_buffer_, 0, 2);
        encoder->setBuffer(ccm_weight_buffer_, 0, 3);
        encoder->setBuffer(ccm_bias_buffer_, 0, 4);
        encoder->setBuffer(slopes_buffer_, 0, 5);
        encoder->setBuffer(shifts_buffer_, 0, 6);
        encoder->setBuffer(projection_buffer_, 0, 7);
        // A negative dim gives a zero extent, which the dispatch refuses.
        status = context_object->dispatchEncoder(encoder,
                                                 MTLSizeMake(size > 0 ? static_cast<NSUInteger>(size) : 0,
                                                             depth > 0 ? static_cast<NSUInteger>(depth) : 0, 1),
                                                 bandwidth);
    }
    // Ending and committing happen on failure too: Metal requires an encoder to be ended before
    // its command buffer is committed. The status of the load or the dispatch is still what the
    // caller gets.
    encoder->endEncoding();
    context_object->commit();
    return status;
}

std::string MetalHDRGuideLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "hdr_guide";
}

REGISTER_METAL_ACC(MetalHDRGuideLayerAcc, LAYER_HDRGUIDE);
REGISTER_METAL_LAYOUT(LAYER_HDRGUIDE, DATA_FORMAT_NC4HW4);

}  // namespace krni
