/*
 * Runs a grouped convolution by cutting the filter, bias, scales and blobs into equal parts per
 * channel group and giving each part to its own ordinary convolution. Init slices the resources
 * once, builds one small input and output blob per group and creates the sub-convolutions. Reshape
 * refreshes the shared group record and the blob shapes before it reshapes each of them. DoForward
 * walks the batch, points the group blobs at the right memory and runs the groups in order. Where
 * groups do not sit on block boundaries, the data passes through packed scratch on the way in, on
 * the way out, or both.
 */
#include "krn/device/arm/acc/convolution/arm_conv_layer_group.h"

#include <cstring>

#include "krn/core/blob_int8.h"
#include "krn/core/macro.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_acc_factory.h"
#include "krn/device/arm/acc/convolution/arm_conv_utils.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/utils/data_type_utils.h"

namespace krni {

namespace {

// Rounds x up to a multiple of unit for non-negative x: with unit 4, 5 becomes 8 and 8 stays 8.
long RoundUpTo(long x, long unit) {
    return (x + unit - 1) / unit * unit;
}

// Slice g of `group` equal slices of the buffer, or a copy of its only value.
RawBuffer SliceOf(const RawBuffer& whole, int g, int group, bool one_value_to_all) {
    const int bytes = whole.GetBytesSize();
    const int elem = DataTypeUtils::GetBytesSize(whole.GetDataType());
    // A buffer holding exactly one element serves every group, so it is copied whole; dividing its
    // bytes by the group count would leave nothing usable.
    if (one_value_to_all && bytes == elem) {
        RawBuffer copy(bytes, whole.data<char>());
        copy.SetDataType(whole.GetDataType());
        return copy;
    }
    // The split is by bytes, so callers rely on the buffer holding the same number of whole
    // elements for each group. 576 bytes in 2 groups give slices of 288, and group 1 starts at
    // byte 288.
    const int slice = bytes / group;
    RawBuffer part(slice, whole.data<char>() + static_cast<size_t>(g) * slice);
    part.SetDataType(whole.GetDataType());
    return part;
}

// Group g's part of a per-channel list of at least `channels` values (slices
// of channels / group values), or a copy of a one-value list; an empty list
// stays empty. 0x1000 "int8 blob scale count does not match channels" for
// any other length: slicing it by bytes would misalign the values.
Status SliceChannelList(const RawBuffer& whole, int g, int group, long channels, RawBuffer* part) {
    // The byte size is tested first, so an empty list counts as 0 without asking for its element
    // count.
    const int count = whole.GetBytesSize() > 0 ? whole.GetDataCount() : 0;
    if (count == 0 || count == 1) {
        *part = SliceOf(whole, g, group, true);
        return Status();
    }
    // Only a short list is refused. A longer one is accepted, and the slices then cover just its
    // first `channels` values.
    if (count < channels) {
        LOGE("int8 blob scale count does not match channels: %d for %ld\n", count, channels);
        return Status(KRNERR_PARAM_ERR, "int8 blob scale count does not match channels");
    }
    const int elem = DataTypeUtils::GetBytesSize(whole.GetDataType());
    // The slice is sized from the channel count, not from the buffer's length. With 6 channels, 2
    // groups and 4-byte values, group 1 takes 3 values from byte 12, even if the list has spare
    // values at its end.
    const long per_group = channels / group;
    RawBuffer slice(static_cast<int>(per_group * elem), whole.data<char>() + g * per_group * elem);
    slice.SetDataType(whole.GetDataType());
    *part = slice;
    return Status();
}

// Goes through a planar copy because a group can start in the middle of a block: with 6 channels
// in 2 groups, group 1 begins at lane 3 of the first block. In the planar copy it begins cleanly
// at 3 * plane, and PackC4 then gives it a block of its own. packed_group counts elements of T,
// not bytes.
template <typename T>
void RegroupC4(char* packed, char* plain, const char* src, long channels, long group_channels, long plane,
               long packed_group, int group) {
    UnpackC4<T, T>(reinterpret_cast<T*>(plain), reinterpret_cast<const T*>(src), plane, channels);
    for (int g = 0; g < group; ++g) {
        PackC4<T, T>(reinterpret_cast<T*>(packed) + g * packed_group,
                     reinterpret_cast<const T*>(plain) + g * group_channels * plane, plane, group_channels);
    }
}

// The reverse of RegroupC4: each group is unpacked to its planar place, then all channels are
// packed in one call. That single pack is what lets the last channels of one group and the first
// of the next share a block again.
template <typename T>
void UngroupC4(const char* packed, char* plain, char* dst, long channels, long group_channels, long plane,
               long packed_group, int group) {
    for (int g = 0; g < group; ++g) {
        UnpackC4<T, T>(reinterpret_cast<T*>(plain) + g * group_channels * plane,
                       reinterpret_cast<const T*>(packed) + g * packed_group, plane, group_channels);
    }
    PackC4<T, T>(reinterpret_cast<T*>(dst), reinterpret_cast<const T*>(plain), plane, channels);
}

// The text is both logged and returned, so Reshape and DoForward can each report their own message
// under the same status code.
Status GroupImplNil(const char* message) {
    LOGE("%s\n", message);
    return Status(KRNERR_LAYER_ERR, message);
}

}  // namespace

ArmConvLayerGroup::~ArmConvLayerGroup() = default;

Status ArmConvLayerGroup::Init(Context* context, LayerParam* param, LayerResource* resource,
                               const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* conv_param = dynamic_cast<ConvLayerParam*>(param);
    if (!conv_param || !dynamic_cast<ConvLayerResource*>(resource)) {
        return ArmConvParamNil();
    }
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    group_ = conv_param->group;
    // All three lists must be full for the shortcut. An Init that failed part way leaves
    // conv_acc_impls_ shorter than group_, so the next call rebuilds everything. On the shortcut
    // the sliced weights, scales and group blobs stay as they are.
    if (static_cast<int>(group_inputs_.size()) == group_ && static_cast<int>(group_outputs_.size()) == group_ &&
        static_cast<int>(conv_acc_impls_.size()) == group_) {
        return SetGroupParam();
    }
    conv_acc_impls_.clear();
    group_inputs_.clear();
    group_outputs_.clear();
    group_scale_res_.clear();
    group_resources_.clear();
    for (int g = 0; g < group_; ++g) {
        group_inputs_.push_back(std::make_shared<Blob>(BlobDesc(), BlobHandle()));
        group_outputs_.push_back(std::make_shared<Blob>(BlobDesc(), BlobHandle()));
    }
    RETURN_ON_NEQ(SetGroupParam(), KRN_OK);
    RETURN_ON_NEQ(SplitResource(group_resources_), KRN_OK);
    RETURN_ON_NEQ(SetSplitBlobDesc(inputs[0], group_inputs_), KRN_OK);
    RETURN_ON_NEQ(SetSplitBlobDesc(outputs[0], group_outputs_), KRN_OK);
    // For int8 this replaces the group blobs by BlobInt8 objects. It therefore runs after the
    // shapes are set, which the replacements take over, and before the lists below store raw
    // pointers to the blobs.
    RETURN_ON_NEQ(SetSplitBlobScale(inputs[0], group_inputs_), KRN_OK);
    RETURN_ON_NEQ(SetSplitBlobScale(outputs[0], group_outputs_), KRN_OK);

    group_input_lists_.clear();
    group_output_lists_.clear();
    for (int g = 0; g < group_; ++g) {
        group_input_lists_.push_back({group_inputs_[g].get()});
        group_output_lists_.push_back({group_outputs_[g].get()});
    }
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    for (int g = 0; g < group_; ++g) {
        const std::vector<Blob*>& sub_inputs  = group_input_lists_[g];
        const std::vector<Blob*>& sub_outputs = group_output_lists_[g];
        std::shared_ptr<ArmLayerAcc> impl;
        // Each implementation is chosen from the group's own blobs and record, so the choice sees
        // the divided channel counts and group 1. Other data types leave impl empty and end in the
        // error below.
        if (data_type == DATA_TYPE_INT8) {
            ArmConvLayerAccFactory::CreateImpInt8(sub_inputs, sub_outputs, group_conv_param_.get(), impl);
        } else if (data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16) {
            ArmConvLayerAccFactory::CreateImpFP(sub_inputs, sub_outputs, group_conv_param_.get(), impl);
        }
        if (!impl) {
            return ArmConvParamNil();
        }
        // Every group gets the same record but its own resource slice. The implementation joins
        // the list only after its Init succeeded.
        RETURN_ON_NEQ(impl->Init(context, group_conv_param_.get(), group_resources_[g].get(), sub_inputs, sub_outputs),
                      KRN_OK);
        conv_acc_impls_.push_back(impl);
    }
    return Status();
}

Status ArmConvLayerGroup::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (conv_acc_impls_.empty()) {
        return GroupImplNil("Error: group conv impl is nil");
    }
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    // The shape step has derived the layer's pads for the new size.
    RETURN_ON_NEQ(SetGroupParam(), KRN_OK);
    // The sub-convolutions see the new size only through their group blobs, so these must be
    // updated before the loop reshapes them.
    SetSplitBlobDesc(inputs[0], group_inputs_);
    SetSplitBlobDesc(outputs[0], group_outputs_);
    for (size_t g = 0; g < conv_acc_impls_.size(); ++g) {
        RETURN_ON_NEQ(conv_acc_impls_[g]->Reshape(group_input_lists_[g], group_output_lists_[g]), KRN_OK);
    }
    return Status();
}

