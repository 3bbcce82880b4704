#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_CBAM_FUSED_REDUCE_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_CBAM_FUSED_REDUCE_H_

#include <string>

#include "krn/optimizer/net_optimizer.h"

namespace krni {
namespace optimizer {

// Replaces ReduceMean(x, axes [1]), ReduceMax(x, axes [1]), Concat(mean,
// max, axis 1), in this order and adjacent, by one CbamFusedReduce layer
// (type 800) named like the Concat, reading x and writing the Concat's output.
class NetOptimizerCbamFusedReduce : public NetOptimizer {
public:
    std::string Strategy() override;
    // True only for device type 0x1020.
    bool IsSupported(const NetworkConfig& config) override;
    // Networks of fewer than four layers are left alone.
    Status Optimize(NetStructure* structure, NetResource* resource) override;
};

}  // namespace optimizer
}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_CBAM_FUSED_REDUCE_H_
