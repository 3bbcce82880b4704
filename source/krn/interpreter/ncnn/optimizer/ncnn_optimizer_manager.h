#ifndef KRN_INTERPRETER_NCNN_OPTIMIZER_NCNN_OPTIMIZER_MANAGER_H_
#define KRN_INTERPRETER_NCNN_OPTIMIZER_NCNN_OPTIMIZER_MANAGER_H_

#include "krn/core/status.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"

namespace krni {
namespace ncnn {

// Rewrites an ncnn model into forms the engine's layers take, right after it
// has been read. No rewrite is registered yet, so a model passes unchanged.
class NCNNOptimizerManager {
public:
    static Status Optimize(NetStructure* structure, NetResource* resource);
};

}  // namespace ncnn
}  // namespace krni

#endif  // KRN_INTERPRETER_NCNN_OPTIMIZER_NCNN_OPTIMIZER_MANAGER_H_
