/*
 * Replaces a strided deconvolution by several stride-1 convolutions, one for each position of an
 * output pixel within a stride step. Init builds the units, sizes their blobs, splits the filter
 * among them and creates an inner convolution for each, in that order because each step reads what
 * the one before it set. Reshape resizes the phase blobs and passes the call on. DoForward gives
 * the phase images memory, runs all convolutions on the same input and interleaves their results
 * into the output.
 */
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_stride.h"

#include <algorithm>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_acc_factory.h"
#include "krn/device/arm/acc/convolution/arm_conv_utils.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/data_type_utils.h"

namespace krni {

namespace {

// Floor and ceiling of a / b for b > 0 and any sign of a.
long StrideFloorDiv(long a, long b) {
    // C++ division rounds toward zero, which is wrong for a negative a: -3 / 2 gives -1, while
    // this yields -((3 + 1) / 2) = -2. ScatterPhases depends on it to get an empty range for a
    // phase that lies past the output.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
long StrideCeilDiv(long a, long b) {
    return -StrideFloorDiv(-a, b);
}

// Logs the message and returns it as KRNERR_LAYER_ERR. Reshape also uses it when there are no
// units, so it is not limited to data types.
Status StrideDataTypeRefused(const char* message) {
    LOGE("%s\n", message);
    return Status(KRNERR_LAYER_ERR, message);
}

// Every output pixel must come from some phase image: the output plus its
// leading pad may not reach past the uncropped transposed result.
bool StridePhasesCoverOutput(const ArmConvShape& s, Blob* input, Blob* output) {
    const long ih = ArmConvDim(input, 2), iw = ArmConvDim(input, 3);
    const long oh = ArmConvDim(output, 2), ow = ArmConvDim(output, 3);
    // With ih 4, stride 2 and kernel 3 the uncropped height is 3 * 2 + 3 = 9. An output of 7 with
    // a top pad of 1 fits; an output of 9 would need row 9, which no phase image holds. Dilation
    // is absent from the formula because isPrefered demands 1.
    return ih > 0 && iw > 0 && oh + s.pt <= (ih - 1) * s.sh + s.kh && ow + s.pl <= (iw - 1) * s.sw + s.kw;
}

}  // namespace

ArmDeconvLayerStride::~ArmDeconvLayerStride() = default;

bool ArmDeconvLayerStride::isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                      const std::vector<Blob*>& outputs) {
    if (!param || inputs.empty() || outputs.empty()) {
        return false;
    }
    const ArmConvShape s = ArmConvShape::Of(param, inputs, outputs);
    // The kernel must be at least as large as the stride, or some output positions would belong to
    // no phase: stride 3 with kernel 2 leaves every third column unwritten. One group is required
    // because the split treats the filter as a full ic * oc grid.
    return param->group == 1 && s.ic >= 64 && s.sw >= 2 && s.sh >= 2 && s.dw == 1 && s.dh == 1 && s.kw >= s.sw &&
           s.kh >= s.sh && StridePhasesCoverOutput(s, inputs[0], outputs[0]);
}

Status ArmDeconvLayerStride::Init(Context* context, LayerParam* param, LayerResource* resource,
                                  const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!dynamic_cast<ConvLayerParam*>(param) || !dynamic_cast<ConvLayerResource*>(resource)) {
        return ArmConvParamNil();
    }
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    // CreateStrideConvUnit, SetSplitBlobDesc and SplitResource read these counts, so they are set
    // before the units are built.
    input_channels_ = ArmConvDim(inputs[0], 1);
    output_channels_ = ArmConvDim(outputs[0], 1);
    // A repeated Init starts from an empty list instead of appending a second set of phases.
    conv_units_.clear();
    RETURN_ON_NEQ(CreateStrideConvUnit(), KRN_OK);
    RETURN_ON_NEQ(SetSplitBlobDesc(inputs[0]), KRN_OK);
    RETURN_ON_NEQ(SplitResource(), KRN_OK);

    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    for (StrideConvUnit& unit : conv_units_) {
        if (data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_BFP16) {
            return StrideDataTypeRefused("Error: stride conv not support data type");
        }
        std::shared_ptr<ArmLayerAcc> impl;
        // The choice depends on the phase's own param and blob, so both must already describe the
        // stride-1 convolution.
        ArmConvLayerAccFactory::CreateImpFP(inputs, unit.blobs, unit.param.get(), impl);
        if (!impl) {
            return ArmConvParamNil();
        }
        RETURN_ON_NEQ(impl->Init(context, unit.param.get(), unit.resource.get(), inputs, unit.blobs), KRN_OK);
        // Stored only once its Init has succeeded; Reshape and DoForward treat a null
        // conv_acc_impl as an error.
        unit.conv_acc_impl = impl;
        // The phase convolution packed its weights and bias.
        unit.resource.reset();
    }
    return Status();
}

