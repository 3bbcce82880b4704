#ifndef KRN_INTERPRETER_NCNN_OPTIMIZER_NCNN_OPTIMIZER_H_
#define KRN_INTERPRETER_NCNN_OPTIMIZER_NCNN_OPTIMIZER_H_

#include <string>

#include "krn/core/status.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"

namespace krni {
namespace ncnn {

// One rewrite of a freshly read ncnn model. Every registered rewrite runs on
// every ncnn model; passes hold no state.
class NCNNOptimizer {
public:
    // The pass name, the key of the registry.
    virtual std::string Strategy() = 0;
    virtual ~NCNNOptimizer() = default;
    // Rewrites `structure` (and `resource`) in place. A failing pass leaves
    // `structure->layers` as they were.
    virtual Status Optimize(NetStructure* structure, NetResource* resource) = 0;

protected:
    // The first step of every pass: a null structure is logged and gives
    // 0x2000 "Error: empty NetStructure".
    static Status CheckNetStructure(const NetStructure* structure);
};

}  // namespace ncnn
}  // namespace krni

#endif  // KRN_INTERPRETER_NCNN_OPTIMIZER_NCNN_OPTIMIZER_H_