Status ArmConvLayerGroup::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (conv_acc_impls_.empty()) {
        return GroupImplNil("conv_acc_impl_ is nil");
    }
    SetSplitBlobDesc(inputs[0], group_inputs_);
    SetSplitBlobDesc(outputs[0], group_outputs_);

    const DimsVector& in_dims  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    const DataType data_type   = inputs[0]->GetBlobDesc().data_type;
    const bool is_int8         = data_type == DATA_TYPE_INT8;
    // Channels per block: RoundUpTo with this value gives the stored channel count, padding lanes
    // included.
    const long pack            = data_type == DATA_TYPE_HALF ? 8 : 4;
    const long s               = DataTypeUtils::GetBytesSize(data_type);
    const long ic = ArmConvDim(inputs[0], 1), oc = ArmConvDim(outputs[0], 1);
    const long icg = ic / group_, ocg = oc / group_;
    const long pi = ArmConvDim(inputs[0], 2) * ArmConvDim(inputs[0], 3);
    const long po = ArmConvDim(outputs[0], 2) * ArmConvDim(outputs[0], 3);
    const long icg_r = RoundUpTo(icg, pack), ocg_r = RoundUpTo(ocg, pack);
    // An int8 blob stores all channels of one pixel together, so a group's bytes are spread over
    // the whole plane and must always be gathered. In the other layouts a group of whole blocks is
    // already contiguous and can be used in place.
    const bool regroup_in  = is_int8 || icg % pack != 0;
    const bool regroup_out = is_int8 || ocg % pack != 0;

    // Scratch for one batch item, only where groups are not whole blocks.
    RawBuffer in_plain, in_packed, out_plain, out_packed;
    // ArmConvZeroBuffer counts in floats, so the byte totals are divided by 4 and rounded up: 30
    // bytes ask for 8 floats. Zero filling matters for int8 input, where the transform copies only
    // real channels and leaves the padding bytes as they are.
    if (regroup_in) {
        RETURN_ON_NEQ(ArmConvZeroBuffer((icg * pi * s * group_ + 3) / 4, &in_plain), KRN_OK);
        RETURN_ON_NEQ(ArmConvZeroBuffer((icg_r * pi * s * group_ + 3) / 4, &in_packed), KRN_OK);
    }
    if (regroup_out) {
        RETURN_ON_NEQ(ArmConvZeroBuffer((ocg * po * s * group_ + 3) / 4, &out_plain), KRN_OK);
        RETURN_ON_NEQ(ArmConvZeroBuffer((ocg_r * po * s * group_ + 3) / 4, &out_packed), KRN_OK);
    }

    char* input_base  = GetBlobHandlePtr(inputs[0]->GetHandle());
    char* output_base = GetBlobHandlePtr(outputs[0]->GetHandle());
    const long batch  = ArmConvDim(inputs[0], 0);
    for (long n = 0; n < batch; ++n) {
        // Batch items are spaced by their padded channel count. For 6 float channels and 10
        // pixels, an item takes 8 * 10 * 4 = 320 bytes.
        char* src = input_base + n * s * RoundUpTo(ic, pack) * pi;
        char* dst = output_base + n * s * RoundUpTo(oc, pack) * po;
        char* group_src = src;
        if (regroup_in) {
            TransformInput(in_packed.data<char>(), in_plain.data<char>(), src, icg, icg * pi, icg_r * pi, in_dims,
                           data_type);
            group_src = in_packed.data<char>();
        }
        // Without regrouping, the groups write straight into the layer's output.
        char* group_dst = regroup_out ? out_packed.data<char>() : dst;
        for (int g = 0; g < group_; ++g) {
            BlobHandle in_handle, out_handle;
            // The same offset formula serves both cases: when src is used directly, icg is a
            // multiple of pack and icg_r equals icg. With 8 float channels per group and 100
            // pixels, group 1 starts 3200 bytes in.
            in_handle.base  = group_src + g * icg_r * pi * s;
            out_handle.base = group_dst + g * ocg_r * po * s;
            group_inputs_[g]->SetHandle(in_handle);
            group_outputs_[g]->SetHandle(out_handle);
            RETURN_ON_NEQ(conv_acc_impls_[g]->Forward(group_input_lists_[g], group_output_lists_[g]), KRN_OK);
        }
        // The scratch is shared by all batch items, so this item's result must be moved out before
        // the next one overwrites it.
        if (regroup_out) {
            TransformOutput(out_packed.data<char>(), out_plain.data<char>(), dst, ocg, ocg * po, ocg_r * po, out_dims,
                            data_type);
        }
    }
    return Status();
}

