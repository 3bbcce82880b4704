#ifndef KRN_DEVICE_METAL_KRN_IMPL_COREML_H_
#define KRN_DEVICE_METAL_KRN_IMPL_COREML_H_

#include <memory>
#include <string>

#include "krn/core/krn_impl.h"

namespace krni {

// The implementation of CoreML packages (model type 0x2000; params[0] is the
// package directory). It reads no model itself: its instances get no
// interpreter, and their network, chosen by the network config's type, must be
// the CoreML network (network type 0x2000), which loads the package.
class KRNImplCoreML : public KRNImpl {
public:
    // Keeps the whole record: the package path is needed to create instances.
    Status Init(ModelConfig& config) override;
    Status DeInit() override;
    Status AddOutput(const std::string& name, int index) override;
    Status GetModelInputShapesMap(InputShapesMap& shapes) override;
    // An instance over the network config and the kept model config,
    // initialised without an interpreter and with the shapes; empty when that
    // fails, its status in `status`.
    std::shared_ptr<Instance> CreateInst(NetworkConfig& config, Status& status, InputShapesMap inputs_shape) override;
    std::shared_ptr<Instance> CreateInst(NetworkConfig& config, Status& status, InputShapesMap min_inputs_shape,
                                         InputShapesMap max_inputs_shape) override;

    const ModelConfig& model_config() const { return model_config_; }
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_KRN_IMPL_COREML_H_
