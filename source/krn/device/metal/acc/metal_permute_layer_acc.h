#ifndef KRN_DEVICE_METAL_ACC_METAL_PERMUTE_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_PERMUTE_LAYER_ACC_H_

#include <map>
#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// The table of specialised permute kernels, keyed by GetPermuteKernelKey:
// seven entries, filled at load before the permute acceleration registers and
// only read afterwards. None of them is dispatched.
const std::map<unsigned, std::string>& GetPermuteKernelTable();
// orders[0] * 4096 + orders[1] * 256 + orders[2] * 16 + orders[3] for
// NC4HW4 and exactly four orders; 0 for any other format or count.
int GetPermuteKernelKey(DataFormat data_format, const std::vector<int>& orders);
// True when the table holds the key of the blob's format and the orders.
bool hasKernelFor(Blob* blob, const std::vector<int>& orders);
// "permute_common", for every blob and order list.
std::string GetPermuteKernel(Blob* blob, const std::vector<int>& orders);

// Permute (layer type 32) of NC4HW4 half blobs of up to eight dims through
// "permute_common": MetalPermuteParams (input strides counted in four-lane
// groups, the channel dim in quads, taken in output order) on the base's grid
// (product of output dims 2.., output slices, output dim 0).
class MetalPermuteLayerAcc : public MetalLayerAcc {
public:
    ~MetalPermuteLayerAcc() override;

protected:
    // 0x4000 "Error: layer param is nil" without a PermuteLayerParam; 0x1000
    // "too many dimensions in inputs to permute layer!" for an input of nine
    // dims or more; 0x1000 "permute orders not supported!" for orders that
    // are not a permutation of the input's axes.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_PERMUTE_LAYER_ACC_H_
