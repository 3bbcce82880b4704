#ifndef KRN_DEVICE_METAL_ACC_METAL_TILE_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_TILE_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Tile (148): output element (n, c, h, w[, d4[, d5]]) is input element
// (n mod N, c mod C, h mod H, ...), for four to six dims. "tile" on the
// default grid and binding with MetalTileParams, rebuilt on every reshape.
class MetalTileLayerAcc : public MetalLayerAcc {
public:
    ~MetalTileLayerAcc() override;

protected:
    // 0x3000 "MetalTileLayerAcc: unsupported dims" (logged) unless input and
    // output have the same rank of four to six dims, every input dim is at
    // least 1 and every output dim a multiple of it; the previous record is
    // kept then.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_TILE_LAYER_ACC_H_
