/*
 * Runs 2-D convolutions: Reshape validates geometry, Forward picks a kernel by data type, and int8
 * takes its own path through ForwardInt8. That path depends on member buffers holding ratios,
 * ReLU6 limits and zero-point compensation, which Init prepares in normal mode. ForwardInt8 fills
 * in what is still empty, except the compensation, whose absence it signals to the kernel with a
 * null pointer. Forward does not repeat the geometry checks, so Reshape has to succeed first.
 */
#include "krn/device/cpu/acc/cpu_conv_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_conv_acc_utils.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

Status RecordsMissing() {
    return Status(KRNERR_MODEL_ERR, "Error: ConvLayerParam or ConvLayerResource is empty");
}

}  // namespace

CpuConvLayerAcc::CpuConvLayerAcc() : CpuScaledConvLayerAcc(LAYER_CONVOLUTION) {}

CpuConvLayerAcc::~CpuConvLayerAcc() = default;

Status CpuConvLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                             const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(CpuScaledConvLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    // In other runtime modes the int8 buffers are left to ForwardInt8, which builds them on demand
    // without the compensation.
    if (runtime_mode_ != RUNTIME_MODE_NORMAL || outputs[0]->GetBlobDesc().data_type != DATA_TYPE_INT8) {
        return Status();
    }
    RETURN_ON_NEQ(PrepareInt8(inputs, outputs, true), KRN_OK);
    // The limit follows the output scale, which may change between Inits.
    const bool relu6 = dynamic_cast<ConvLayerParam*>(param_)->activation_type == 2;
    // PrepareInt8 builds the limit only while its buffer is empty, so on a repeated Init this
    // unconditional call is what refreshes it.
    return relu6 ? BuildRelu6Max(outputs[0]) : Status();
}

Status CpuConvLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ConvLayerParam*>(param_);
    // This check has to come first: it refuses a null param and guarantees two dilation entries,
    // both of which the comparison below takes for granted.
    RETURN_ON_NEQ(CheckConvShapes(param, dynamic_cast<ConvLayerResource*>(resource_), inputs, outputs, 2, false),
                  KRN_OK);
    if (param->dilations[0] != param->dilations[1]) {
        LOGE("Error: conv dilations of width and height differ\n");
        return Status(KRNERR_PARAM_ERR, "Error: conv dilations of width and height differ");
    }
    return Status();
}

Status CpuConvLayerAcc::PrepareInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                    bool compensation) {
    auto* param    = dynamic_cast<ConvLayerParam*>(param_);
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    RETURN_ON_NEQ(BuildConvInt8Scales(param, resource, inputs, outputs, &scale_buffer_, &add_scale_buffer_), KRN_OK);
    // `compensation` is false when called from ForwardInt8, so a run never starts the pass over
    // all the weights that the compensation needs.
    if (compensation && zero_point_compensation_.GetBytesSize() == 0) {
        RETURN_ON_NEQ(BuildCompensation(inputs, outputs), KRN_OK);
    }
    if (param->activation_type == 2 && relu6_max_buffer_.GetBytesSize() == 0) {
        RETURN_ON_NEQ(BuildRelu6Max(outputs[0]), KRN_OK);
    }
    return Status();
}

