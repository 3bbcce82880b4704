/*
 * Runs reductions over one or several axes, with a second pass when dropping the reduced axes
 * would change the packed layout. AllocateBufferParam checks the axes, picks the single-axis or
 * multi-axis record and, if required, creates an intermediate buffer and a squeeze record. Forward
 * then dispatches the kernel named by the concrete reduction, followed by "squeeze_common" when
 * need_squeeze_ is set. Both passes share one encoder. Kernel names and grids depend on the
 * members stored by AllocateBufferParam, so it must have succeeded first.
 */
#include "krn/device/metal/acc/metal_reduce_layer_acc.h"

#include <set>

#include "krn/core/macro.h"
#include "krn/device/metal/krn_metal_device_impl.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_compute_command_encoder.h"
#include "platform/metal/mtl_device.h"

namespace krni {

namespace {

// Logged by the caller, so the log names the operation that refused.
Status ReduceParamInvalid() {
    return Status(KRNERR_MODEL_ERR, "Error: layer param is invalid");
}

Status ReduceAxesUnsupported(const char* message) {
    LOGE("%s\n", message);
    return Status(KRNERR_LAYER_ERR, message);
}

// The reduction's axes checked against what the records can describe.
Status ReduceAxesFit(const std::vector<int>& axes, int rank) {
    // Negative axes are refused, not counted from the end, because the axes later index the dims
    // directly.
    for (int axis : axes) {
        if (axis < 0 || axis >= rank) {
            LOGE("Error: layer param is invalid: axis %d of %d dims\n", axis, rank);
            return ReduceParamInvalid();
        }
    }
    // Of six dims, axis 2 is accepted and axis 3 refused. Of five dims, axes 3 and 4 are both
    // accepted, as input_dim4 lets the kernel tell them apart within the folded width.
    if (axes.size() == 1) {
        // One width folds dims 3..; input_dim4 splits off only a fifth dim.
        return axes[0] >= 3 && rank > 5 ? ReduceAxesUnsupported("reduce axis above 2 of more than five dims not supported")
                                        : Status();
    }
    // Axes {2, 3} pass for four dims and fail for five. An empty list passes too and is then
    // handled as a multi-axis reduction without flags.
    for (int axis : axes) {
        // Flags exist for axes 0..3, and axis 3 is dim 3 alone only up to four dims.
        if (axis > 3 || (axis == 3 && rank > 4)) {
            return ReduceAxesUnsupported("reduce multi axis above 3 not supported");
        }
    }
    return Status();
}

// Words 1-11 of both reduce records.
template <typename Record>
void FillReduceShape(const MetalShape& in, const MetalShape& result, Record* record) {
    // The two record types name these fields alike, which lets one template serve both. The result
    // shape may be the intermediate one and not the output's.
    record->input_width = in.width;
    record->input_height = in.height;
    record->input_size = in.size;
    record->input_slice = in.slice;
    record->input_batch = in.batch;
    record->output_width = result.width;
    record->output_height = result.height;
    record->output_size = result.size;
    record->output_slice = result.slice;
    record->output_batch = result.batch;
    record->batch = result.batch;
}

// A private buffer of the result's NC4HW4 elements; 0x5000 when it cannot be made.
Status NewReduceIntermediate(const MetalShape& result, DataType data_type, std::shared_ptr<MTLBuffer>* buffer) {
    // One slice holds four lanes per position: batch 1, 2 slices and 20 positions make 160
    // elements, or 320 bytes at two bytes each.
    const int64_t elements = DimsVectorUtils::CheckedProduct({result.batch, result.slice, result.size, 4});
    const int64_t bytes = elements * DataTypeUtils::GetBytesSize(data_type);
    // A missing device, a count out of range and a failed allocation all end as a null buffer, so
    // one test below covers them. Private storage suffices because only kernels touch the
    // contents: the reduction writes them and the squeeze reads them.
    std::shared_ptr<MTLDevice> device = KRNMetalDeviceImpl::sharedDevice();
    *buffer = device && elements >= 0 && elements < DimsVectorUtils::kCountOverflow
                  ? device->newBufferWithLength(static_cast<NSUInteger>(bytes), MTLResourceStorageModePrivate)
                  : nullptr;
    if (!*buffer) {
        LOGE("Error: metal buffer of %lld bytes allocation failed\n", static_cast<long long>(bytes));
        return Status(KRNERR_COMMAND_QUEUE, "Error: metal buffer allocation failed");
    }
    return Status();
}

}  // namespace

MetalReduceLayerAcc::~MetalReduceLayerAcc() = default;

// Forward rejects an empty name, so a concrete reduction has to override this to run.
std::string MetalReduceLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "";
}

