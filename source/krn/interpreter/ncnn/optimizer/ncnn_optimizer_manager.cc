#include "krn/interpreter/ncnn/optimizer/ncnn_optimizer_manager.h"

namespace krni {
namespace ncnn {

Status NCNNOptimizerManager::Optimize(NetStructure*, NetResource*) {
    return Status();
}

}  // namespace ncnn
}  // namespace krni
