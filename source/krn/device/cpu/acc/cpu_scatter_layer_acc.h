#ifndef KRN_DEVICE_CPU_ACC_CPU_SCATTER_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_SCATTER_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Output = data (input 0) with each update written along `axis` at the
// position its index gives; a later update at the same place wins. Indices
// come from input 1 (updates input 2) with three inputs, else from the
// resource (updates input 1); a negative index counts from the end. Float
// output. Each failure is 0x1000 with its own message (0x4000 for another
// output type) and comes before any output write.
DECLARE_CPU_TENSOR_ACC_COMPUTING(CpuScatterLayerAcc, data_type == DATA_TYPE_FLOAT);

// Where a scatter kind finds its indices and updates: input 1 (int32) and
// input 2 with three or more inputs, else the resource's `indices` (null when
// there is none) and input 1.
struct ScatterOperands {
    int* indices = nullptr;
    DimsVector index_dims;
    Blob* updates = nullptr;
};

// 0x1000 "<name> has not layer resource" without either source or with a
// resource buffer shorter than its dims; 0x1000 "<name> indice input has
// invalid data type" for a non-int32 indices input.
Status FindScatterOperands(const char* name, const std::vector<Blob*>& inputs, RawBuffer* resource_indices,
                           ScatterOperands* operands);

// Walks the update positions (row-major over update_dims) and hands each
// update number and the data offset it addresses to fn: the index value
// along `axis`, the position's own coordinate on the other axes.
template <typename Fn>
void ForEachScatterTarget(const DimsVector& data_dims, const DimsVector& update_dims, const int* indices, int axis,
                          Fn fn) {
    const std::vector<int64_t> strides = Strides64(data_dims);
    const int rank                     = static_cast<int>(update_dims.size());
    int64_t count                      = 1;
    for (int d : update_dims) count *= d;
    std::vector<int> index(rank, 0);
    for (int64_t j = 0; j < count; ++j) {
        int64_t offset = 0;
        for (int u = 0; u < rank; ++u) offset += strides[u] * (u == axis ? indices[j] : index[u]);
        fn(j, offset);
        for (int k = rank - 1; k >= 0 && ++index[k] == update_dims[k]; --k) index[k] = 0;
    }
}

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_SCATTER_LAYER_ACC_H_