// Expanding the sum of (x - xz) * (w - wz) leaves one part free of the input x: xz * (taps * wz -
// sum of w). That part is added up here over the input channels of each output channel. With 9
// taps, weights summing to 20, an input zero point of 3 and a weight zero point of 1, one input
// channel contributes 3 * (9 - 20) = -33.
Status CpuConvLayerAcc::BuildCompensation(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param    = dynamic_cast<ConvLayerParam*>(param_);
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    const int ic = inputs[0]->GetBlobDesc().dims[1], oc = outputs[0]->GetBlobDesc().dims[1];
    ChannelList<int8_t> weight_zero;
    // Missing weight zero points read as a single 0 for all channels, which reduces the term to
    // -xz * (sum of w).
    RETURN_ON_NEQ(Int8ChannelList(resource->zero_point_handle, oc, true, &weight_zero), KRN_OK);
    Int8ChannelScales input;
    RETURN_ON_NEQ(BlobChannelScales(inputs[0], &input), KRN_OK);
    // This is a view into input.zero, so `input` has to stay in scope through the loop.
    const ChannelList<int8_t> input_zero = ListOf(input.zero);

    const int ic_group = ic / param->group, oc_group = oc / param->group;
    const int taps     = param->kernels[0] * param->kernels[1];
    const int8_t* w    = resource->filter_handle.data<int8_t>();
    RawBuffer buffer(oc * static_cast<int>(sizeof(int32_t)));
    buffer.SetDataType(DATA_TYPE_INT32);
    int32_t* compensation = buffer.data<int32_t>();
    for (int c = 0; c < oc; ++c) {
        // First input channel of the group that c belongs to. With 4 inputs, 8 outputs and group
        // 2, ic_group is 2 and oc_group is 4, so c = 5 gives 5 / 4 * 2 = 2. The integer division
        // must come before the multiplication.
        const int first = c / oc_group * ic_group;
        int32_t sum     = 0;
        for (int i = 0; i < ic_group; ++i) {
            // The filter is laid out as [oc][ic / group][taps]. The cast widens c before the
            // multiplication, so the offset can pass the int range where long is wider than int.
            const int8_t* tap = w + (static_cast<long>(c) * ic_group + i) * taps;
            int32_t weights   = 0;
            for (int t = 0; t < taps; ++t) weights += tap[t];
            sum += input_zero[first + i] * (taps * weight_zero[c] - weights);
        }
        compensation[c] = sum;
    }
    zero_point_compensation_ = buffer;
    // Set only after the buffer is in place; until then ForwardInt8 passes a null compensation.
    compensation_ready_      = true;
    return Status();
}

Status CpuConvLayerAcc::BuildRelu6Max(Blob* output) {
    Int8ChannelScales output_scales;
    RETURN_ON_NEQ(BlobChannelScales(output, &output_scales), KRN_OK);
    const int oc = output->GetBlobDesc().dims[1];
    RawBuffer buffer(oc);
    buffer.SetDataType(DATA_TYPE_INT8);
    // An output scale of 0.05 gives a limit of 6 / 0.05 = 120. The output zero point is not part
    // of the value stored here.
    for (int c = 0; c < oc; ++c) buffer.data<int8_t>()[c] = float2int8(6.0f / output_scales.scale[c]);
    relu6_max_buffer_ = buffer;
    return Status();
}

Status CpuConvLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param    = dynamic_cast<ConvLayerParam*>(param_);
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    if (!param || !resource) {
        return RecordsMissing();
    }
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    // The blobs must agree because each kernel instantiation uses one element type for input and
    // output.
    if (inputs[0]->GetBlobDesc().data_type != data_type) {
        return Status(KRNERR_LAYER_ERR, "data type not support in conv");
    }
    if (data_type == DATA_TYPE_INT8) {
        return ForwardInt8(inputs, outputs);
    }
    const void* bias = param->has_bias != 0 ? resource->bias_handle.data<void>() : nullptr;
    const DimsVector& in_dims  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    // The record stores width before height while the kernel takes height first. Pads are begin
    // and end pairs per axis, so pads[0] is the left pad and pads[2] the top one.
    const int sy = param->strides[1], sx = param->strides[0], ky = param->kernels[1], kx = param->kernels[0];
    const int py = param->pads[2], px = param->pads[0];
    void* in  = BlobData<void>(inputs[0]);
    void* out = BlobData<void>(outputs[0]);
    const void* w = resource->filter_handle.data<void>();
    if (data_type == DATA_TYPE_FLOAT) {
        // One dilation serves both axes; passing dilations[1] is enough because Reshape refused
        // records where the two differ.
        NaiveConv<float, float, float, float>(in, out, w, bias, in_dims, out_dims, sy, sx, ky, kx, py, px,
                                              param->group, param->dilations[1], param->activation_type, nullptr, 0,
                                              nullptr, 0, 0, nullptr, nullptr);
    } else if (data_type == DATA_TYPE_BFP16) {
        // Filter and bias remain float here; only the blob elements are bfloat16.
        NaiveConv<bfp16_struct, float, float, bfp16_struct>(in, out, w, bias, in_dims, out_dims, sy, sx, ky, kx, py,
                                                            px, param->group, param->dilations[1],
                                                            param->activation_type, nullptr, 0, nullptr, 0, 0, nullptr,
                                                            nullptr);
    } else {
        return Status(KRNERR_LAYER_ERR, "data type not support in conv");
    }
    return Status();
}

