#ifndef KRN_CORE_KRN_H_
#define KRN_CORE_KRN_H_

#include <memory>
#include <string>

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

class Instance;
class KRNImpl;
struct NetStructure;
struct NetResource;

// What a host holds for one model: Init picks the implementation of the
// model type, every other call goes to it. One thread at a time.
class KRN {
public:
    KRN();
    ~KRN();

    // Replaces any earlier implementation, also when the type has none.
    Status Init(ModelConfig& config);
    // Reads the config as a hyper model.
    Status HyperInit(ModelConfig& config);
    Status DeInit();

    Status AddOutput(const std::string& name, int index = 0);
    Status GetModelInputShapesMap(InputShapesMap& shapes);

    // An empty shapes map keeps the model's own input shapes.
    std::shared_ptr<Instance> CreateInst(NetworkConfig& config, Status& status,
                                         InputShapesMap inputs_shape = InputShapesMap());
    std::shared_ptr<Instance> CreateInst(NetworkConfig& config, Status& status, InputShapesMap min_inputs_shape,
                                         InputShapesMap max_inputs_shape);

    // The read model; null before a successful Init or HyperInit.
    NetStructure* GetNetStructure() const;
    NetResource* GetNetResource() const;

private:
    // A new implementation of the type in impl_, or none and the error.
    Status SetImpl(ModelType type, const char* message_start);

    std::shared_ptr<KRNImpl> impl_;
};

}  // namespace krni

#endif  // KRN_CORE_KRN_H_
