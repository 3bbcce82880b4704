/*
 * Turns groups of r * r channels into r x r blocks of pixels on NC4HW4 blobs, for float and bfp16
 * elements. DoForward checks types, factor and dims, copies for r = 1 and otherwise calls Shuffle,
 * which takes scratch from workspace slot 0 and chooses a path. ShuffleBy2 reads the packed blocks
 * directly, while ShuffleGeneral unpacks them to pixel order first. Both rebuild one batch item at
 * a time in scratch and pack it into the output, so the same scratch serves the whole batch.
 */
#include "krn/device/arm/acc/arm_pixel_shuffle_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/utils/bfp16.h"

namespace krni {

namespace {

// channels counts output channels, while h and w are the input's. A slab is the elements of one
// batch item with channels rounded up to 4: for 3 channels, r 2 and a 2 x 2 input, in_slab is 12 *
// 4 = 48 and out_slab is 4 * 16 = 64.
struct ShuffleShape {
    long batch, channels, h, w, r;
    long in_slab() const { return (channels * r * r + 3) / 4 * 4 * h * w; }
    long out_slab() const { return (channels + 3) / 4 * 4 * h * r * w * r; }
};

// r = 2: each input block holds one output channel's 2 x 2 neighbourhoods.
template <typename T>
void ShuffleBy2(const T* src, T* dst, const ShuffleShape& s, T* planes) {
    const long oh = s.h * 2, ow = s.w * 2;
    for (long n = 0; n < s.batch; ++n) {
        const T* in = src + n * s.in_slab();
        for (long c = 0; c < s.channels; ++c) {
            // Input channels 4c to 4c + 3 feed output channel c, and those are exactly the four
            // lanes of block c.
            const T* block = in + c * s.h * s.w * 4;
            T* plane = planes + c * oh * ow;
            for (long y = 0; y < s.h; ++y) {
                for (long x = 0; x < s.w; ++x) {
                    const T* p = block + (y * s.w + x) * 4;
                    plane[(2 * y) * ow + 2 * x] = p[0];
                    plane[(2 * y) * ow + 2 * x + 1] = p[1];
                    plane[(2 * y + 1) * ow + 2 * x] = p[2];
                    plane[(2 * y + 1) * ow + 2 * x + 1] = p[3];
                }
            }
        }
        PackC4<T, T>(dst + n * s.out_slab(), planes, oh * ow, s.channels);
    }
}

// r >= 3: through pixel-major order.
template <typename T>
void ShuffleGeneral(const T* src, T* dst, const ShuffleShape& s, T* work) {
    const long r = s.r, cin = s.channels * r * r, ow = s.w * r;
    T* in_pixels = work;
    // Each half holds channels * r * r * h * w elements, which is why Shuffle asks for twice
    // out_count on this path.
    T* out_pixels = work + cin * s.h * s.w;
    for (long n = 0; n < s.batch; ++n) {
        UnpackC4ToNHWC<T, T>(in_pixels, src + n * s.in_slab(), s.h * s.w, cin);
        for (long y = 0; y < s.h; ++y) {
            for (long x = 0; x < s.w; ++x) {
                const T* p = in_pixels + (y * s.w + x) * cin;
                for (long i = 0; i < r; ++i) {
                    for (long j = 0; j < r; ++j) {
                        T* o = out_pixels + ((y * r + i) * ow + x * r + j) * s.channels;
                        // With r = 3, output channel 1 at i = 2, j = 0 comes from input channel 9
                        // + 6 + 0 = 15.
                        for (long c = 0; c < s.channels; ++c) o[c] = p[c * r * r + i * r + j];
                    }
                }
            }
        }
        PackC4FromNHWC<T, T>(dst + n * s.out_slab(), out_pixels, s.h * s.w * r * r, s.channels);
    }
}

template <typename T>
Status Shuffle(ArmContext* context, const T* src, T* dst, const ShuffleShape& s) {
    // Counts real channels only, since the scratch is dense and pad lanes exist just in the packed
    // blobs.
    const long out_count = s.channels * s.h * s.r * s.w * s.r;
    void* work = nullptr;
    RETURN_ON_NEQ(ArmAccWorkspace(context, out_count * sizeof(T) * (s.r == 2 ? 1 : 2), 0, &work), KRN_OK);
    if (s.r == 2) {
        ShuffleBy2(src, dst, s, static_cast<T*>(work));
    } else {
        ShuffleGeneral(src, dst, s, static_cast<T*>(work));
    }
    return Status();
}

}  // namespace

ArmPixelShuffleLayerAcc::~ArmPixelShuffleLayerAcc() = default;

Status ArmPixelShuffleLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    if ((data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_BFP16) || outputs.empty() ||
        outputs[0]->GetBlobDesc().data_type != data_type) {
        return Status(KRNERR_MODEL_ERR, "Error: layer acc dont support datatype");
    }
    auto* param = dynamic_cast<PixelShuffleLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const long r = param->upscale_factor;
    if (r <= 0) {
        return Status(KRNERR_PARAM_ERR, "pixel shuffle upscale factor not support");
    }
    const DimsVector& in = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    // Later offsets are derived from these dims, so they must agree exactly: r = 2 takes 1 x 12 x
    // 4 x 5 to 1 x 3 x 8 x 10.
    if (in.size() != 4 || out.size() != 4 || in[0] != out[0] || static_cast<long>(in[1]) != out[1] * r * r ||
        static_cast<long>(out[2]) != in[2] * r || static_cast<long>(out[3]) != in[3] * r) {
        return Status(KRNERR_PARAM_ERR, "Error: pixel shuffle input and output dims differ");
    }
    const ShuffleShape s{out[0], out[1], in[2], in[3], r};
    const char* src = GetBlobHandlePtr(inputs[0]->GetHandle());
    char* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    const size_t esize = data_type == DATA_TYPE_FLOAT ? sizeof(float) : sizeof(bfp16_struct);
    // With r = 1 the checked dims are equal and so are both slabs, so whole blocks are copied, pad
    // lanes included. The pointer test skips the copy when both blobs share a buffer, as memcpy
    // does not allow overlap.
    if (r == 1) {
        if (src != dst) {
            std::memcpy(dst, src, static_cast<size_t>(s.batch * s.in_slab()) * esize);
        }
        return Status();
    }
    // An empty output has nothing to move, so no workspace is requested for it.
    if (s.batch * s.out_slab() <= 0) {
        return Status();
    }
    if (data_type == DATA_TYPE_FLOAT) {
        return Shuffle(context_, reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst), s);
    }
    return Shuffle(context_, reinterpret_cast<const bfp16_struct*>(src), reinterpret_cast<bfp16_struct*>(dst), s);
}

// DoForward tests for the same two types and also requires input and output to match.
bool ArmPixelShuffleLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16;
}

REGISTER_ARM_ACC(ArmPixelShuffleLayerAcc, LAYER_PIXEL_SHUFFLE);
REGISTER_ARM_LAYOUT(LAYER_PIXEL_SHUFFLE, DATA_FORMAT_NC4HW4);
REGISTER_ARM_BFP16(LAYER_PIXEL_SHUFFLE);

}  // namespace krni