Status ArmDeconvLayerStride::CreateStrideConvUnit() {
    auto* conv_param = dynamic_cast<ConvLayerParam*>(param_);
    if (!conv_param) {
        return ArmConvParamNil();
    }
    // No blobs are passed, as only the kernel and stride fields are used here; channel counts come
    // from the members.
    const ArmConvShape s = ArmConvShape::Of(conv_param, {}, {});
    // A phase at or beyond the kernel size would have no taps, so both loops also stop at the
    // kernel.
    for (int phase_y = 0; phase_y < s.sh && phase_y < s.kh; ++phase_y) {
        for (int phase_x = 0; phase_x < s.sw && phase_x < s.kw; ++phase_x) {
            StrideConvUnit unit;
            unit.phase_x = phase_x;
            unit.phase_y = phase_y;
            // Counts the taps at phase_x, phase_x + sw and so on. Kernel 5 with stride 2 gives
            // phase 0 three taps (0, 2, 4) and phase 1 two taps (1, 3).
            unit.kernel_w = static_cast<int>((s.kw - 1 - phase_x) / s.sw + 1);
            unit.kernel_h = static_cast<int>((s.kh - 1 - phase_y) / s.sh + 1);
            // A full stride-1 convolution: the phase image is the uncropped
            // result, (ih + kernel_h - 1) x (iw + kernel_w - 1).
            auto phase_param = std::make_shared<ConvLayerParam>(*conv_param);
            // The copied record keeps has_bias, so each phase convolution adds the bias itself. An
            // output pixel is taken from exactly one phase and so receives it once.
            phase_param->input_channel = static_cast<int>(input_channels_);
            phase_param->output_channel = static_cast<int>(output_channels_);
            phase_param->strides = {1, 1};
            phase_param->kernels = {unit.kernel_w, unit.kernel_h};
            phase_param->pad_type = -1;
            // Padding by kernel - 1 on both sides lets every input pixel meet every tap: 4 rows
            // with 3 taps give 4 + 2 * 2 - 2 = 6 rows.
            phase_param->pads = {unit.kernel_w - 1, unit.kernel_w - 1, unit.kernel_h - 1, unit.kernel_h - 1};
            phase_param->dilations = {1, 1};
            unit.param = phase_param;
            unit.resource = std::make_shared<ConvLayerResource>();
            unit.blob = std::make_shared<Blob>(BlobDesc(), BlobHandle());
            // blobs holds a bare pointer to the Blob owned by unit.blob. Copying the unit into the
            // vector shares that Blob, so the pointer stays valid as long as a copy of the unit
            // exists.
            unit.blobs = {unit.blob.get()};
            conv_units_.push_back(unit);
        }
    }
    return Status();
}

// Needs the units' kernel sizes, and is called from Init and again from each Reshape. It sets only
// the description; memory is attached in SetSplitBlobHandle.
Status ArmDeconvLayerStride::SetSplitBlobDesc(Blob* blob) {
    const BlobDesc& desc = blob->GetBlobDesc();
    for (StrideConvUnit& unit : conv_units_) {
        // Field by field: once sized, a reshape reuses the dims' storage.
        BlobDesc& phase = unit.blob->GetBlobDesc();
        phase.device_type = desc.device_type;
        phase.data_type = desc.data_type;
        phase.data_format = desc.data_format;
        phase.name = desc.name;
        phase.dims.resize(4);
        phase.dims[0] = static_cast<int>(ArmConvDim(blob, 0));
        phase.dims[1] = static_cast<int>(output_channels_);
        phase.dims[2] = static_cast<int>(ArmConvDim(blob, 2) + unit.kernel_h - 1);
        phase.dims[3] = static_cast<int>(ArmConvDim(blob, 3) + unit.kernel_w - 1);
    }
    return Status();
}

