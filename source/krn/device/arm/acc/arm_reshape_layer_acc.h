#ifndef KRN_DEVICE_ARM_ACC_ARM_RESHAPE_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_RESHAPE_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_RESHAPE and LAYER_FLATTEN. Packed data (float, int32 and bfloat16
// NC4HW4, int8 NHWC4) is unpacked into workspace slot 0 in NCHW (type 0) or
// NHWC (type 1) order and packed again under the output dims (pad lanes 0).
// Plain float, int32 and bfloat16 data is copied (type 0, nothing when
// shared) or reordered through NHWC on both sides (type 1, in place when
// shared).
class ArmReshapeLayerAcc : public ArmLayerAcc {
public:
    ~ArmReshapeLayerAcc() override;

    // The base Init, then the element order: the reshape record's
    // reshape_type, 0 for a flatten; 0x4000 "Error: layer param is null" for
    // any other record; 0x3000 "ARM Reshape: <type> is not supported" for an
    // input or output of a type the movers do not move.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

protected:
    // Moves int32 values as well.
    bool DataTypeSupported(DataType data_type) override;
    // 0x3000 "Error: invalid inputs count", "ARM Reshape: <type> is not
    // supported" (an output of another type than the input's, a type in a
    // layout it has no mover for), "Unsupported data format in reshape",
    // "Unsupport reshape type"; 0x1000 "Error: reshape input and output hold
    // different element counts"; 0x6000 "arm workspace allocation failed".
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // True: a constant shape input stays plain.
    bool UseNaiveConstantBlobs() override;

private:
    Status ForwardPacked(Blob* input, Blob* output);
    Status ForwardPlain(Blob* input, Blob* output);

    // The context's slot 0, valid during one forward only.
    char* workspace_ = nullptr;
    int reshape_type_ = -1;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_RESHAPE_LAYER_ACC_H_
