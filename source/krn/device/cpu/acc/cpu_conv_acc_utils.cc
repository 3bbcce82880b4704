/*
 * Validates convolution records against their blobs and weights, and turns int8 scales into
 * per-channel ratios for the kernels. CheckConvShapes is the gate a Reshape calls; the int8 path
 * then goes through BuildConvInt8Scales, which reads weight scales and blob scales as ChannelLists
 * and divides them in BuildOutputRatio. A ChannelList only points at memory owned elsewhere, so
 * its source must outlive it. Failures return a Status, and a ratio buffer is replaced only once
 * its new content is complete.
 */
#include "krn/device/cpu/acc/cpu_conv_acc_utils.h"

#include <cfloat>

#include "krn/core/blob_int8.h"
#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

Status ParamNil() {
    return Status(KRNERR_PARAM_ERR, "Error: param is nil");
}

Status InvalidConvParam() {
    LOGE("Error: ConvLayerParam is invalid\n");
    return Status(KRNERR_PARAM_ERR, "Error: ConvLayerParam is invalid");
}

Status ResourceDoesNotFit() {
    LOGE("Error: ConvLayerResource does not fit the layer\n");
    return Status(KRNERR_PARAM_ERR, "Error: ConvLayerResource does not fit the layer");
}

Status ListDoesNotFit() {
    LOGE("Error: int8 scales or zero points do not fit the layer\n");
    return Status(KRNERR_PARAM_ERR, "Error: int8 scales or zero points do not fit the layer");
}

// For 64 channels, counts of 1, 64 or 70 pass and 32 fails. A count of 0 fails even for 0
// channels.
bool ListFits(int count, int channels) {
    return count == 1 || (count > 1 && count >= channels);
}

// A blob of rank 0 or 1 has no channel axis and counts as one channel.
int Channels(Blob* blob) {
    const DimsVector& dims = blob->GetBlobDesc().dims;
    return dims.size() > 1 ? dims[1] : 1;
}

// The size is tested before the loop so that no entry past the end is read; entries beyond `count`
// are ignored.
bool AtLeast(const std::vector<int>& values, size_t count, int minimum) {
    if (values.size() < count) return false;
    for (size_t i = 0; i < count; ++i) {
        if (values[i] < minimum) return false;
    }
    return true;
}

}  // namespace

Status FloatChannelList(const RawBuffer& buffer, int channels, ChannelList<float>* list) {
    // Integer division drops a trailing partial value: 10 bytes count as 2 floats.
    const int count = buffer.GetBytesSize() / static_cast<int>(sizeof(float));
    if (buffer.GetDataType() != DATA_TYPE_FLOAT || !ListFits(count, channels)) {
        return ListDoesNotFit();
    }
    list->data  = buffer.data<float>();
    list->count = count;
    return Status();
}

Status Int8ChannelList(const RawBuffer& buffer, int channels, bool empty_is_zero, ChannelList<int8_t>* list) {
    // Static because the list keeps a pointer to it after this function has returned.
    static const int8_t kZero = 0;
    const int count           = buffer.GetBytesSize();
    if (count == 0 && empty_is_zero) {
        list->data  = &kZero;
        list->count = 1;
        return Status();
    }
    if (!ListFits(count, channels)) {
        return ListDoesNotFit();
    }
    list->data  = buffer.data<int8_t>();
    list->count = count;
    return Status();
}

Status FitChannelList(const std::vector<int8_t>& values, int channels, ChannelList<int8_t>* list) {
    *list = ListOf(values);
    // The list is filled in even when it is refused, and it points into `values`, so the caller
    // must keep that vector alive.
    return ListFits(list->count, channels) ? Status() : ListDoesNotFit();
}

Status BlobChannelScales(Blob* blob, Int8ChannelScales* channels) {
    auto* int8_blob = dynamic_cast<BlobInt8*>(blob);
    if (!int8_blob || !int8_blob->GetIntResource()) {
        return ParamNil();
    }
    // An empty string means the record serves the blob; otherwise the text itself becomes the
    // status message.
    const std::string refusal = Int8ScalesRefusal(blob, channels);
    if (!refusal.empty()) {
        LOGE("Error: %s\n", refusal.c_str());
        return Status(KRNERR_PARAM_ERR, refusal);
    }
    return Status();
}

Status BuildOutputRatio(const ChannelList<float>& numerator, Blob* output, int channels, RawBuffer* ratio) {
    Int8ChannelScales output_scales;
    RETURN_ON_NEQ(BlobChannelScales(output, &output_scales), KRN_OK);
    const ChannelList<float> so_list = ListOf(output_scales.scale);
    if (!ListFits(numerator.count, channels) || !ListFits(so_list.count, channels)) {
        return ListDoesNotFit();
    }
    // Filled as a local and handed over at the end. An early return above leaves `ratio`
    // untouched, so a buffer that was empty stays empty and the next call tries again.
    RawBuffer buffer(channels * static_cast<int>(sizeof(float)));
    buffer.SetDataType(DATA_TYPE_FLOAT);
    float* r = buffer.data<float>();
    for (int c = 0; c < channels; ++c) {
        const float so = so_list[c];
        // A numerator of 0.02 over an output scale of 0.05 gives 0.4. A zero, negative or
        // subnormal output scale gives 0 instead of a division by it.
        r[c]           = so >= FLT_MIN ? numerator[c] / so : 0.0f;
    }
    *ratio = buffer;
    return Status();
}

