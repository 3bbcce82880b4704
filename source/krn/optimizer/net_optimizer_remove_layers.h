#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_REMOVE_LAYERS_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_REMOVE_LAYERS_H_

#include <string>

#include "krn/optimizer/net_optimizer.h"

namespace krni {
namespace optimizer {

// Drops the single-input Split, Concat and Dropout layers (and a Flatten
// from axis 1 read only by InnerProducts of axis 1, which read its input
// alike) and reconnects their readers to the dropped layer's input. In models
// of every format: no device runs a Split or a Dropout, and a model read from
// ncnn keeps them when it is packed into the other formats. A network output
// a dropped layer wrote keeps its name: the producer of the blob it resolves
// to writes it under that name, or, where the producer cannot (a network
// input, a blob that is an output itself or that names another output), a
// single-input Concat copies the blob to it.
class NetOptimizerRemoveLayers : public NetOptimizer {
public:
    std::string Strategy() override;
    // Always true.
    bool IsSupported(const NetworkConfig& config) override;
    // True: the folding run meets the Splits and Dropouts as well.
    bool FoldingRunNeedsIt() const override;
    // 0x2000 "duplicated output blobs" when two dropped layers write the same
    // blob, 0x2000 "rename cycle in removed layers" when dropped layers feed
    // each other in a circle, each after the name of a layer it concerns;
    // the structure is unchanged on failure.
    Status Optimize(NetStructure* structure, NetResource* resource) override;
};

}  // namespace optimizer
}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_REMOVE_LAYERS_H_