Status CpuConvLayerAcc::ForwardInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param    = dynamic_cast<ConvLayerParam*>(param_);
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    // A constant-folding run skipped Init's preparation: build what the kernel
    // must read; without the compensation the plain kernel serves.
    RETURN_ON_NEQ(PrepareInt8(inputs, outputs, false), KRN_OK);
    const int oc = outputs[0]->GetBlobDesc().dims[1];
    ChannelList<int8_t> weight_zero;
    RETURN_ON_NEQ(Int8ChannelList(resource->zero_point_handle, oc, true, &weight_zero), KRN_OK);
    Int8ChannelScales input, output;
    RETURN_ON_NEQ(BlobChannelScales(inputs[0], &input), KRN_OK);
    RETURN_ON_NEQ(BlobChannelScales(outputs[0], &output), KRN_OK);
    // Both lists point into `input` and `output`, which therefore must live until the kernel has
    // returned.
    const ChannelList<int8_t> input_zero = ListOf(input.zero), output_zero = ListOf(output.zero);
    const bool fused   = param->fusion_type != 0;
    const void* addend = fused ? BlobData<void>(inputs[1]) : nullptr;
    // The kernel indexes the addend's zero points like the output's.
    std::vector<int8_t> add_zero_points;
    if (fused) {
        Int8ChannelScales add;
        RETURN_ON_NEQ(BlobChannelScales(inputs[1], &add), KRN_OK);
        ChannelList<int8_t> add_zero;
        // One zero point is enough when the output has one; otherwise oc are needed. With 8
        // channels and a single addend zero point of 4, the vector becomes eight copies of 4, so
        // an index valid for the output's list is valid here too.
        const int needed = output_zero.count == 1 ? 1 : oc;
        RETURN_ON_NEQ(FitChannelList(add.zero, needed, &add_zero), KRN_OK);
        // Copied by value because add_zero points into `add`, which is destroyed at the end of
        // this block, before the kernel runs.
        for (int c = 0; c < needed; ++c) add_zero_points.push_back(add_zero[c]);
    }
    const DimsVector& in_dims  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    const int relu6_count      = relu6_max_buffer_.GetBytesSize();
    // The scale count is oc because the ratios are built per output channel. relu6_count is 0
    // while no ReLU6 limit has been built, and the addend pointers are null without fusion.
    NaiveConvBias<int8_t, int8_t, int, int8_t>(
        BlobData<void>(inputs[0]), BlobData<void>(outputs[0]), resource->filter_handle.data<void>(),
        resource->bias_handle.data<void>(), in_dims, out_dims, param->strides[1], param->strides[0],
        param->kernels[1], param->kernels[0], param->pads[2], param->pads[0], param->group, param->dilations[1],
        param->activation_type, scale_buffer_.data<float>(), oc, weight_zero.data, weight_zero.count,
        input_zero.data, input_zero.count, output_zero.data, output_zero.count,
        compensation_ready_ ? zero_point_compensation_.data<int32_t>() : nullptr, relu6_max_buffer_.data<int8_t>(),
        relu6_count, param->fusion_type, addend, add_scale_buffer_.data<float>(),
        fused ? add_zero_points.data() : nullptr);
    return Status();
}

REGISTER_CPU_ACC(CpuConvLayerAcc, LAYER_CONVOLUTION);

}  // namespace krni
