#ifndef KRN_CORE_CONST_FOLDER_H_
#define KRN_CORE_CONST_FOLDER_H_

#include <memory>

#include "krn/core/default_network.h"

namespace krni {

// Runs the constant and shape-dependent part of a graph once per input shape
// on the portable CPU device and publishes the results into the net resource,
// so that the real network can skip those layers. Of the graph passes it runs
// only those without which no device runs the graph (FoldingRunNeedsIt).
class ConstFolder : public DefaultNetwork {
public:
    ConstFolder();

    using DefaultNetwork::Init;
    virtual Status Init(NetworkConfig& net_config, ModelConfig& model_config, AbstractModelInterpreter* interpreter,
                        InputShapesMap min_inputs_shape, InputShapesMap max_inputs_shape);
    Status AllocateBlobMemory() override;
    // Folds again when any dim changed; the layers infer shapes at forward time.
    Status Reshape(const InputShapesMap& inputs) override;
    Status Forward() override;

    // A copy of the model without the folded layers; `flag`'s low 16 bits pick
    // which of them (and which constants) stay.
    Status GetOptimizedNet(std::shared_ptr<NetStructure>& net_structure, std::shared_ptr<NetResource>& net_resource,
                           int flag);
};

}  // namespace krni

#endif  // KRN_CORE_CONST_FOLDER_H_
