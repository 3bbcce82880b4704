#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_H_

#include <string>

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

struct NetResource;
struct NetStructure;

namespace optimizer {

// Order of a pass among the registered ones: smaller runs earlier, equal
// priorities run in name order.
typedef int OptPriority;

// One graph pass. A process holds one object per pass; IsSupported may keep
// state for the Optimize call that follows it for the same network (the
// network's optimizer mutex keeps runs apart).
class NetOptimizer {
public:
    virtual ~NetOptimizer() = default;

    // The registry name of the pass.
    virtual std::string Strategy() = 0;
    // Whether the pass applies to networks of this configuration.
    virtual bool IsSupported(const NetworkConfig& config) = 0;
    // Rewrites the graph; a failing pass leaves the structure as it was. A
    // null resource counts as one without weights or constants.
    virtual Status Optimize(NetStructure* structure, NetResource* resource) = 0;
    // Whether the folding run needs the pass as well: it builds its layers
    // on the CPU device before the network's passes run, and a layer that
    // such a pass removes has no acceleration on any device. Running it
    // again on its own result changes nothing.
    virtual bool FoldingRunNeedsIt() const { return false; }
};

}  // namespace optimizer
}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_H_
