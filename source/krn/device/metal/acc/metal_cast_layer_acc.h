#ifndef KRN_DEVICE_METAL_ACC_METAL_CAST_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_CAST_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Cast (103): the elements of an NC4HW4 blob in another data type, a float
// target carried out in half. One kernel per element size for equal types
// ("cast_same_bytes2", "cast_same_bytes4"), and "cast_ftype_to_int32",
// "cast_int32_to_ftype", "cast_int32_to_uint32", "cast_uint32_to_int32",
// all on MetalCastParams and the base binding.
class MetalCastLayerAcc : public MetalLayerAcc {
public:
    ~MetalCastLayerAcc() override;

    // The base's record, then 0x3000 "Metal Cast: <from> to <to> is not
    // supported" for a pair of types no kernel converts (int8 among them), so
    // the instance is refused when it is made rather than at every Forward.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Encodes the kernel of the two data types. Ends the encoder whatever
    // happened and asks for a commit after a success.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // batch, channel quads and plane of input 0.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The kernel of the types of input 0 and output 0; "" for another pair.
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // (dims 2.. multiplied, slices, batch) of input 0.
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
    // Output 0 takes the target type, half for a float or half target; input
    // 0 keeps the type its producer gives it. 0x1000 "Error: layer param is
    // nil" without a CastLayerParam.
    Status UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_CAST_LAYER_ACC_H_
