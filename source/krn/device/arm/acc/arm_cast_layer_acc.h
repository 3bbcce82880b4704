#ifndef KRN_DEVICE_ARM_ACC_ARM_CAST_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_CAST_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_CAST between blobs of one format: copies float, int32 and bfloat16,
// converts float <-> int32 and float <-> bfloat16 (whole blocks of four in
// NC4HW4; the base Forward zeroes the pad lanes after it). Float to int32
// truncates toward zero, saturates at the int32 range and gives 0 for NaN;
// float to bfloat16 truncates, as the Reformat does. A cast to bfloat16
// writes a bfloat16 blob only at a precision that computes bfloat16
// (PRECISION_LOW); at every other precision its output is float, holding
// the truncated values, as every float blob there is.
class ArmCastLayerAcc : public ArmLayerAcc {
public:
    ~ArmCastLayerAcc() override;

    // Gives a cast to bfloat16 its output type (above), the base Init, then
    // 0x3000 "ARM Cast: <from> to <to> is not supported" for a pair of types
    // it has no kernel for: refused when the instance is made rather than at
    // every Forward.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

protected:
    // 0x3000 "Error: cast needs one input and one output", "Unsupported data
    // format in cast", "Error: cast input and output dims differ" and the
    // refusal of Init.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // A cast to bfloat16 into a float blob: the values are truncated to
    // bfloat16 and kept as floats.
    bool rounds_to_bfloat16_ = false;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_CAST_LAYER_ACC_H_
