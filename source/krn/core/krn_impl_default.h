#ifndef KRN_CORE_KRN_IMPL_DEFAULT_H_
#define KRN_CORE_KRN_IMPL_DEFAULT_H_

#include <memory>
#include <string>

#include "krn/core/krn_impl.h"

namespace krni {

class AbstractModelInterpreter;

// The implementation of every format that a model interpreter reads (own
// format, second format and its hyper-model variant, ncnn).
class KRNImplDefault : public KRNImpl {
public:
    // Reads a copy of config.params: the reader deciphers in place, and the
    // caller's record must stay as it was (a second Init with it must work).
    Status Init(ModelConfig& config) override;
    Status DeInit() override;
    // Makes `name` an output of instances created later; `index` is unused.
    Status AddOutput(const std::string& name, int index) override;
    // Replaces `shapes` with the model's input shapes.
    Status GetModelInputShapesMap(InputShapesMap& shapes) override;
    std::shared_ptr<Instance> CreateInst(NetworkConfig& config, Status& status, InputShapesMap inputs_shape) override;
    std::shared_ptr<Instance> CreateInst(NetworkConfig& config, Status& status, InputShapesMap min_inputs_shape,
                                         InputShapesMap max_inputs_shape) override;
    // From the hyper-model reader when HyperInit ran, else from Init's reader.
    NetStructure* GetNetStructure() const override;
    NetResource* GetNetResource() const override;
    // Reads the hyper model; the kept model type does not change.
    Status HyperInit(ModelConfig& config) override;

    // Makes every layer output an output of instances created later.
    Status AddAllLayersOutput();

private:
    std::shared_ptr<AbstractModelInterpreter> interpreter_;
    std::shared_ptr<AbstractModelInterpreter> hyper_interpreter_;
};

}  // namespace krni

#endif  // KRN_CORE_KRN_IMPL_DEFAULT_H_
