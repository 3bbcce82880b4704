#ifndef KRN_DEVICE_METAL_ACC_METAL_MULTIDIR_BROADCAST_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_MULTIDIR_BROADCAST_LAYER_ACC_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Base of the two-operand Metal accelerations with multi-directional
// broadcasting. Each operand is an input blob or the layer's constant
// (EltwiseLayerResource, operand `weight_input_index`), packed once as NC4HW4
// halves with its stored shape widened by leading 1s to the output's rank.
// The record (MetalBroadcastParams) is rebuilt on every reshape; the kernel
// runs one thread per (position, slice, batch item) with operand 0 at index
// 0, operand 1 at 1, output 0 at 2 and the record at 3.
//
// A member names its kernel family: "<prefix>_broadcast" when either operand
// broadcasts (type above 0), else "<prefix>_normal". To add one, declare it
// with DECLARE_METAL_BROADCAST_ACC(class, "prefix") below, register it, and
// add an op struct and its two kernel names to broadcast_kernels.cc.
class MetalMultidirBroadcastLayerAcc : public MetalLayerAcc {
public:
    ~MetalMultidirBroadcastLayerAcc() override;

    // 0x1000 "Error: layer param is nil" without a MultidirBroadcastLayerParam;
    // the operand count as AllocateBufferParam checks it; else the base's.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Brings every input's dims to the largest rank among them with leading
    // 1s (the descriptors change in place), then the base reload.
    Status ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool changed_only) override;

protected:
    // The constant buffer (made again when the constant's widened shape moves:
    // one stored without dims takes its shape from the input; a failed
    // packing leaves it empty, returns its status after the record is made)
    // and the record. An operand of the
    // output's rank with five dims (N, C, 1, 1, X) matching the output's N, C
    // and X takes broadcast type 9 in this acceleration's copy of the types,
    // and one of batch above 1 that repeats along another dim type
    // kMetalBroadcastOwnBatch (read by its dims, batch item by batch item);
    // the layer's parameter is not changed. 0x1000 "Error: layer param is nil"
    // without the parameter; 0x3000 "MetalMultidirBroadcastLayerAcc invalid
    // inputs count" (logged) unless there are two inputs, or one and the
    // constant, so that Init refuses them.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The member's kernel by the types above; "" (logged "Error: layer param
    // is nil") without the parameter.
    std::string BroadcastKernelName(const std::string& prefix);

    std::shared_ptr<MTLBuffer> constant_buffer_;
    // The widened constant shape constant_buffer_ is packed for.
    DimsVector constant_dims_;
    // The parameter's broadcast types as the record carries them (types 9
    // and kMetalBroadcastOwnBatch set here); -1 until the first record.
    int broadcast_type_[2] = {-1, -1};
};

// A member that only names its kernel family.
#define DECLARE_METAL_BROADCAST_ACC(class_name, prefix)                                                        \
    class class_name : public MetalMultidirBroadcastLayerAcc {                                                 \
    protected:                                                                                                 \
        std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override { \
            return BroadcastKernelName(prefix);                                                                \
        }                                                                                                      \
    }

DECLARE_METAL_BROADCAST_ACC(MetalMulLayerAcc, "mul");
DECLARE_METAL_BROADCAST_ACC(MetalDivLayerAcc, "div");
DECLARE_METAL_BROADCAST_ACC(MetalMinLayerAcc, "min");
DECLARE_METAL_BROADCAST_ACC(MetalAddLayerAcc, "add");
DECLARE_METAL_BROADCAST_ACC(MetalSubLayerAcc, "sub");
DECLARE_METAL_BROADCAST_ACC(MetalMaxLayerAcc, "max");

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_MULTIDIR_BROADCAST_LAYER_ACC_H_
