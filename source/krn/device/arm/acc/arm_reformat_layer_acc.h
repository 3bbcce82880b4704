#ifndef KRN_DEVICE_ARM_ACC_ARM_REFORMAT_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_REFORMAT_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Conversion kinds an ARM reformat chooses; Init writes the chosen one into
// the param's reformat_type. The half kinds have no kernel: Init refuses them.
enum ArmReformatType : int {
    ARM_REFORMAT_QUANTIZE = 0,    // float NC4HW4 -> int8 NHWC4
    ARM_REFORMAT_DEQUANTIZE = 1,  // int8 NHWC4 -> float NC4HW4
    ARM_REFORMAT_FLOAT_TO_HALF = 4,
    ARM_REFORMAT_HALF_TO_FLOAT = 5,
    ARM_REFORMAT_UNPACK_FLOAT = 6,  // NC4HW4 -> NCHW
    ARM_REFORMAT_PACK_FLOAT = 7,    // NCHW -> NC4HW4
    ARM_REFORMAT_UNPACK_HALF = 8,
    ARM_REFORMAT_PACK_HALF = 9,
    ARM_REFORMAT_UNPACK_INT32 = 10,
    ARM_REFORMAT_PACK_INT32 = 11,
    ARM_REFORMAT_FLOAT_TO_BFP16 = 12,  // NC4HW4 -> NC4HW4, truncating
    ARM_REFORMAT_BFP16_TO_FLOAT = 13,  // NC4HW4 -> NC4HW4, exact
    ARM_REFORMAT_UNPACK_BFP16 = 14,    // NC4HW4 -> NCHW
    ARM_REFORMAT_PACK_BFP16 = 15,      // NCHW -> NC4HW4
};

// LAYER_REFORMAT: quantises and dequantises between float and int8 with
// per-channel factors computed once in Init, converts packed data between
// float and bfloat16, and packs and unpacks float, int32 and bfloat16 data
// between NCHW and NC4HW4. Input i goes to output i.
class ArmReformatLayerAcc : public ArmLayerAcc {
public:
    ~ArmReformatLayerAcc() override;

    // Base Init, then the conversion kind from the param's types and formats
    // (0x4000 for a pair it cannot convert), then the int8 factors. 0x3000
    // "ArmReformatLayerAcc blob does not match reformat type" when a blob's
    // type or layout is not the kind's: its kernel would over-read or overrun.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

protected:
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // For the int8 kinds: per input, up4(C) factors from the int8 side's
    // scales (1/scale to quantise, 0 for a scale of 0; scale to dequantise)
    // and its zero points (none where every one is 0), as Int8ScalesRefusal
    // reads its record.
    Status allocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    std::vector<RawBuffer> scale_buffers_;
    std::vector<RawBuffer> zero_buffers_;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_REFORMAT_LAYER_ACC_H_
