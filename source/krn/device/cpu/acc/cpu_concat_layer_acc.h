#ifndef KRN_DEVICE_CPU_ACC_CPU_CONCAT_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_CONCAT_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Joins the inputs along `axis` (negative counts from the end). Int8 blobs
// that all carry their scales are requantised channel by channel into the
// output's scales and zero points (as Int8ScalesRefusal reads them);
// everything else is copied byte for byte (one input, of any rank and a
// scalar of no dims included: a copy into an output of its dims). 0x4000
// without the record, 0x3000 without an input, 0x1000 "Concat layer param
// invalid" for an axis outside the rank (a scalar's: 0 or -1) or inputs and
// output that do not fit together, 0x1000 "int8 blob scale count does not
// match channels" for scales that do not cover a blob's channels.
class CpuConcatLayerAcc : public CpuLayerAcc {
public:
    // The scale check of Forward, so that scales that do not cover a blob's
    // channels refuse the layer when the instance is made or reshaped.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_CONCAT_LAYER_ACC_H_
