#ifndef KRN_DEVICE_CPU_ACC_CPU_UPSAMPLE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_UPSAMPLE_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// Resizes the two spatial dims of NCHW data by nearest (mode 1), bilinear (2)
// or bicubic (3, a = -0.75) interpolation; int8 data is dequantised, resized
// in float and quantised with the output's scales. Scales or sizes may arrive
// as input blobs, from which the output shape is recomputed at run time.
class CpuUpsampleLayerAcc : public CpuLayerAcc {
public:
    ~CpuUpsampleLayerAcc() override;

    // Grows the float scratch of int8 data (never shrinks it).
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Output 0 from the scales (input 1 of two, input 2 of three; float, [..,
    // h, w]) or the sizes (input 3 of four; int32, or int64 saturated) into the
    // record's `scales` or `sizes` as [w, h]. 0x1000 "Error: param is nil"
    // without the record; 0x1000 "Error: Upsample has invalid scales count" or
    // "Error: Upsample has invalid sizes count" for fewer than two values;
    // 0x1000 "Error: Upsample has invalid scales or sizes type" otherwise.
    Status InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x4000 "Error: UpsampleLayerParam is nil"; 0x4000 "Error: Upsample dont
    // support resize type" for another mode; 0x4000 "Error: CpuUpsampleLayerAcc
    // layer acc dont support datatype" unless input and output are both float
    // or both int8; 0x1000 "Error: Upsample has invalid input or output dims"
    // unless both are 4-D with equal N and C.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    void GrowScratch(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    std::vector<float> float_input_buffer_;
    std::vector<float> float_output_buffer_;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_UPSAMPLE_LAYER_ACC_H_