// The division starts from the layer's full record each time, so repeated calls do not shrink the
// count further: 64 output channels in 4 groups give 16 after every call.
Status ArmConvLayerGroup::SetGroupParam() {
    const int group = group_;
    return ArmConvDeriveRecord(param_, &group_conv_param_, [group](ConvLayerParam& p) {
        p.output_channel /= group;
        p.group = 1;
    });
}

// Filter and bias are cut into equal byte runs, which relies on the weights being stored group
// after group. The parts are separate resource objects, and without a bias their bias_handle stays
// empty.
Status ArmConvLayerGroup::SplitResource(std::vector<std::shared_ptr<LayerResource>>& resources) {
    auto* conv_res   = dynamic_cast<ConvLayerResource*>(resource_);
    auto* conv_param = dynamic_cast<ConvLayerParam*>(param_);
    if (!conv_res || !conv_param) {
        return ArmConvParamNil();
    }
    resources.clear();
    for (int g = 0; g < group_; ++g) {
        auto part           = std::make_shared<ConvLayerResource>();
        part->filter_format = conv_res->filter_format;
        part->filter_handle = SliceOf(conv_res->filter_handle, g, group_, false);
        if (conv_param->has_bias) {
            part->bias_handle = SliceOf(conv_res->bias_handle, g, group_, false);
        }
        // Only an int8 filter carries scales here; they are matched against the layer's full
        // output channel count, before division by the group count.
        if (conv_res->filter_handle.GetDataType() == DATA_TYPE_INT8) {
            RETURN_ON_NEQ(SliceChannelList(conv_res->scale_handle, g, group_, conv_param->output_channel,
                                           &part->scale_handle),
                          KRN_OK);
        }
        resources.push_back(part);
    }
    return Status();
}

