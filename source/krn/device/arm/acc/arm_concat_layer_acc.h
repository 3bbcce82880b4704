#ifndef KRN_DEVICE_ARM_ACC_ARM_CONCAT_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_CONCAT_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_CONCAT: joins one (a copy) or more inputs along the param's axis into output
// 0. Float and bfloat16 in NCHW and NC4HW4 (channel blocks copied whole while
// every leading input fills its blocks, else one unpack and pack per batch
// through workspace slot 0, pad lanes 0), int8 in NHWC4 requantised channel
// by channel into the output's scales. Failures write nothing.
class ArmConcatLayerAcc : public ArmLayerAcc {
public:
    ~ArmConcatLayerAcc() override;
    // The base Init, then refuses, when the instance is made, blobs of two
    // types or of a type no kernel joins (bfloat16 beside float data): "ARM
    // Concat: layer <name> joins <type> and <type>, which no packed kernel
    // does". The one type test: DoForward relies on it.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // The base Reshape, then for int8 blobs the scale check of the forward
    // (0x1000 "int8 blob scale count does not match channels"), so that
    // scales that do not cover a blob's channels refuse the layer when the
    // instance is made or reshaped.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // 0x3000 "Concat layer has no input", 0x3000 "Unsupported data format in
    // concat", else the worker's status.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // One input of any rank, a scalar included: the blob's memory as the
    // device lays it out, int8 requantised as ExecInt8 does. 0x1000 "Concat
    // layer param invalid" for an axis outside [0, max(rank, 1)) or an output
    // of other dims.
    Status ExecCopy(Blob* input, Blob* output);
    // Each: 0x1000 "Error: param is nil" without a concat param; 0x1000
    // "Concat layer param invalid" for an axis outside [0, rank) or inputs
    // and output whose dims do not join along it.
    Status Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    Status ExecNchw(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // Each byte * (its channel's input scale / the output channel's scale),
    // rounded half away from zero and saturated (bytes copied where every
    // factor is 1); a list of one scale serves every channel. 0x1000 "int8
    // blob scale count does not match channels" for a blob without scales or
    // a list neither one long nor covering the channels. Output pad lanes are
    // not written on the channel axis.
    Status ExecInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_CONCAT_LAYER_ACC_H_
