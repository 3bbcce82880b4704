#ifndef KRN_CORE_KRN_IMPL_H_
#define KRN_CORE_KRN_IMPL_H_

#include <map>
#include <memory>
#include <string>

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

class Instance;
struct NetStructure;
struct NetResource;

// One engine implementation per model kind, behind the facade KRN.
class KRNImpl {
public:
    virtual ~KRNImpl();

    // Keeps the model type only (an instance's model config carries no params).
    virtual Status Init(ModelConfig& config);
    virtual Status DeInit();
    virtual Status AddOutput(const std::string& name, int index) = 0;
    virtual Status GetModelInputShapesMap(InputShapesMap& shapes) = 0;
    virtual std::shared_ptr<Instance> CreateInst(NetworkConfig& config, Status& status,
                                                 InputShapesMap inputs_shape) = 0;
    virtual std::shared_ptr<Instance> CreateInst(NetworkConfig& config, Status& status, InputShapesMap min_inputs_shape,
                                                 InputShapesMap max_inputs_shape) = 0;
    // Null unless the implementation reads models itself.
    virtual NetStructure* GetNetStructure() const;
    virtual NetResource* GetNetResource() const;
    virtual Status HyperInit(ModelConfig& config);

protected:
    ModelConfig model_config_;
};

class AbstractKRNImplFactory {
public:
    virtual ~AbstractKRNImplFactory() = default;
    virtual std::shared_ptr<KRNImpl> CreateKRNImpl() = 0;
};

// Every call makes a new implementation.
template <typename T>
class KRNImplFactory : public AbstractKRNImplFactory {
public:
    std::shared_ptr<KRNImpl> CreateKRNImpl() override { return std::make_shared<T>(); }
};

// Model type -> implementation factory, filled by static registrars.
class KRNImplManager {
public:
    static std::map<ModelType, std::shared_ptr<AbstractKRNImplFactory>>& GetKRNImplFactoryMap();
    // Takes ownership; ignores null; a later factory for a type replaces the earlier one.
    static void RegisterKRNImplFactory(ModelType type, AbstractKRNImplFactory* factory);
    // A new implementation, or empty for an unregistered type.
    static std::shared_ptr<KRNImpl> GetKRNImpl(ModelType type);
};

// File-scope registrar: registers a new factory of T under `type`.
template <typename T>
class KRNImplRegister {
public:
    explicit KRNImplRegister(ModelType type) { KRNImplManager::RegisterKRNImplFactory(type, new KRNImplFactory<T>()); }
};

}  // namespace krni

#endif  // KRN_CORE_KRN_IMPL_H_