// Turns {2, 6, 10, 10} with 2 groups into {1, 3, 10, 10}. The batch becomes 1 because DoForward
// feeds one item at a time. Its status is always success, so Reshape and DoForward do not test it.
Status ArmConvLayerGroup::SetSplitBlobDesc(Blob* blob, std::vector<std::shared_ptr<Blob>>& blobs) {
    const BlobDesc& desc = blob->GetBlobDesc();
    for (auto& group_blob : blobs) {
        // Assigned field by field: once the sizes are known this reuses the
        // group blob's storage, so a forward allocates nothing.
        BlobDesc& split   = group_blob->GetBlobDesc();
        split.device_type = desc.device_type;
        split.data_type   = desc.data_type;
        split.data_format = desc.data_format;
        split.name        = desc.name;
        split.dims        = desc.dims;
        if (split.dims.size() >= 2) {
            split.dims[0] = 1;
            split.dims[1] /= group_;
        }
    }
    return Status();
}

// Gives each group blob its share of the layer blob's scales. Float blobs need none and pass
// through; an int8 blob that is not a BlobInt8, or has no scale resource, is an error.
Status ArmConvLayerGroup::SetSplitBlobScale(Blob* blob, std::vector<std::shared_ptr<Blob>>& blobs) {
    if (blob->GetBlobDesc().data_type != DATA_TYPE_INT8) {
        return Status();
    }
    auto* int8_blob          = dynamic_cast<BlobInt8*>(blob);
    IntScaleResource* scales = int8_blob ? int8_blob->GetIntResource() : nullptr;
    if (!scales) {
        return ArmConvParamNil();
    }
    for (int g = 0; g < static_cast<int>(blobs.size()); ++g) {
        auto replaced = std::make_shared<BlobInt8>(blobs[g]->GetBlobDesc(), blobs[g]->GetHandle());
        auto record   = std::make_shared<IntScaleResource>();
        // Taken from this blob, since the input and output can have different channel counts.
        const long channels  = ArmConvDim(blob, 1);
        RETURN_ON_NEQ(SliceChannelList(scales->scale_handle, g, group_, channels, &record->scale_handle), KRN_OK);
        // Not read by the int8 classes: split by bytes as it comes.
        record->bias_handle = SliceOf(scales->bias_handle, g, group_, true);
        // The blob receives a raw pointer, so the record is also kept in group_scale_res_ to live
        // as long as the layer.
        replaced->SetIntResource(record.get());
        group_scale_res_.push_back(record);
        blobs[g] = replaced;
    }
    return Status();
}