std::string MetalReduceLayerAcc::ReduceKernelName(const std::string& prefix, int named_axes) const {
    // Tested first because axis_ is not updated for a multi-axis reduction and may hold the value
    // of an earlier reshape.
    if (multi_axis_) {
        return prefix + "_multi_axis_common";
    }
    // Axes from named_axes on share the last name: with named_axes 3, axis 1 gives
    // "_axis_1_common" and axis 4 gives "_axis_3_common". The record's axis field still tells the
    // kernel which one is meant.
    const unsigned axis = static_cast<unsigned>(axis_) < static_cast<unsigned>(named_axes)
                              ? static_cast<unsigned>(axis_)
                              : static_cast<unsigned>(named_axes);
    return prefix + "_axis_" + std::to_string(axis) + "_common";
}

Status MetalReduceLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ReduceLayerParam*>(layer_param_);
    if (!param) {
        LOGE("Error: layer param is invalid\n");
        return ReduceParamInvalid();
    }
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const int rank = static_cast<int>(input_dims.size());
    // Has to precede the loop below, which writes keep_dims at each axis.
    RETURN_ON_NEQ(ReduceAxesFit(param->axes, rank), KRN_OK);

    DimsVector keep_dims = input_dims;
    bool moves_elements = false;
    for (int axis : param->axes) {
        keep_dims[axis] = 1;
        // Removing axis 0 or 1 moves later dims into the batch or channel place, which regroups
        // the quads. Removing an axis from 2 on leaves batch and channels where they are.
        moves_elements = moves_elements || axis < 2;
    }
    // Input {2, 6, 4, 5} reduced over axis 1 without keep_dims is first written as {2, 1, 4, 5}
    // and then squeezed to {2, 4, 5}, where the 4 has become the channel count.
    const bool need_squeeze = moves_elements && param->keep_dims == 0;
    const DimsVector result_dims = need_squeeze ? keep_dims : outputs[0]->GetBlobDesc().dims;
    const MetalShape in = GetMetalShape(input_dims);
    const MetalShape result = GetMetalShape(result_dims);

    // New buffers stay in locals until everything has succeeded, so an early return leaves the
    // members of the previous reshape intact.
    std::shared_ptr<MTLBuffer> squeeze_param_buffer, squeeze_buffer;
    if (need_squeeze) {
        const MetalShape out = GetMetalShape(outputs[0]->GetBlobDesc().dims);
        // The first six values describe the intermediate result, which is the squeeze's input, and
        // the last six the real output. The initialiser is positional, so its order must follow
        // the record's fields.
        MetalSqueezeParams squeeze = {result.width, result.height, result.size, result.slice,
                                      result.channel, result.batch, out.width,  out.height,
                                      out.size,     out.slice,    out.channel, out.batch};
        RETURN_ON_NEQ(NewMetalParamBuffer(squeeze, &squeeze_param_buffer), KRN_OK);
        // The intermediate takes the output's data type, as the reduction kernel writes to either
        // buffer in the same way.
        RETURN_ON_NEQ(NewReduceIntermediate(result, outputs[0]->GetBlobDesc().data_type, &squeeze_buffer), KRN_OK);
    }
    std::shared_ptr<MTLBuffer> record_buffer;
    const bool multi_axis = param->axes.size() != 1;
    if (multi_axis) {
        MetalMultiAxisReduceParams record = {};
        FillReduceShape(in, result, &record);
        record.input_channel = in.channel;
        // The number of lanes used in the last quad, with 0 meaning a full one: 6 channels give 2,
        // 8 give 0.
        record.input_channel_mode_4 = in.channel % 4;
        // Each axis once: a repeated axis is reduced once.
        record.reduce_length = 1;
        // Axes {2, 3, 2} of {1, 6, 4, 5} give a length of 4 * 5 = 20, where counting the repeat
        // would give 80. ReduceAxesFit has limited the axes to 0..3 here, which keeps the flag
        // index in range.
        for (int axis : std::set<int>(param->axes.begin(), param->axes.end())) {
            record.reduce_length *= input_dims[axis];
            record.reduce_flag[axis] = 1;
        }
        RETURN_ON_NEQ(NewMetalParamBuffer(record, &record_buffer), KRN_OK);
    } else {
        MetalReduceParams record = {};
        FillReduceShape(in, result, &record);
        record.axis = param->axes[0];
        record.input_channel = in.channel;
        record.input_channel_mode_4 = in.channel % 4;
        // For {1, 4, 2, 3, 5} the folded width is 15 and this is 5, from which the kernel can
        // recover dims 3 and 4. Zero says that there is no fifth dim.
        record.input_dim4 = rank == 5 ? input_dims[4] : 0;
        RETURN_ON_NEQ(NewMetalParamBuffer(record, &record_buffer), KRN_OK);
    }
    // No return on failure lies beyond this point, so flags, buffers and dims change as one set
    // and Forward does not meet a mixture of two reshapes.
    multi_axis_ = multi_axis;
    if (!multi_axis) {
        axis_ = param->axes[0];
    }
    need_squeeze_ = need_squeeze;
    param_buffer_ = record_buffer;
    squeeze_param_buffer_ = squeeze_param_buffer;
    squeeze_buffer_ = squeeze_buffer;
    result_dims_ = result_dims;
    return Status();
}

