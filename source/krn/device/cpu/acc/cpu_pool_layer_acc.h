#ifndef KRN_DEVICE_CPU_ACC_CPU_POOL_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_POOL_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

struct PoolingLayerParam;

// 2-D max or average pooling on NCHW data in float, bfloat16 and int8 (int
// sums), and adaptive average pooling on float data, through the reference
// kernels. Windows are cut at the input border; averages count only the cells
// inside.
class CpuPoolLayerAcc : public CpuLayerAcc {
public:
    // CheckPoolRecord in a normal run, so that a record the kernel cannot
    // read is refused when the instance is made or reshaped.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // CheckPoolRecord, then the kernel. Nothing is written on failure.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

// Checks what a pooling kernel over `axes` spatial axes will read: input and
// output of rank 2 + axes with equal batch and channels, and a begin and end
// pad, a kernel and a stride per axis, the last two >= 1 unless adaptive
// windows serve (0x1000 "Error: PoolingLayerParam is invalid"); input and output of one data
// type among float, bfloat16 and int8 (0x4000 "Error: <name> layer acc dont
// support datatype"); adaptive windows on float data for average pooling only
// (0x3000 "adaptive pooling supports average only").
Status CheckPoolShapes(const PoolingLayerParam& param, const std::vector<Blob*>& inputs,
                       const std::vector<Blob*>& outputs, int axes, const char* name);

// The record as a PoolingLayerParam (0x4000 "Error: PoolingLayerParam is nil"
// otherwise) that CheckPoolShapes accepts; null on failure.
Status CheckPoolRecord(LayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, int axes,
                       const char* name, PoolingLayerParam** record);

// Pools input into output (dims as given, rank 4) with the kernel of the
// output's data type, which CheckPoolShapes accepted; adaptive float pooling
// ignores the window arguments.
Status RunPooling(const PoolingLayerParam& param, Blob* input, Blob* output, const DimsVector& in_dims,
                  const DimsVector& out_dims, int stride_y, int stride_x, int kernel_y, int kernel_x, int pad_y,
                  int pad_x);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_POOL_LAYER_ACC_H_