void ArmConvLayerGroup::TransformInput(char* packed, char* plain, const char* src, long icg, long plane,
                                       long packed_group, const DimsVector& dims, DataType data_type) {
    const long ic = dims.size() > 1 ? dims[1] : 1;
    // plane is channels times pixels for one group, so the pixel count comes from dividing it
    // back; zero channels give zero pixels and no copying.
    const long pixels = icg > 0 ? plane / icg : 0;
    if (data_type == DATA_TYPE_FLOAT) {
        RegroupC4<float>(packed, plain, src, ic, icg, pixels, packed_group, group_);
    } else if (data_type == DATA_TYPE_BFP16) {
        RegroupC4<bfp16_struct>(packed, plain, src, ic, icg, pixels, packed_group, group_);
    } else if (data_type == DATA_TYPE_INT8) {
        for (int g = 0; g < group_; ++g) {
            for (long p = 0; p < pixels; ++p) {
                // With 6 channels in 2 groups and 10 pixels, pixel 2 of group 1 is read from byte
                // 3 + 2 * 8 = 19 and written to byte 40 + 2 * 4 = 48. Only the 3 real bytes move.
                std::memcpy(packed + g * packed_group + p * RoundUpTo(icg, 4), src + g * icg + p * RoundUpTo(ic, 4),
                            icg);
            }
        }
    }
}

// Mirrors TransformInput with the output's counts, and must use the same packed_group spacing that
// DoForward used for the group output handles.
void ArmConvLayerGroup::TransformOutput(const char* packed, char* plain, char* dst, long ocg, long plane,
                                        long packed_group, const DimsVector& dims, DataType data_type) {
    const long oc = dims.size() > 1 ? dims[1] : 1;
    const long pixels = ocg > 0 ? plane / ocg : 0;
    if (data_type == DATA_TYPE_FLOAT) {
        UngroupC4<float>(packed, plain, dst, oc, ocg, pixels, packed_group, group_);
    } else if (data_type == DATA_TYPE_BFP16) {
        UngroupC4<bfp16_struct>(packed, plain, dst, oc, ocg, pixels, packed_group, group_);
    } else if (data_type == DATA_TYPE_INT8) {
        for (int g = 0; g < group_; ++g) {
            for (long p = 0; p < pixels; ++p) {
                // Each group fills its own byte range inside every output pixel, so the order of
                // the groups does not matter.
                std::memcpy(dst + g * ocg + p * RoundUpTo(oc, 4), packed + g * packed_group + p * RoundUpTo(ocg, 4),
                            ocg);
            }
        }
    }
}

}  // namespace krni
