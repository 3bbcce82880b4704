/*
 * Joins blobs along one axis on the GPU in one of three ways: a plain copy for one input, a single
 * dispatch that reads both inputs when two are joined over the channels, or one dispatch per input
 * at a growing offset. AllocateBufferParam chooses the way, keeps it in copy_ and
 * two_input_channel_concat_, and builds the matching record. Forward and KernelNames read those
 * flags, so they depend on AllocateBufferParam having run for the current inputs. The record's
 * layout differs between the ways, so flags, record and kernel must stay in step.
 */
#include "krn/device/metal/acc/metal_concat_layer_acc.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "krn/core/macro.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

MetalConcatLayerAcc::~MetalConcatLayerAcc() = default;

Status MetalConcatLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ConcatLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    const int axis = param->axis;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    // One input is a copy at any rank, a scalar of no dims included (a
    // scalar takes the axes of a one-element list).
    copy_ = inputs.size() == 1;
    // The minimum of 1 lets a lone scalar pass with axis 0. Several scalars keep rank 0, so any
    // axis is refused for them.
    const int rank = copy_ ? std::max(static_cast<int>(output_dims.size()), 1) : static_cast<int>(output_dims.size());
    // The layer stores the axis normalised; a record from elsewhere may not.
    if (axis < 0 || axis >= rank) {
        LOGE("Error: concat axis %d is invalid\n", axis);
        return Status(KRNERR_PARAM_ERR, "ConcatLayer axis is invalid");
    }
    // Needs exactly two inputs, so it can never be true together with copy_.
    two_input_channel_concat_ = axis == 1 && inputs.size() == 2;
    if (copy_) {
        // The output has the input's dims: every quad of the blob, pad lanes
        // included, moves as one run of "concat_common".
        if (inputs[0]->GetBlobDesc().dims != output_dims) {
            LOGE("Error: concat of one input into other dims\n");
            return Status(KRNERR_PARAM_ERR, "Concat layer param invalid");
        }
        const MetalShape shape = GetMetalShape(output_dims);
        MetalConcatParams record;
        // The blob is treated as one flat run of quads: [2, 6, 3, 4] gives 2 * 2 * 12 = 48.
        record.inner_size = shape.batch * shape.slice * shape.size;
        record.axis_size = 1;
        record.outer_size = 1;
        return NewMetalParamBuffer(record, &param_buffer_);
    }
    // The second input rarely has to start on a quad boundary: 6 and 5 channels make 11 in 3
    // output slices, with the second input starting at lane 2 of quad 1. The record therefore
    // carries channel counts next to slice counts for both inputs.
    if (two_input_channel_concat_) {
        const MetalShape first = GetMetalShape(inputs[0]->GetBlobDesc().dims);
        const MetalShape second = GetMetalShape(inputs[1]->GetBlobDesc().dims);
        const MetalShape output = GetMetalShape(output_dims);
        MetalConcatChannelParams record = {};
        record.input_size = first.size;
        record.input_channel_0 = first.channel;
        record.input_slice_0 = first.slice;
        record.input_channel_1 = second.channel;
        record.input_slice_1 = second.slice;
        record.output_size = output.size;
        record.output_channel = output.channel;
        record.output_slice = output.slice;
        record.batch = output.batch;
        return NewMetalParamBuffer(record, &param_buffer_);
    }
    DimsVector quads = output_dims;
    if (quads.size() > 1) {
        // From here the products count quads, not channels. This is done on a copy, as the
        // output's dims must keep the true channel count; rank 1 has no channel dim to convert.
        quads[1] = MetalSlices(quads[1]);
    }
    MetalConcatParams record;
    // An output of [2, 12, 4, 5] joined on axis 2 has quad dims [2, 3, 4, 5], hence inner_size 5,
    // axis_size 4 and outer_size 2 * 3 = 6.
    record.inner_size = DimsFunctionUtils::GetDimProduct(quads, axis + 1);
    record.axis_size = DimsFunctionUtils::GetDim(quads, axis);
    record.outer_size = axis > 0 ? DimsFunctionUtils::GetDimProduct(quads, 0, axis) : 1;
    return NewMetalParamBuffer(record, &param_buffer_);
}

