#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_INDIRECT_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_INDIRECT_H_

#include <vector>

#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_common.h"

namespace krni {

// Int8 convolution without an input copy: for every tile of four output
// pixels and every kernel tap an indirection entry holds the byte offset of
// the input pixel to read, or -1 for a tap in the padding (read from a shared
// zero row); ComputeQ8Conv walks the entries against blocks of 8 output
// channels. Requantisation, fused add and activation are the common class's.
class ArmConvInt8LayerIndirect : public ArmConvInt8LayerCommon {
public:
    ~ArmConvInt8LayerIndirect() override;

    // Group 1 and a kernel more than one wide and more than one high.
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    // Base Init, the N8 blocks, the scales, the indirection buffer and the
    // fusion settings; the first failure is returned (the common class's codes
    // and texts, and those of allocateBufferInput).
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // Base Reshape, the fusion settings (the add-input check included), then
    // the indirection buffer rebuilt for the new size.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // Entry (tile u, tap t, row i) at (u * taps + t) * 4 + i; rows past the
    // last pixel repeat it. Null before Init.
    const int32_t* indirection() const { return buffer_indirection_.data<int32_t>(); }
    // Tiles of four output pixels the entries cover.
    long indirection_tiles() const { return indirection_tiles_; }

protected:
    // 0x1000 "Error: param is nil" for missing records or before Init.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The N8 blocks with K = kh * kw * ic, rebuilt on every call.
    virtual Status allocateBufferWeightBias(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // The zero row and the indirection buffer for the blobs' shapes. 0x1000
    // "Error: param is nil" for a missing record; 0x1000 "int8 conv input too
    // large for indirect offsets" when a byte offset does not fit int32.
    virtual Status allocateBufferInput(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // Fills the entries of `total` rows in tiles of `rows_per_tile` (4).
    Status initIndirectionBuffer(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                 long rows_per_tile, long total);

    RawBuffer buffer_indirection_;
    RawBuffer buffer_zero_;
    long indirection_tiles_ = 0;
    int zero_offset_ = 8;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_INDIRECT_H_
