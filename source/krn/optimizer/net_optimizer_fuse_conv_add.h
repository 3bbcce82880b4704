#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_FUSE_CONV_ADD_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_FUSE_CONV_ADD_H_

#include <memory>
#include <string>

#include "krn/optimizer/net_optimizer.h"

namespace krni {
namespace optimizer {

// Folds a quantized two-input Add that reads a quantized 1x1 convolution's
// output into the convolution: the other addend becomes the convolution's
// last input and `fusion_type` says whether the fused activation comes after
// the sum (1) or before it (2).
class NetOptimizerFuseConvAdd : public NetOptimizer {
public:
    std::string Strategy() override;
    // True on device types 0x0, 0x10 and 0x20; keeps the activation pass when
    // it supports the same configuration, to run it before and after.
    bool IsSupported(const NetworkConfig& config) override;
    // Changes nothing in a network without quantized layers.
    Status Optimize(NetStructure* structure, NetResource* resource) override;

private:
    std::shared_ptr<NetOptimizer> conv_post_opt_;
};

}  // namespace optimizer
}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_FUSE_CONV_ADD_H_
