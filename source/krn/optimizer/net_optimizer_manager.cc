#include "krn/optimizer/net_optimizer_manager.h"

namespace krni {
namespace optimizer {

// No graph pass is registered yet: the model runs as it was read.
Status NetOptimizerManager::Optimize(NetStructure*, NetResource*, NetworkConfig&) {
    return Status();
}

}  // namespace optimizer
}  // namespace krni