Status MetalReduceLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!dynamic_cast<ReduceLayerParam*>(layer_param_)) {
        LOGE("Error: layer param is invalid\n");
        return ReduceParamInvalid();
    }
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (encoder) {
        encoder->setLabel(GetKernelLabel());
    }
    Status status;
    const std::string name = KernelName(inputs, outputs);
    // An empty name sets the status instead of returning, so the encoder is still ended below.
    if (name.empty()) {
        LOGE("Error: empty kernel name\n");
        status = Status(KRNERR_LAYER_ERR, "empty kernel name");
    }
    MetalBandwidth bandwidth;
    if (status == KRN_OK) {
        status = context_object->load(name, encoder, &bandwidth);
    }
    if (status == KRN_OK) {
        SetBlobBuffer(encoder, inputs[0], 0);
        // The reduction writes to the intermediate when a squeeze follows, and straight to the
        // output otherwise.
        if (need_squeeze_) {
            encoder->setBuffer(squeeze_buffer_, 0, 1);
        } else {
            SetBlobBuffer(encoder, outputs[0], 1);
        }
        encoder->setBuffer(param_buffer_, 0, 2);
        // The grid follows the shape the reduction writes, which differs from the output's when
        // the result is still to be squeezed.
        status = context_object->dispatchEncoder(encoder, GetDefaultThreadSize(result_dims_, true), bandwidth);
    }
    if (status == KRN_OK && need_squeeze_) {
        // Loading the second kernel also refreshes bandwidth, which until now described the
        // reduction's kernel.
        status = context_object->load("squeeze_common", encoder, &bandwidth);
        if (status == KRN_OK) {
            // Indices 0 to 2 are bound anew: the intermediate turns from destination into source,
            // and the squeeze record replaces the reduction's.
            encoder->setBuffer(squeeze_buffer_, 0, 0);
            SetBlobBuffer(encoder, outputs[0], 1);
            encoder->setBuffer(squeeze_param_buffer_, 0, 2);
            status = context_object->dispatchEncoder(
                encoder, GetDefaultThreadSize(outputs[0]->GetBlobDesc().dims, true), bandwidth);
        }
    }
    // Reached after success and failure alike, because an encoder left open would block the
    // commit.
    if (encoder) {
        encoder->endEncoding();
    }
    context_object->commit();
    return status;
}

std::vector<std::string> MetalReduceLayerAcc::KernelNames(const std::vector<Blob*>& inputs,
                                                          const std::vector<Blob*>& outputs) {
    // Lists the names in the order Forward loads them. The second depends on need_squeeze_, so the
    // list is valid for the latest successful AllocateBufferParam.
    std::vector<std::string> names = {KernelName(inputs, outputs)};
    if (need_squeeze_) {
        names.push_back("squeeze_common");
    }
    return names;
}

// Each reduction registers its class together with the NC4HW4 layout. The slices and quad
// remainders in the records presume that layout, so a further reduction needs both lines.
REGISTER_METAL_ACC(MetalReduceL1LayerAcc, LAYER_REDUCE_L1);
REGISTER_METAL_LAYOUT(LAYER_REDUCE_L1, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalReduceLogSumLayerAcc, LAYER_REDUCE_LOG_SUM);
REGISTER_METAL_LAYOUT(LAYER_REDUCE_LOG_SUM, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalReduceMinLayerAcc, LAYER_REDUCE_MIN);
REGISTER_METAL_LAYOUT(LAYER_REDUCE_MIN, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalReduceProdLayerAcc, LAYER_REDUCE_PROD);
REGISTER_METAL_LAYOUT(LAYER_REDUCE_PROD, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalReduceSumSquareLayerAcc, LAYER_REDUCE_SUM_SQUARE);
REGISTER_METAL_LAYOUT(LAYER_REDUCE_SUM_SQUARE, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalReduceL2LayerAcc, LAYER_REDUCE_L2);
REGISTER_METAL_LAYOUT(LAYER_REDUCE_L2, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalReduceLogSumExpLayerAcc, LAYER_REDUCE_LOG_SUM_EXP);
REGISTER_METAL_LAYOUT(LAYER_REDUCE_LOG_SUM_EXP, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalReduceMaxLayerAcc, LAYER_REDUCE_MAX);
REGISTER_METAL_LAYOUT(LAYER_REDUCE_MAX, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalReduceMeanLayerAcc, LAYER_REDUCE_MEAN);
REGISTER_METAL_LAYOUT(LAYER_REDUCE_MEAN, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalReduceSumLayerAcc, LAYER_REDUCE_SUM);
REGISTER_METAL_LAYOUT(LAYER_REDUCE_SUM, DATA_FORMAT_NC4HW4);

}  // namespace krni