Status ArmDeconvLayerStride::SplitResource() {
    auto* conv_param = dynamic_cast<ConvLayerParam*>(param_);
    auto* conv_res = dynamic_cast<ConvLayerResource*>(resource_);
    if (!conv_param || !conv_res) {
        return ArmConvParamNil();
    }
    const RawBuffer& filter = conv_res->filter_handle;
    const DataType filter_type = filter.GetDataType();
    if (filter_type != DATA_TYPE_FLOAT && filter_type != DATA_TYPE_BFP16) {
        return StrideDataTypeRefused("Error: stride conv resource not support data type");
    }
    const ArmConvShape s = ArmConvShape::Of(conv_param, {}, {});
    const long ic = input_channels_, oc = output_channels_;
    // Values are moved as raw elements of this size, so a bfloat16 filter is split without
    // conversion.
    const long elem = DataTypeUtils::GetBytesSize(filter_type);
    // The layer checks hold the filter to ic * oc * kh * kw; the split trusts no less.
    if (static_cast<long>(filter.GetBytesSize()) < ic * oc * s.kh * s.kw * elem) {
        LOGE("Error: ConvLayerResource does not fit the layer\n");
        return Status(KRNERR_PARAM_ERR, "Error: ConvLayerResource does not fit the layer");
    }
    const char* src = filter.data<char>();
    for (StrideConvUnit& unit : conv_units_) {
        const long taps = static_cast<long>(unit.kernel_w) * unit.kernel_h;
        RawBuffer split(static_cast<int>(taps * ic * oc * elem));
        split.SetDataType(filter_type);
        char* dst = split.data<char>();
        for (long o = 0; o < oc; ++o) {
            for (long i = 0; i < ic; ++i) {
                // Block (o, i) of the phase filter, rotated by 180 degrees.
                char* block = dst + (o * ic + i) * taps * elem;
                // The source filter is ordered input channel first and the convolution filter
                // output channel first, so the block indices swap.
                const char* kernel = src + (i * oc + o) * s.kh * s.kw * elem;
                for (long r = 0; r < unit.kernel_h; ++r) {
                    for (long c = 0; c < unit.kernel_w; ++c) {
                        // Picks every sh-th row and sw-th column of the kernel, starting at the
                        // phase.
                        const long from = (unit.phase_y + r * s.sh) * s.kw + unit.phase_x + c * s.sw;
                        // Convolution slides the filter unflipped, while scattering needs the
                        // mirrored order, so taps are stored backwards. With kernel_w 2, kernel_h
                        // 1, stride 2 and phase_x 1, tap 1 of the kernel goes to place 1 and tap 3
                        // to place 0.
                        const long to = taps - 1 - (r * unit.kernel_w + c);
                        std::memcpy(block + to * elem, kernel + from * elem, elem);
                    }
                }
            }
        }
        auto* phase_res = static_cast<ConvLayerResource*>(unit.resource.get());
        phase_res->filter_format = conv_res->filter_format;
        phase_res->filter_handle = split;
        // The split divides kernel positions, not channels, so each phase gets the whole bias. The
        // data type is set separately, since the buffer is built from a size and a pointer alone.
        if (conv_param->has_bias != 0) {
            RawBuffer bias(conv_res->bias_handle.GetBytesSize(), conv_res->bias_handle.data<char>());
            bias.SetDataType(conv_res->bias_handle.GetDataType());
            phase_res->bias_handle = bias;
        }
    }
    return Status();
}

Status ArmDeconvLayerStride::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (conv_units_.empty()) {
        return StrideDataTypeRefused("Error: group conv impl is nil");
    }
    auto* conv_param = dynamic_cast<ConvLayerParam*>(param_);
    if (!conv_param) {
        return ArmConvParamNil();
    }
    // isPrefered tested only the shapes given at selection. New sizes can ask for rows or columns
    // that no phase produces, so they are refused before any blob is resized.
    if (!StridePhasesCoverOutput(ArmConvShape::Of(conv_param, inputs, outputs), inputs[0], outputs[0])) {
        LOGE("Error: ConvLayerParam is invalid\n");
        return Status(KRNERR_PARAM_ERR, "Error: ConvLayerParam is invalid");
    }
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    // The phase blobs must have their new sizes before the inner Reshape calls read them.
    RETURN_ON_NEQ(SetSplitBlobDesc(inputs[0]), KRN_OK);
    for (StrideConvUnit& unit : conv_units_) {
        if (!unit.conv_acc_impl) {
            return ArmConvParamNil();
        }
        RETURN_ON_NEQ(unit.conv_acc_impl->Reshape(inputs, unit.blobs), KRN_OK);
    }
    return Status();
}

Status ArmDeconvLayerStride::SetSplitBlobHandle(RawBuffer& buffer) {
    // Sized by the phase blobs' own type (the input's): an output of another
    // type must not shrink the images the phases write.
    const long elem =
        conv_units_.empty() ? 4 : DataTypeUtils::GetBytesSize(conv_units_[0].blob->GetBlobDesc().data_type);
    const long oc4 = (output_channels_ + 3) / 4;
    // Elements in one phase image, pad lanes included. Batch 1, 8 output channels and a 6 x 6
    // image give 1 * 6 * 2 * 6 * 4 = 288.
    auto image_size = [oc4](const StrideConvUnit& unit) {
        const DimsVector& dims = unit.blob->GetBlobDesc().dims;
        return static_cast<long>(dims[0]) * dims[2] * oc4 * dims[3] * 4;
    };
    long total = 0;
    for (const StrideConvUnit& unit : conv_units_) {
        total += image_size(unit);
    }
    // The buffer is counted in 4-byte floats, so the byte total is rounded up; 1000 bfloat16
    // elements take 500.
    RETURN_ON_NEQ(ArmConvZeroBuffer((total * elem + 3) / 4, &buffer), KRN_OK);
    long offset = 0;
    for (StrideConvUnit& unit : conv_units_) {
        BlobHandle handle;
        // The images lie back to back in one buffer: after a float image of 288 elements the next
        // starts at byte 1152. The handle carries only a pointer, so the caller's buffer must
        // outlive every use of the phase blobs.
        handle.base = buffer.data<char>();
        handle.bytes_offset = static_cast<uint64_t>(offset * elem);
        unit.blob->SetHandle(handle);
        offset += image_size(unit);
    }
    return Status();
}

