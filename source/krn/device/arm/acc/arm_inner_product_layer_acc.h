#ifndef KRN_DEVICE_ARM_ACC_ARM_INNER_PRODUCT_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_INNER_PRODUCT_LAYER_ACC_H_

#include <cstdint>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// LAYER_INNER_PRODUCT: each batch item's K = C*H*W values times the weight
// matrix, plus an optional bias. Float (packed GEMM) and bfloat16 (its own
// matrix-vector loop) on NC4HW4 or NCHW data; int8 on NHWC4 data through
// GemvInt8 with per-output requantisation w / y. Weights are rearranged at
// the first Init and kept while the input's layout leaves them valid;
// scratch comes from the context's workspace.
class ArmInnerProductLayerAcc : public ArmLayerAcc {
public:
    // No: the int8 kernels take every zero point as 0.
    bool ComputesInt8ZeroPoints() override { return false; }
    ~ArmInnerProductLayerAcc() override;

    // Base Init, then by the input's type: int8, float and bfloat16 build the
    // weight and bias (and int8 scale) buffers; any other type logs and gives
    // 0x3000 "ARM InnerProduct not support data type". Refusals before any
    // buffer is built: 0x1000 "Error: param is nil" for missing records;
    // 0x1000 "ARM InnerProduct weights do not match the layer" for an axis
    // other than 1, too few weight or bias values or a weight scale list
    // neither 1 nor num_output long; 0x4000 "ARM InnerProduct weight data type
    // does not match input" unless int8 input meets int8 weights (int32 bias)
    // and float or bfloat16 input meets float or half weights; 0x1000 "int8
    // blob scale count does not match channels" for an output scale list
    // neither 1 value nor num_output.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // Base Reshape, then LayOutWeights: 0x1000 "ARM InnerProduct weights do
    // not match the layer" for an item length (C*H*W) other than the one the
    // weights were laid out for.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // The types DoForward computes (float, bfloat16 and int8): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // Dispatch on the input's type and format; 0x3000 "Unsupported data type
    // in innerproduct" / "Unsupported data format in innerproduct"; 0x6000
    // "arm workspace allocation failed" when scratch cannot be had; 0x1000
    // "ARM InnerProduct weights do not match the layer" as at Reshape.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // Builds the weight buffer once in the layout of the input's path.
    virtual Status allocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // Builds the bias buffer (up4(oc) values, zero padded; int32 zeros for an
    // int8 output without bias) and, for an int8 output, the scale buffer.
    virtual Status allocateBufferBias(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

private:
    using GemvFunc = void (*)(int8_t*, const int8_t*, const int8_t*, const int32_t*, const float*, long, long);

    Status CheckRecords(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // Lays the weights out for the input when none are (Init), and again when
    // bfloat16 or int8 weights meet another split of the same item length
    // into channels and plane; the refusal of CheckItemLength for another
    // length.
    Status LayOutWeights(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // The refusal of Reshape and DoForward for an input of another item length.
    Status CheckItemLength(Blob* input) const;
    Status ExecFloat(Blob* input, Blob* output, bool packed);
    Status ExecBfp16(Blob* input, Blob* output, bool packed);
    Status ExecInt8(Blob* input, Blob* output);

    RawBuffer buffer_weight_;
    RawBuffer buffer_bias_;
    RawBuffer buffer_scale_;
    GemvFunc gemv_func_ = nullptr;
    // The input channels and plane the weights are laid out for.
    long weights_ic_ = 0;
    long weights_hw_ = 0;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_INNER_PRODUCT_LAYER_ACC_H_
