#ifndef KRN_DEVICE_CPU_ACC_CPU_CAST_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_CAST_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Converts input 0's elements to output 0's data type: a copy for equal
// types; float to int32 and to int8 truncate toward zero (int8 keeps the low
// 8 bits; NaN gives 0 and values beyond int32 saturate first); int32 and int8
// to float; int8 to int32; int32 to int8 (low 8 bits); int32 and type 6 bit
// for bit. Input and output must hold the same count (0x1000).
class CpuCastLayerAcc : public CpuLayerAcc {
public:
    // In the folding run, a cast to half or bfloat16 of values known before
    // the forward writes a float blob holding the narrowed values (half to
    // nearest, bfloat16 truncated), as a device computes the cast at float
    // precision and as the folded constant is held: the output blob becomes
    // float here, before the layers after it take its type.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // Any other pair (float to bfloat16, say): the log line and 0x4000
    // "unsupport data type to cast", here (Init calls it) rather than at every
    // Forward.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // Half or bfloat16 where the float output holds values narrowed to it;
    // float otherwise.
    DataType narrowed_to_ = DATA_TYPE_FLOAT;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_CAST_LAYER_ACC_H_