Status MetalConcatLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Tested before an encoder is requested, so this return leaves nothing to end.
    auto* param = dynamic_cast<ConcatLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (encoder) {
        encoder->setLabel(GetKernelLabel());
    }
    const std::string kernel = KernelNames(inputs, outputs)[0];
    MetalBandwidth bandwidth;
    Status status;
    // The grid is that of the output, one thread per output quad, because the quad at the seam can
    // take lanes from both inputs.
    if (two_input_channel_concat_) {
        status = context_object->load(kernel, encoder, &bandwidth);
        if (status == KRN_OK) {
            SetBlobBuffer(encoder, inputs[0], 0);
            SetBlobBuffer(encoder, inputs[1], 1);
            SetBlobBuffer(encoder, outputs[0], 2);
            encoder->setBuffer(param_buffer_, 0, 3);
            const MetalShape output = GetMetalShape(outputs[0]->GetBlobDesc().dims);
            status = context_object->dispatchEncoder(encoder, MTLSizeMake(output.size, output.slice, output.batch),
                                                     bandwidth);
        }
    } else if (copy_) {
        const MetalShape shape = GetMetalShape(outputs[0]->GetBlobDesc().dims);
        const int32_t quads = shape.batch * shape.slice * shape.size;
        // The copy goes through the same bindings as the per-input loop below: a single input that
        // starts at 0 and has extent 1 along an axis of size 1, matching the record built for this
        // case.
        const int32_t offset = 0;
        const int32_t extent = 1;
        // A blob of no element has nothing to copy (and a grid of no thread
        // cannot be dispatched).
        if (DimsVectorUtils::CheckedCount(inputs[0]->GetBlobDesc().dims) != 0) {
            status = context_object->load(kernel, encoder, &bandwidth);
            if (status == KRN_OK) {
                SetBlobBuffer(encoder, inputs[0], 0);
                SetBlobBuffer(encoder, outputs[0], 1);
                encoder->setBuffer(param_buffer_, 0, 2);
                encoder->setBytes(&offset, sizeof(offset), 3);
                encoder->setBytes(&extent, sizeof(extent), 4);
                encoder->setBytes(&shape.channel, sizeof(shape.channel), 5);
                status = context_object->dispatchEncoder(encoder, MTLSizeMake(quads, 1, 1), bandwidth);
            }
        }
    } else {
        const int axis = param->axis;
        int32_t offset = 0;
        for (Blob* input : inputs) {
            const DimsVector& dims = input->GetBlobDesc().dims;
            const int32_t along = DimsFunctionUtils::GetDim(dims, axis);
            // On the channel axis the extent is in quads while the offset advances in channels.
            // Inputs of 3, 5 and 4 channels get offsets 0, 3 and 8 with extents 1, 2 and 1, which
            // lets the kernel find the starting lane. On other axes both use the same unit.
            const int32_t extent = axis == 1 ? MetalSlices(along) : along;
            const int32_t channel = DimsFunctionUtils::GetDim(dims, 1);
            // An input of no element adds nothing (and a grid of no thread
            // cannot be dispatched).
            if (DimsVectorUtils::CheckedCount(dims) == 0) {
                continue;
            }
            status = context_object->load(kernel, encoder, &bandwidth);
            if (status != KRN_OK) {
                break;
            }
            SetBlobBuffer(encoder, input, 0);
            SetBlobBuffer(encoder, outputs[0], 1);
            encoder->setBuffer(param_buffer_, 0, 2);
            // setBytes copies the value during the call, so changing offset for the next input
            // does not disturb a dispatch already encoded.
            encoder->setBytes(&offset, sizeof(offset), 3);
            encoder->setBytes(&extent, sizeof(extent), 4);
            encoder->setBytes(&channel, sizeof(channel), 5);
            MTLSize threads;
            // Sized by this input's dims and not the output's, so the dispatch covers just its own
            // share of the result.
            GetSingleAxisSplitSize(dims, axis, threads, false);
            status = context_object->dispatchEncoder(encoder, threads, bandwidth);
            if (status != KRN_OK) {
                break;
            }
            // Advanced after a successful dispatch, so the next input starts where this one ends.
            offset += along;
        }
    }
    // The breaks above lead here as well, so the encoder is ended after a failure too. The commit
    // is also requested then, and status still returns the error that stopped the work.
    if (encoder) {
        encoder->endEncoding();
    }
    context_object->commit();
    return status;
}

std::vector<std::string> MetalConcatLayerAcc::KernelNames(const std::vector<Blob*>& inputs,
                                                          const std::vector<Blob*>& outputs) {
    if (two_input_channel_concat_) {
        return {"concat_axis_1_common"};
    }
    auto* param = dynamic_cast<ConcatLayerParam*>(layer_param_);
    // A copy on axis 1 takes "concat_common" because whole quads move and no lane shifts.
    // "concat_axis_1" is left for three or more inputs joined over the channels.
    return {param && param->axis == 1 && !copy_ ? "concat_axis_1" : "concat_common"};
}

REGISTER_METAL_ACC(MetalConcatLayerAcc, LAYER_CONCAT);
REGISTER_METAL_LAYOUT(LAYER_CONCAT, DATA_FORMAT_NC4HW4);

}  // namespace krni
