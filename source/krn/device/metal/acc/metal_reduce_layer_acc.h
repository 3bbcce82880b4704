#ifndef KRN_DEVICE_METAL_ACC_METAL_REDUCE_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_REDUCE_LAYER_ACC_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Base of the Metal reductions over the axes of a ReduceLayerParam (already
// normalised by the layer). One axis: MetalReduceParams and the member's
// single-axis kernel; several (or none): MetalMultiAxisReduceParams and its
// multi-axis kernel. The kernel writes the result with the reduced dims kept
// as 1; when axis 0 or 1 is reduced without keep-dims the elements move, so
// that result goes to a private intermediate buffer and "squeeze_common"
// (MetalSqueezeParams) re-packs it into the output. Records and buffers are
// rebuilt on every reshape.
//
// A member names its kernels: DECLARE_METAL_REDUCE_ACC(MetalReduceMaxLayerAcc,
// "reduce_max", 3); then a REGISTER line, and an op struct with its five
// kernel names in reduce_kernels.cc (MTL_STANDIN_REDUCE_KERNELS).
class MetalReduceLayerAcc : public MetalLayerAcc {
public:
    ~MetalReduceLayerAcc() override;

    // The member's kernel (input 0 at 0, the result at 1, the record at 2) on
    // the grid (result dims 3.. x dim 2, slices of dim 1, dim 0), then the
    // squeeze pass (the intermediate at 0, output 0 at 1, its record at 2) on
    // the default combined grid of the output. Ends the encoder and commits
    // in every case. 0x4000 "Error: layer param is invalid" without a
    // ReduceLayerParam; 0x3000 "empty kernel name"; the context's failures.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The member's kernel, and "squeeze_common" when a squeeze pass follows.
    std::vector<std::string> KernelNames(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // Sets axis_, multi_axis_ and need_squeeze_ and builds the records and the
    // intermediate buffer. On a refusal nothing changes: 0x4000 "Error: layer
    // param is invalid" (logged) without a ReduceLayerParam or for an axis
    // outside the input's dims; 0x3000 "reduce multi axis above 3 not
    // supported" for several axes with one above 3, or with axis 3 of an
    // input of more than four dims (its dims 3.. are one width there), and
    // "reduce axis above 2 of more than five dims not supported"; 0x5000
    // "Error: metal buffer allocation failed" when the intermediate buffer
    // cannot be made.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // "": each member names its own.
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // prefix + "_multi_axis_common" for several axes; prefix + "_axis_<a>_common"
    // for a single axis a below named_axes, else prefix + "_axis_<named_axes>_common".
    std::string ReduceKernelName(const std::string& prefix, int named_axes) const;

    int axis_ = 1;
    bool multi_axis_ = false;
    bool need_squeeze_ = false;
    std::shared_ptr<MTLBuffer> squeeze_buffer_;
    std::shared_ptr<MTLBuffer> squeeze_param_buffer_;

private:
    // The dims the first pass writes: the keep-dims shape when squeezing,
    // else the output's.
    DimsVector result_dims_;
};

// A member that only names its kernels: axes 0 .. named_axes - 1 have
// kernels of their own, every other single axis the next name.
#define DECLARE_METAL_REDUCE_ACC(class_name, prefix, named_axes)                                               \
    class class_name : public MetalReduceLayerAcc {                                                            \
    protected:                                                                                                 \
        std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override { \
            return ReduceKernelName(prefix, named_axes);                                                       \
        }                                                                                                      \
    }

DECLARE_METAL_REDUCE_ACC(MetalReduceL1LayerAcc, "reduce_l1", 3);
DECLARE_METAL_REDUCE_ACC(MetalReduceLogSumLayerAcc, "reduce_log_sum", 3);
DECLARE_METAL_REDUCE_ACC(MetalReduceMinLayerAcc, "reduce_min", 3);
DECLARE_METAL_REDUCE_ACC(MetalReduceProdLayerAcc, "reduce_prod", 3);
DECLARE_METAL_REDUCE_ACC(MetalReduceSumSquareLayerAcc, "reduce_sum_square", 3);
DECLARE_METAL_REDUCE_ACC(MetalReduceL2LayerAcc, "reduce_l2", 3);
DECLARE_METAL_REDUCE_ACC(MetalReduceLogSumExpLayerAcc, "reduce_log_sum_exp", 3);
DECLARE_METAL_REDUCE_ACC(MetalReduceMaxLayerAcc, "reduce_max", 3);
DECLARE_METAL_REDUCE_ACC(MetalReduceMeanLayerAcc, "reduce_mean", 3);
// The sum alone has a kernel of its own for axis 4.
DECLARE_METAL_REDUCE_ACC(MetalReduceSumLayerAcc, "reduce_sum", 4);

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_REDUCE_LAYER_ACC_H_