Status ArmDeconvLayerStride::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (conv_units_.empty()) {
        // Nothing would write the output.
        return ArmConvParamNil();
    }
    // Holds all phase images until the scatter is done. It is local, so the handles are set afresh
    // on each forward.
    RawBuffer buffer;
    RETURN_ON_NEQ(SetSplitBlobHandle(buffer), KRN_OK);
    for (StrideConvUnit& unit : conv_units_) {
        if (!unit.conv_acc_impl) {
            return ArmConvParamNil();
        }
        RETURN_ON_NEQ(unit.conv_acc_impl->Forward(inputs, unit.blobs), KRN_OK);
    }
    // An output the scatter cannot write is an error, not a silent success.
    return CopyOutputSplitBlob(outputs[0]);
}

Status ArmDeconvLayerStride::CopyOutputSplitBlob(Blob* blob) {
    const DataType data_type = blob->GetBlobDesc().data_type;
    if (data_type == DATA_TYPE_FLOAT) {
        ScatterPhases<float>(blob);
    } else if (data_type == DATA_TYPE_BFP16) {
        ScatterPhases<bfp16_struct>(blob);
    } else {
        return StrideDataTypeRefused("Error: stride conv not support data type");
    }
    return Status();
}

template <typename T>
void ArmDeconvLayerStride::ScatterPhases(Blob* blob) {
    const ArmConvShape s = ArmConvShape::Of(dynamic_cast<ConvLayerParam*>(param_), {}, {});
    const long batch = ArmConvDim(blob, 0), oc4 = (ArmConvDim(blob, 1) + 3) / 4;
    const long oh = ArmConvDim(blob, 2), ow = ArmConvDim(blob, 3);
    T* output = ArmConvData<T>(blob);
    for (const StrideConvUnit& unit : conv_units_) {
        const long ph = ArmConvDim(unit.blob.get(), 2), pw = ArmConvDim(unit.blob.get(), 3);
        // Phase rows and columns that land inside the output.
        const long y_begin = std::max<long>(0, StrideCeilDiv(s.pt - unit.phase_y, s.sh));
        // Phase row j lands on output row j * sh + phase_y - pt. With ih 4, kernel 3, stride 2, pt
        // 1 and oh 7, phase 0 supplies rows 1 to 3 for output rows 1, 3 and 5, and phase 1
        // supplies rows 0 to 3 for output rows 0, 2, 4 and 6.
        const long y_end = std::min<long>(StrideFloorDiv(s.pt + oh - 1 - unit.phase_y, s.sh), ph - 1);
        const long x_begin = std::max<long>(0, StrideCeilDiv(s.pl - unit.phase_x, s.sw));
        const long x_end = std::min<long>(StrideFloorDiv(s.pl + ow - 1 - unit.phase_x, s.sw), pw - 1);
        // A small output can miss a phase altogether: with oh 1, pt 0 and stride 2, phase 1 has
        // y_end -1 and contributes nothing.
        if (y_begin > y_end || x_begin > x_end) {
            continue;
        }
        const T* phase = ArmConvData<T>(unit.blob.get());
        for (long plane = 0; plane < batch * oc4; ++plane) {
            const T* src_plane = phase + plane * ph * pw * 4;
            T* dst_plane = output + plane * oh * ow * 4;
            for (long j = y_begin; j <= y_end; ++j) {
                const T* src = src_plane + (j * pw + x_begin) * 4;
                T* dst = dst_plane + ((j * s.sh + unit.phase_y - s.pt) * ow + x_begin * s.sw + unit.phase_x - s.pl) * 4;
                // Neighbouring phase columns are sw pixels apart in the output, while the source
                // advances by one quad.
                for (long k = x_begin; k <= x_end; ++k, src += 4, dst += 4 * s.sw) {
                    // Plain copying is enough, since no two phases write the same pixel; together
                    // they fill the output, so it needs no clearing first.
                    std::memcpy(static_cast<void*>(dst), src, 4 * sizeof(T));
                }
            }
        }
    }
}

}  // namespace krni
