#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_REMOVE_LAYERS_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_REMOVE_LAYERS_H_

#include <string>

#include "krn/optimizer/net_optimizer.h"

namespace krni {
namespace optimizer {

// Drops the single-input Split, Concat and Dropout layers (and a
// single-input Flatten read only by InnerProducts, which flatten themselves)
// and reconnects their readers, and network outputs, to the dropped layer's
// input. In models of every format: no device runs a Split or a Dropout, and
// a model read from ncnn keeps them when it is packed into the other formats.
class NetOptimizerRemoveLayers : public NetOptimizer {
public:
    std::string Strategy() override;
    // Always true.
    bool IsSupported(const NetworkConfig& config) override;
    // 0x2000 "duplicated output blobs" when two dropped layers write the same
    // blob, 0x2000 "rename cycle in removed layers" when dropped layers feed
    // each other in a circle; the structure is unchanged on failure.
    Status Optimize(NetStructure* structure, NetResource* resource) override;
};

}  // namespace optimizer
}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_REMOVE_LAYERS_H_
