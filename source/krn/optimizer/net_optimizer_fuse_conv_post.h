#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_FUSE_CONV_POST_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_FUSE_CONV_POST_H_

#include <map>
#include <string>

#include "krn/core/layer_type.h"
#include "krn/optimizer/net_optimizer.h"

namespace krni {
namespace optimizer {

// Folds a ReLU, a ReLU6 or a Sigmoid-times-input pair that reads a
// convolution's output into the convolution's `activation_type`.
class NetOptimizerFuseConvPost : public NetOptimizer {
public:
    std::string Strategy() override;
    // Fills the table of foldable activations for the device type: ReLU,
    // ReLU6 and Sigmoid on 0x0, 0x20, 0x1000 and 0x1010; ReLU and ReLU6 on 0x10
    // unless the network type is 0x1000; ReLU alone on 0x1060 and 0x1070.
    bool IsSupported(const NetworkConfig& config) override;
    // An activation folds when it directly follows the convolution in the
    // list, reads exactly the convolution's first output and nothing else
    // (later layers, network outputs) reads that output.
    Status Optimize(NetStructure* structure, NetResource* resource) override;

private:
    // Layer type to fused activation code; rebuilt by every IsSupported.
    std::map<LayerType, int> activation_type_map_;
};

}  // namespace optimizer
}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_FUSE_CONV_POST_H_