Status CheckConvShapes(const ConvLayerParam* param, const ConvLayerResource* resource,
                       const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, int axes, bool deconv) {
    if (!param || !resource) {
        return ParamNil();
    }
    if (inputs.empty() || outputs.empty()) {
        return InvalidConvParam();
    }
    const DimsVector& in  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    const size_t rank     = 2 + axes;
    // The rank tests stand first so that the indexing after them stays in range.
    if (in.size() != rank || out.size() != rank || in[0] != out[0] || in[1] < 1 || out[1] < 1) {
        return InvalidConvParam();
    }
    // A spatial size of 0 is accepted here; only negative sizes are refused.
    for (size_t i = 2; i < rank; ++i) {
        if (in[i] < 0 || out[i] < 0) return InvalidConvParam();
    }
    const int group = param->group;
    // The order matters: group < 1 is tested before the two remainders, which would otherwise
    // divide by zero.
    if (!AtLeast(param->kernels, axes, 1) || !AtLeast(param->strides, axes, 1) ||
        !AtLeast(param->dilations, axes, 1) || param->pads.size() < 2 * static_cast<size_t>(axes) || group < 1 ||
        in[1] % group != 0 || out[1] % group != 0) {
        return InvalidConvParam();
    }

    const bool int8 = outputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT8;
    // Counts the weights the kernel will read. With 4 input channels, 8 output channels, group 2
    // and a 3x3 kernel, a convolution needs 8 * 2 * 3 * 3 = 144 weights, and a deconvolution 4 * 4
    // * 9, also 144. That is 144 bytes in int8 and 576 in float. The product is checked at every
    // step, and one that reaches kCountOverflow is refused below.
    int64_t weights = deconv ? DimsVectorUtils::CheckedProduct({in[1], out[1] / group})
                             : DimsVectorUtils::CheckedProduct({out[1], in[1] / group});
    for (int i = 0; i < axes; ++i) {
        weights = DimsVectorUtils::CheckedProduct({weights, param->kernels[i]});
    }
    const RawBuffer& filter = resource->filter_handle;
    const int64_t have      = int8 ? filter.GetBytesSize() : filter.GetBytesSize() / static_cast<int>(sizeof(float));
    if ((!int8 && filter.GetDataType() != DATA_TYPE_FLOAT) || weights >= DimsVectorUtils::kCountOverflow ||
        have < weights) {
        return ResourceDoesNotFit();
    }
    // Float and int32 biases both take four bytes; an empty one means none.
    const int biases = resource->bias_handle.GetBytesSize() / 4;
    // The has_bias flag is skipped for int8 because the int8 kernels are handed the bias buffer
    // regardless of it.
    if ((int8 || param->has_bias != 0) && resource->bias_handle.GetBytesSize() > 0 && biases < out[1]) {
        return ResourceDoesNotFit();
    }
    // The size test guards inputs[1]. Only the element counts are compared, so an addend with
    // other dims but the same total passes.
    if (int8 && param->fusion_type != 0 &&
        (inputs.size() < 2 || inputs[1]->GetBlobDesc().data_type != DATA_TYPE_INT8 ||
         DimsVectorUtils::Count(inputs[1]->GetBlobDesc().dims) != DimsVectorUtils::Count(out))) {
        return InvalidConvParam();
    }
    return Status();
}

Status BuildConvInt8Scales(const ConvLayerParam* param, const ConvLayerResource* resource,
                           const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                           RawBuffer* scale_buffer, RawBuffer* add_scale_buffer) {
    const int channels = Channels(outputs[0]);
    // An already filled buffer is kept as it is, so a changed output scale takes effect only after
    // the caller has emptied the buffer.
    if (scale_buffer->GetBytesSize() == 0) {
        if (resource->scale_handle.GetBytesSize() == 0) {
            return ParamNil();
        }
        ChannelList<float> weight_scales;
        RETURN_ON_NEQ(FloatChannelList(resource->scale_handle, channels, &weight_scales), KRN_OK);
        RETURN_ON_NEQ(BuildOutputRatio(weight_scales, outputs[0], channels, scale_buffer), KRN_OK);
    }
    if (param->fusion_type != 0 && add_scale_buffer->GetBytesSize() == 0) {
        Int8ChannelScales add;
        RETURN_ON_NEQ(BlobChannelScales(inputs[1], &add), KRN_OK);
        // Divides the addend's scale by the output scale, which expresses its values in output
        // steps before they are added.
        RETURN_ON_NEQ(BuildOutputRatio(ListOf(add.scale), outputs[0], channels, add_scale_buffer), KRN_OK);
    }
    return Status();
}

}  // namespace krni
