#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_CBAM_FUSED_POOLING_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_CBAM_FUSED_POOLING_H_

#include <string>

#include "krn/optimizer/net_optimizer.h"

namespace krni {
namespace optimizer {

// Replaces a global average pooling and a global max pooling of the same
// blob, the max pooling at most four positions later, by one CbamFusedPooling
// layer (type 801) at the average pooling's place that writes both results
// (average first) and shares the max pooling's parameters.
class NetOptimizerCbamFusedPooling : public NetOptimizer {
public:
    std::string Strategy() override;
    // True only for device type 0x1020.
    bool IsSupported(const NetworkConfig& config) override;
    // Networks of three layers or fewer are left alone.
    Status Optimize(NetStructure* structure, NetResource* resource) override;
};

}  // namespace optimizer
}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_CBAM_FUSED_POOLING_H_
