#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_MANAGER_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_MANAGER_H_

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

struct NetResource;
struct NetStructure;

namespace optimizer {

// Runs the graph passes over a model before a network builds its layers.
class NetOptimizerManager {
public:
    static Status Optimize(NetStructure* structure, NetResource* resource, NetworkConfig& config);
};

}  // namespace optimizer

}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_MANAGER_H_
